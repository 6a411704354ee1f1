/*
 * Puts a template into the scanned message or into a new one made from it. The statement line is
 * read once into a template name and a position, and the Execute methods use both for every
 * message. Apart from ADDHEADER, the actions start from a second Message filled by Message_Derive,
 * give it the system's origin, and then either fold the result back into the scanned message or
 * run the body on the new one and store it. That second Message is cleared before it is freed, and
 * a progress word stays on screen while the work runs.
 */
#include "actions/template_actions.h"

#include <memory>
#include <string_view>

#include "actions/created_mail.h"
#include "base/address.h"
#include "base/error_codes.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "base/keywords.h"
#include "base/log.h"
#include "base/mail_names.h"
#include "base/progress_word.h"
#include "base/pstring.h"
#include "core/config_reader.h"
#include "core/message.h"
#include "messages/message_area.h"
#include "messages/message_stamps.h"
#include "templates/template_expansion.h"
#include "templates/text_header.h"

namespace zelnor {

namespace {

constexpr std::string_view kHeaderWord = " Header ";
constexpr std::string_view kForwardWord = " Forward";
constexpr std::string_view kBounceWord = " Bounce ";
constexpr std::string_view kCreateWord = " Create ";

// FORWARD and CREATEFORWARD share one kind, while a bounce and a return have a kind each.
constexpr uint16_t kKindHeader = 1;
constexpr uint16_t kKindBounce = 2;
constexpr uint16_t kKindForward = 3;
constexpr uint16_t kKindReturn = 6;

// "   Refused <keyword> : <address>" (!): no answer to such an address.
bool Refused(uint16_t code, const NetAddress& address) {
  // Answers true after logging, so a caller can simply leave. The callers ask before they show a
  // progress word or touch the scanned message.
  if (!Address_Unusable(address)) return false;
  PString line = "   Refused ";
  line += Keyword_Name(code, kKindStatement);
  line += " : ";
  line += Address_To_Str(address).view();
  Log_Line(line.view(), '!');
  return true;
}

// A value of the message that begins with "-", wherever it stands.
bool Message_Part_Starts_With_Dash(const MarkedText& text) {
  // Looks at the first character of each run of message characters. With the fixed text "a"
  // followed by the value "-x", index 1 starts a run and is caught; a value "b-c" passes, because
  // its dash stands inside the run.
  for (std::size_t i = 0; i < text.text.size(); ++i)
    if (text.from_message[i] && (i == 0 || !text.from_message[i - 1]) && text.text[i] == '-') return true;
  return false;
}

// Where the first character from the message stands, or npos.
std::size_t First_From_Message(const MarkedText& text) {
  for (std::size_t i = 0; i < text.text.size(); ++i)
    if (text.from_message[i]) return i;
  return std::string_view::npos;
}

// The scanned message takes over the new origin's system fields.
void Take_System(Message& target, const Message& source) {
  // Set_System_Origin is applied to the derived message, so these two fields have to be carried
  // over by hand when the scanned message itself is sent on.
  target.system_address = source.system_address;
  target.system_domain = source.system_domain;
}

// Runs the body on the new message and stores it in the scanned message's
// area unless the body finished it.
bool Run_And_Store(Statement& self, Message& made, MessageArea* area, std::string_view logged) {
  // A body that fails stops everything before the area is touched. A body that killed the message
  // counts as success with nothing stored, so the log line appears only after Add_Message has
  // succeeded.
  if (!self.Execute_Children(made)) return false;
  if (made.killed) return true;
  if (area == nullptr || !area->Add_Message(made)) return false;
  Log_Line(logged, '|');
  return true;
}

}  // namespace

bool TemplateActionStatement::Template_Action_Init(uint16_t statement_code, Statement* scope) {
  if (!Init(statement_code, scope)) return false;
  position = 0;
  if (!Read_Template_Name(template_name)) return false;
  int16_t number = 0;
  bool at_end = false;
  // The position is optional: when no number can be read it keeps the 0 set above, and the
  // statement is still built.
  if (CurrentReader->GetNumber(number, at_end)) position = static_cast<uint16_t>(number);
  CurrentReader->NextStatement();
  return true;
}

void TemplateActionStatement::Done() {
  // The template name belongs to this class and is released before the base class finishes.
  Dispose_Str(template_name);
  Statement::Done();
}

bool AddHeaderStatement::Execute(Message& message) {
  // Every return below has to erase this word again.
  Show_Progress_Word(kHeaderWord);
  MarkedText expanded = Expand_Template_Marked(template_name.view(), message);
  // A name that does not fit leaves the message as it was. The answer is still true, because only
  // this insertion is given up.
  if (!Expanded_Name_Fits(expanded)) {
    Erase_Progress_Word(kHeaderWord);
    return true;
  }
  // A template a value of the message helped to name is read through no
  // link from that value on and is none of the run's own files (the
  // configuration holds passwords).
  const std::size_t from = First_From_Message(expanded);
  // The first two tests look at the characters that came from the message. The third needs an
  // offset to start from, so it is skipped when the name is made of fixed text alone and `from` is
  // npos.
  if (!Message_Parts_Safe(expanded) || Message_Part_Starts_With_Dash(expanded) ||
      (from != std::string_view::npos && !Mail_Name_Allowed(expanded.text.view(), from))) {
    Log_Line(PString("   Refused ADDHEADER : ") + expanded.text.view(), '!');
    Erase_Progress_Word(kHeaderWord);
    return true;
  }
  // The expanded name lives in a local string, so template_name keeps its fields and can be
  // expanded afresh for the next message.
  HeapString name = New_Str(expanded.text.view());
  // The last argument tells whether a value of the message took part in the name; it is false for
  // a name of fixed text.
  Add_Text_Header(message, &name, kKindHeader, position, from != std::string_view::npos);
  message.attributes.add(kAttrCHANGED);
  // Logs the name as configured, not the expanded one.
  Log_Line(PString("   Added Header ") + template_name.view(), '/');
  Erase_Progress_Word(kHeaderWord);
  return true;
}

bool ForwardStatement::Execute(Message& message) {
  Show_Progress_Word(kForwardWord);
  auto derived = std::make_unique<Message>();
  // The derived message is taken before anything in the scanned one changes. If that fails, the
  // message stays as it is and no error is reported.
  if (!Message_Derive(*derived, message)) {
    Erase_Progress_Word(kForwardWord);
    return true;
  }
  Log_Line(PString("   ") + Message_Describe(message).view() + " - Forwarded ", '^');
  Set_System_Origin(*derived, message.source_area);
  derived->from_name = New_Str(ProgramTitle);
  // The new sender name goes on the derived message, but the PID goes straight on the scanned one.
  message.pid_kludge = New_Str(kReplyPidText);
  Add_Text_Header_To_Message(*derived, message, &template_name, kKindForward, position);
  Take_System(message, *derived);
  message.attributes.add(kAttrLOCAL);
  message.attributes.add(kAttrCHANGED);
  message.composed_here = true;
  // The scanned message is both the one being changed and the one it is compared with, since it
  // turns into the forward itself.
  Drop_Stranger_Attach(message, message);
  Message_Clear(*derived);
  derived.reset();
  Erase_Progress_Word(kForwardWord);
  // The MSGID is made last, after Take_System has put the new origin into the message.
  Message_Make_Msgid(message);
  return true;
}

bool BounceStatement::Execute(Message& message) {
  auto derived = std::make_unique<Message>();
  if (!Message_Derive(*derived, message)) return true;
  // Both early returns come before the progress word is shown, so neither has to erase it.
  if (Refused(code, message.from_address)) return true;
  Log_Line("   Bounced ", '^');
  Show_Progress_Word(kBounceWord);
  // The derived message is turned into a reply first; the origin and the template are applied to
  // that reply.
  Message_Make_Reply(*derived);
  Set_System_Origin(*derived, message.source_area);
  Add_Text_Header_To_Message(*derived, message, &template_name, kKindBounce, position);
  Take_System(message, *derived);
  message.composed_here = true;
  message.attributes.add(kAttrREPEATSCAN);
  message.attributes.add(kAttrCHANGED);
  message.attributes.add(kAttrINVALIDVIAS);
  message.attributes.remove(kAttrLASTVIA);
  Drop_Stranger_Attach(message, message);
  Message_Clear(*derived);
  derived.reset();
  Erase_Progress_Word(kBounceWord);
  Message_Make_Msgid(message);
  // What follows in the body was meant for the message as it came in: the
  // scan's next pass treats the bounce from the top.
  if (message.scan_pass == Message::ScanPass::kRepeatable) message.scan_pass = Message::ScanPass::kEnded;
  return true;
}

bool CreateReturnStatement::Execute(Message& message) {
  auto made = std::make_unique<Message>();
  if (!Message_Derive(*made, message)) {
    // Unlike FORWARD and BOUNCE, a failed derive is reported here. The answer is still true, so
    // false is left for a failing body or store.
    Report_Error(kErrorOutOfMemory, Keyword_Name(code, kKindStatement));
    return true;
  }
  if (Refused(code, message.from_address)) return true;
  Show_Progress_Word(kCreateWord);
  Message_Make_Reply(*made);
  Set_System_Origin(*made, message.source_area);
  Message_Make_Msgid(*made);
  // Cuts the link to the parent text before the template goes in, so that the new message holds
  // the template alone.
  made->text_parent = nullptr;
  made->attributes.remove(kAttrLASTVIA);
  // The new message loses the attachment, judged against the scanned message it was made from.
  Drop_Stranger_Attach(*made, message);
  Add_Text_Header(*made, &template_name, kKindReturn, position);
  // The result is kept in a variable because the new message must be cleared and the progress word
  // erased on success and failure alike.
  const bool ok = Run_And_Store(*this, *made, message.source_area, "   Created Return Message ");
  Message_Clear(*made);
  made.reset();
  Erase_Progress_Word(kCreateWord);
  return ok;
}

bool CreateForwardStatement::Execute(Message& message) {
  auto made = std::make_unique<Message>();
  if (!Message_Derive(*made, message)) {
    Report_Error(kErrorOutOfMemory, Keyword_Name(code, kKindStatement));
    return true;
  }
  // This message goes on to the recipient, so the recipient's address is tested here, where
  // CREATERETURN tests the sender's.
  if (Refused(code, message.to_address)) return true;
  Show_Progress_Word(kCreateWord);
  Set_System_Origin(*made, message.source_area);
  made->from_name = New_Str(ProgramTitle);
  made->pid_kludge = New_Str(kReplyPidText);
  // Drops any MSGID left from the derive step before a new one is made under the new origin.
  Dispose_Str(made->msgid_kludge);
  Message_Make_Msgid(*made);
  Message_Set_Date_Now(*made);
  made->attributes.add(kAttrINTL);
  made->attributes.add(kAttrPRIVATE);
  made->attributes.add(kAttrLOCAL);
  made->attributes.remove(kAttrLASTVIA);
  made->composed_here = true;
  Drop_Stranger_Attach(*made, message);
  made->text_parent = nullptr;
  Add_Text_Header(*made, &template_name, kKindForward, position);
  const bool ok = Run_And_Store(*this, *made, message.source_area, "   Created Forward Message ");
  Message_Clear(*made);
  made.reset();
  Erase_Progress_Word(kCreateWord);
  return ok;
}

}  // namespace zelnor

/*
 * Runs a message area on top of a Hudson, Squish, JAM or Ezycom base, chosen by a type letter in
 * the configuration. Opens are counted, so scans and writes can nest on one base; the last close
 * either closes it or parks it for the next use. A stack of saved places lets an inner scan or a
 * write return the outer scan to its message. A write runs from Begin_Write through Write_Header
 * and Write_Textline to one of the End_Write methods, which gives back both the saved place and
 * the open.
 */
#include "msgbase/mk_area.h"

#include <vector>

#include "base/date_text.h"
#include "base/error_texts.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "base/keywords.h"
#include "base/log.h"
#include "base/numbers.h"
#include "base/strings.h"
#include "base/tokeniser.h"
#include "core/config_reader.h"
#include "core/message.h"
#include "msgbase/ezy_msg_base.h"
#include "msgbase/hudson_msg_base.h"
#include "msgbase/jam_msg_base.h"
#include "msgbase/msgbase_support.h"
#include "msgbase/squish_msg_base.h"
#include "platform/result_codes.h"

namespace zelnor {

namespace {

constexpr uint16_t kErrorPathMissing = 341;
constexpr uint16_t kErrorUnexpectedData = 353;
constexpr uint16_t kErrorMsgbaseApi = 377;
constexpr uint16_t kErrorOutOfMemory = 1000;
constexpr uint16_t kHudsonBoardLimit = 200;
constexpr int16_t kEzycomBoardLimit = 9999;
constexpr uint16_t kErrorDataDefinition = 355;

// Ties one message attribute to the base's getter and setter for it. Read_Header and Write_Header
// walk the same table, so a new row takes effect in both directions.
struct AttributeMap {
  uint16_t attribute;
  bool (MsgBase::*test)();
  void (MsgBase::*set)(bool);
};

// In the order the setters run when a header is written.
constexpr AttributeMap kAttributeMap[] = {
    {kAttrLOCAL, &MsgBase::Is_Local, &MsgBase::Set_Local},
    {kAttrCRASH, &MsgBase::Is_Crash, &MsgBase::Set_Crash},
    {kAttrKILLSENT, &MsgBase::Is_Kill_Sent, &MsgBase::Set_Kill_Sent},
    {kAttrSENT, &MsgBase::Is_Sent, &MsgBase::Set_Sent},
    {kAttrFILE, &MsgBase::Is_File_Attach, &MsgBase::Set_File_Attach},
    {kAttrRRQ, &MsgBase::Is_Receipt_Request, &MsgBase::Set_Receipt_Request},
    {kAttrAUDIT, &MsgBase::Is_Audit_Request, &MsgBase::Set_Audit_Request},
    {kAttrISRR, &MsgBase::Is_Receipt, &MsgBase::Set_Is_Receipt},
    {kAttrREQUEST, &MsgBase::Is_File_Request, &MsgBase::Set_File_Request},
    {kAttrRECEIVED, &MsgBase::Is_Received, &MsgBase::Set_Received},
    {kAttrPRIVATE, &MsgBase::Is_Private, &MsgBase::Set_Private},
};

// Keeps the last two digits, zero-padded: 1997 gives "97" and 5 gives "05".
PString Two_Digits(uint16_t v) { return Int_To_Str_Zero(v % 100, 2); }

// The areas whose base is kept open between uses, the one used longest ago
// first. Each holds the base's files (up to five descriptors): past the
// limit the oldest is closed, so many areas never run out of descriptors.
std::vector<MkArea*> ParkedAreas;

// Does nothing when the area is not listed, so callers need not check first. The list holds plain
// pointers and owns no area.
void Forget_Parked(MkArea* area) { std::erase(ParkedAreas, area); }

}  // namespace

PString Mkarea_Month_Name(uint16_t month) { return Msgbase_Month_Abbrev(month); }

// Gives 1 to 12, or 0 when the text is not exactly one of the three-letter names: "mar" gives 3,
// "March" gives 0.
uint16_t Mkarea_Month_From_Name(std::string_view text) {
  static const char* const kNames[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  PString upper = Msgbase_Upper(text);
  for (uint16_t m = 0; m < 12; ++m)
    if (upper == kNames[m]) return static_cast<uint16_t>(m + 1);
  return 0;
}

// The list must not keep a pointer to a destroyed area, since a later parking could call
// Close_Parked through it.
MkArea::~MkArea() { Forget_Parked(this); }

// Also called by another area's Msgbase_Close when the list is over its limit. A failed close is
// reported, but the base is released all the same.
void MkArea::Close_Parked() {
  Forget_Parked(this);
  if (parked) Msgbase_Check(parked->Close_Base(), "in Close Msgbase");
  parked.reset();
}

// Reads the type word, the path and, for Hudson and Ezycom, a board number from the current
// statement. Each refusal returns false before Area_Init is reached.
bool MkArea::Mkarea_Init(uint16_t statement_code, Statement* scope) {
  scan_stack.clear();
  base.reset();
  high_number = 0;
  open_count = 0;
  current_number = 0;
  const std::string_view keyword = Keyword_Name(statement_code, kKindStatement);
  PString word;
  if (CurrentReader == nullptr || !CurrentReader->GetWord(word, 255) || word.empty()) {
    Report_Error(kErrorPathMissing, keyword);
    return false;
  }
  // Only the first letter of the word counts, in either case, so "squish" and "S" choose the same
  // type. The test above makes sure there is a first letter.
  type_letter = Char_Upper(word[0]);
  if (type_letter != 'H' && type_letter != 'S' && type_letter != 'J' && type_letter != 'E') {
    PString detail;
    detail += type_letter;
    detail += " No supported MKAREA type";
    Report_Error(kErrorUnexpectedData, detail.view());
    return false;
  }
  const NameWord got = Read_Name_Word(area_path, 254, true);
  if (got != NameWord::kRead) {
    if (got == NameWord::kNone) Report_Error(kErrorPathMissing, keyword);
    return false;
  }
  // Board 1 stands when no number follows the path, and for the types that take none.
  board = 1;
  if (type_letter == 'H' || type_letter == 'E') {
    int16_t n = 0;
    bool at_end = false;
    // Fetched before GetNumber, so the digits as written can be compared with the 16-bit result.
    PString written = Next_Line_Word();
    if (CurrentReader->GetNumber(n, at_end)) {
      // Boards count from 1; the Ezycom-style name holds four digits. A
      // number that does not fit is refused, never wrapped or cut.
      uint16_t rest = 0;
      int32_t value = Parse_Long_Rest(written.view(), rest);
      // Six characters are enough for "-32768", the longest 16-bit number. "65537" passes the
      // length test, but its value 65537 cannot equal an int16_t, so it is refused instead of
      // becoming board 1. Longer text is refused whatever its 32-bit parse gave.
      bool wrapped = written.size() > 6 || (!written.empty() && value != n);
      if (n < 1 || wrapped || (type_letter == 'E' && n > kEzycomBoardLimit)) {
        Report_Error(kErrorDataDefinition, PString("MKAREA board ") + written);
        return false;
      }
      if (type_letter == 'H' && n > static_cast<int16_t>(kHudsonBoardLimit)) {
        PString detail = Int_To_Str(n);
        detail += " Hudson Area should be <=200 ";
        Report_Error(kErrorUnexpectedData, detail.view());
        return false;
      }
      board = static_cast<uint16_t>(n);
    }
  }
  if (!Area_Init(statement_code, scope)) return false;
  CurrentReader->NextStatement();
  return true;
}

// Ends the area's use of its base, however many opens are still pending. Setting open_count to 1
// makes the single Msgbase_Close below the last one, and closing keeps that call from parking the
// base. Close_Parked then deals with a base parked earlier.
void MkArea::Done() {
  closing = true;
  if (base) {
    open_count = 1;
    Msgbase_Close();
  }
  Close_Parked();
  closing = false;
  scan_stack.clear();
  MessageArea::Done();
}

// Returns true for code 0 and otherwise reports and returns false, so a step can be run and tested
// in one expression. Code 5 on path MAIL gives a detail that starts "5 in Open Msgbase of MAIL".
bool MkArea::Msgbase_Check(uint16_t code, std::string_view context) const {
  if (code == 0) return true;
  // The code, the step, the base it happened to and, for a code of the
  // system, its text.
  PString detail = Int_To_Str(code);
  detail += ' ';
  detail += context;
  detail += " of ";
  detail += area_path;
  if (const char* text = code < 300 || code == os2::kNotPlainFile ? Error_Text_Lookup(code) : nullptr) {
    // Trailing blanks and colons are cut so that the text closes neatly inside the brackets.
    std::string_view reason = text;
    while (!reason.empty() && (reason.back() == ' ' || reason.back() == ':')) reason.remove_suffix(1);
    detail += " (";
    detail += reason;
    detail += ")";
  }
  Report_Error(kErrorMsgbaseApi, detail.view());
  return false;
}

// Each successful open must be matched by one Msgbase_Close. Just the first does the work: it
// resumes the parked base or builds a new one, creating the files when they do not exist. A
// failure sets the count back to 0, so the next call starts afresh.
bool MkArea::Msgbase_Open() {
  ++open_count;
  if (open_count > 1 && base) return true;
  if (parked) {
    // The base this area kept open since its last use.
    Forget_Parked(this);
    base = std::move(parked);
    // A parked base that cannot resume is dropped, and control goes on to open a new one; the
    // count is already 1 and stays so.
    if (base->Resume_Base() == 0) return true;
    base->Close_Base();
    base.reset();
  }
  switch (type_letter) {
    case 'J':
      base = std::make_unique<JamMsgBase>();
      break;
    case 'S':
      base = std::make_unique<SquishMsgBase>();
      break;
    case 'H':
      base = std::make_unique<HudsonMsgBase>();
      break;
    case 'E':
      base = std::make_unique<EzyMsgBase>();
      break;
    default:
      base.reset();
      break;
  }
  if (!base) {
    Report_Error(kErrorOutOfMemory, " in Open MKAREA Msgbase");
    open_count = 0;
    return false;
  }
  PString path;
  // The board goes in front of the path: board 7 with path MAIL gives "007MAIL" for Hudson and
  // "0007MAIL" for Ezycom.
  if (type_letter == 'H') path = Int_To_Str_Zero(board, 3);
  if (type_letter == 'E') path = Int_To_Str_Zero(board, 4);
  std::string full = path.str() + area_path.str();
  base->Set_Path(full);
  bool ok = true;
  // Opening is tried only when creating was not needed or succeeded, so one failure gives one
  // report.
  if (!base->Base_Exists()) ok = Msgbase_Check(base->Create_Base(0, 0), "in Create Msgbase");
  if (ok) ok = Msgbase_Check(base->Open_Base(), "in Open Msgbase");
  if (!ok) {
    base->Close_Base();
    base.reset();
    open_count = 0;
  }
  return ok;
}

// Undoes one Msgbase_Open. A call with nothing open returns true and leaves the count at 0.
bool MkArea::Msgbase_Close() {
  if (open_count == 0) return true;
  if (--open_count > 0) return true;
  if (!base) return true;
  if (base->Stays_Open() && !closing) {
    // Kept open for the next message of the run: its files, their share
    // marks and the base header stay; every write still takes the lock and
    // reads the header and the sizes afresh.
    parked = std::move(base);
    // Removing the area before adding it keeps it in the list once and moves it to the end, as the
    // latest used. One parking adds at most one entry, so closing the front one is enough to
    // return to the limit.
    Forget_Parked(this);
    ParkedAreas.push_back(this);
    if (ParkedAreas.size() > kMaxParkedBases) ParkedAreas.front()->Close_Parked();
    return true;
  }
  // The result is kept first because the base is gone by the time it is reported.
  const uint16_t code = base->Close_Base();
  base.reset();
  return Msgbase_Check(code, "in Close Msgbase");
}

// Saves the place without opening anything; holds_open turns true once First_Message has opened
// the base for this scan. Each call needs its End_Scan.
bool MkArea::Begin_Scan() {
  scan_stack.push_back(ScanPlace{base_position, current_number, high_number, false});
  return true;
}

// Returns to the place saved by the matching Begin_Scan. The base is moved back only if someone
// else's open still keeps it, as when an inner scan ends within an outer one; otherwise just the
// numbers are restored.
void MkArea::End_Scan() {
  if (scan_stack.empty()) return;
  const ScanPlace place = scan_stack.back();
  scan_stack.pop_back();
  // A scan that ends before its last message gives up its open here.
  if (place.holds_open) Msgbase_Close();
  base_position = place.base_position;
  current_number = place.current_number;
  high_number = place.high_number;
  if (open_count > 0 && base) base->Set_Position(base_position);
}

// Inside a Begin_Scan the innermost scan must hold its own open. An open base alone is not enough,
// as it may belong to an outer scan or a write while this scan has already run out.
bool MkArea::Mkarea_Scan_Open() const {
  if (!base || open_count == 0) return false;
  return scan_stack.empty() || scan_stack.back().holds_open;
}

// Moves forward from where the base stands to the next message that can be read and is not
// deleted, and records its number and position. When there is none, it gives up the scan's open.
// The base must be open and already positioned by a seek.
bool MkArea::Mkarea_Seek_Valid() {
  for (;;) {
    const int32_t n = base->Get_Number();
    // high_number was taken when the scan began, so messages added meanwhile are left out: with a
    // high number of 10, a new message 11 ends the scan.
    if (!base->Seek_Found() || n > high_number) {
      // Given up once: asked again, the scan finds nothing, and an outer
      // scan of this area keeps its own open.
      if (!scan_stack.empty()) scan_stack.back().holds_open = false;
      Msgbase_Close();
      return false;
    }
    base->Load_Header();
    // One unreadable header is reported with its number and stepped over; it does not end the
    // scan. The error is tested before Is_Deleted, which depends on the loaded header.
    if (const uint16_t err = base->Load_Error(); err != 0) {
      PString context = "in Read Msgbase ";
      context += Int_To_Str(n);
      Msgbase_Check(err, context.view());
      base->Seek_Next();
      continue;
    }
    if (base->Is_Deleted()) {
      base->Seek_Next();
      continue;
    }
    current_number = n;
    base_position = base->Get_Position();
    return true;
  }
}

bool MkArea::First_Message(uint32_t) {
  // A scan started again gives back the open of its earlier run, or the count would grow by one
  // with each restart.
  if (!scan_stack.empty() && scan_stack.back().holds_open) {
    scan_stack.back().holds_open = false;
    Msgbase_Close();
  }
  if (!Msgbase_Open()) return false;
  // Set after the open has succeeded, so End_Scan does not close an open that was never made.
  if (!scan_stack.empty()) scan_stack.back().holds_open = true;
  current_number = 1;
  high_number = base->Get_High_Number();
  base->Seek_First(1);
  return Mkarea_Seek_Valid();
}

bool MkArea::Next_Message(uint32_t) {
  if (!Mkarea_Scan_Open()) return false;
  // The base may already stand beyond the current message. With current number 5, a base on 5 is
  // stepped forward, but one on 6 stays there, or message 6 would be missed.
  if (!(base->Get_Number() > current_number)) base->Seek_Next();
  return Mkarea_Seek_Valid();
}

// Deletes the message the base stands on; the Message argument is not used, and current_number
// serves the report alone.
bool MkArea::Delete_Message(Message&) {
  // Only a message the scan stands on can go: without the base it stays.
  const uint16_t code = base ? base->Delete_Msg() : os2::kInvalidHandle;
  PString context = "in Delete Msgbase ";
  context += Int_To_Str(current_number);
  return Msgbase_Check(code, context.view());
}

// Needs an open base and moves its position, so callers restore the place afterwards. Returns 0
// when the message was deleted now or was already marked deleted, and a code otherwise. The number
// is compared after the seek so that a neighbouring message is not deleted in its place.
uint16_t MkArea::Delete_Number(int32_t n) {
  base->Seek_First(n);
  // Not found may be a listing that could not be read: the message is
  // not known to be gone.
  if (!base->Seek_Found() || base->Get_Number() != n) return os2::kFileNotFound;
  base->Load_Header();
  if (const uint16_t err = base->Load_Error(); err != 0) return err;
  if (base->Is_Deleted()) return 0;
  return base->Delete_Msg();
}

// Removes a message stored earlier, found by its number. A copy from another area or one with no
// positive number is refused before the base is opened.
bool MkArea::Take_Back(const StoredCopy& copy) {
  if (copy.area != this || copy.number <= 0) return false;
  if (!Msgbase_Open()) return false;
  // The place of a scan of this area going on is kept.
  Begin_Scan();
  const uint16_t code = Delete_Number(copy.number);
  End_Scan();
  Msgbase_Close();
  PString context = "in Take Back ";
  context += Int_To_Str(copy.number);
  if (!Msgbase_Check(code, context.view())) return false;
  PString text = "   ";
  text += Int_To_Str(copy.number);
  text += " taken back from ";
  text += Get_Name().view();
  Log_Line(text.view(), '!');
  return true;
}

// The open and the saved place made here are given back by End_Write_New or End_Write_Update. If
// the open fails, no place is saved and there is nothing to undo.
bool MkArea::Begin_Write(Message&) {
  if (!Msgbase_Open()) return false;
  return Begin_Scan();
}

bool MkArea::End_Write_New(Message&) {
  if (!base) return false;
  uint16_t code = 0;
  int32_t n = 0;
  bool result = false;
  // After a failed text or header step nothing is written, but the place and the open below are
  // still given back.
  if (!write_failed) {
    code = base->Write_Msg();
    // Read now, because End_Scan moves the base and Msgbase_Close may release it.
    n = base->Get_Number();
    result = Msgbase_Check(code, "in Close New");
  }
  End_Scan();
  Msgbase_Close();
  if (result) {
    // Numbers are never given twice: the number finds this message again.
    last_added = StoredCopy{this, n, 0};
    PString text = "   ";
    text += Int_To_Str(n);
    text += " created in ";
    text += Get_Name().view();
    Log_Line(text.view(), 'W');
  }
  return result;
}

// Replaces a message by writing the new copy first and deleting the old one after it, so a failed
// write leaves the old message in place. Updating 12 may store 40: End_Scan goes back to 12,
// Delete_Msg removes it, and the log line reads "12 update as 40".
bool MkArea::End_Write_Update(Message&) {
  if (!base) return false;
  uint16_t code = 0;
  int32_t n = 0;
  bool ok = false;
  if (!write_failed) {
    code = base->Write_Msg();
    n = base->Get_Number();
    ok = Msgbase_Check(code, "in Close New");
  }
  // This must precede the delete, since it brings the base and current_number back to the old
  // message. The open from Begin_Write is still held, so the base stays usable.
  End_Scan();
  if (ok) {
    PString context = "in Delete Msgbase ";
    context += Int_To_Str(current_number);
    ok = Msgbase_Check(base->Delete_Msg(), context.view());
    if (!ok) {
      // The old message stays: its new copy goes again, so the message is
      // not there twice.
      PString back = "in Take Back ";
      back += Int_To_Str(n);
      Msgbase_Check(Delete_Number(n), back.view());
      // Delete_Number has moved the base to the new copy; this puts it back on the old message.
      base->Set_Position(base_position);
    }
  }
  Msgbase_Close();
  if (ok) {
    PString text = "   ";
    text += Int_To_Str(current_number);
    text += " update as ";
    text += Int_To_Str(n);
    text += " in ";
    text += Get_Name().view();
    Log_Line(text.view(), 'W');
  }
  return ok;
}

bool MkArea::Read_Header(Message& message) {
  if (!base) return false;
  // The zone is filled in beforehand, so the main address's zone stands wherever the base leaves
  // it alone.
  message.from_address.zone = MainAddress.zone;
  base->Get_Orig(message.from_address);
  message.to_address.zone = MainAddress.zone;
  base->Get_Dest(message.to_address);
  message.times_read = 0;
  message.cost = base->Get_Cost();
  message.date_written = 0;
  message.date_arrived = 0;
  message.attributes.clear();
  for (const AttributeMap& m : kAttributeMap)
    if ((base.get()->*m.test)()) message.attributes.add(m.attribute);
  message.reply_to = static_cast<uint32_t>(base->Get_Reply_To());
  message.next_reply = static_cast<uint32_t>(base->Get_First_Reply());
  message.from_name = New_Str(base->Get_From().view());
  message.to_name = New_Str(base->Get_To().view());
  message.subject = New_Str(base->Get_Subject().view());
  // The base gives month, day and year as "01-07-97", and substr1 counts from 1. With time "14:05"
  // the result is "07 Jan 97  14:05:00"; the seconds are fixed at 00 because the time carries
  // none.
  const PString date = base->Get_Date();
  PString text = date.substr1(4, 2);
  text += ' ';
  text += Mkarea_Month_Name(static_cast<uint16_t>(Msgbase_Str_To_Long(date.substr1(1, 2).view())));
  text += ' ';
  text += date.substr1(7, 2);
  text += "  ";
  text += base->Get_Time();
  text += ":00";
  message.date_text = New_Str(text.view());
  // Read_Textline continues from here, so the header has to be read before the text.
  base->Start_Text();
  return true;
}

// Gives the text in pieces, and false at its end. A piece ends in a carriage return only where the
// line really ends, so a wrapped line can be joined again by the caller.
bool MkArea::Read_Textline(PString& line) {
  if (!base || base->Text_End()) return false;
  line = base->Read_Line(254);
  if (!base->Line_Wrapped()) line += '\r';
  return true;
}

// Starts the new message in the base and fills in its header; End_Write_New or End_Write_Update
// stores it. Each attribute setter gets true or false, so flags that are off are passed on too.
bool MkArea::Write_Header(Message& message) {
  if (!base) return false;
  base->Set_Mail_Type(message.attributes.has(kAttrECHOMAIL) ? 1 : 2);
  base->Start_New_Msg();
  base->Set_Orig(message.from_address);
  base->Set_Dest(message.to_address);
  base->Set_Cost(message.cost);
  for (const AttributeMap& m : kAttributeMap) (base.get()->*m.set)(message.attributes.has(m.attribute));
  base->Set_Reply_To(static_cast<int32_t>(message.reply_to));
  base->Set_First_Reply(static_cast<int32_t>(message.next_reply));
  const HeapString* from = Message_Get_From_Name(message);
  const HeapString* to = Message_Get_To_Name(message);
  const HeapString* subject = Message_Get_Subject(message);
  // A missing name or subject is written as empty text.
  base->Set_From(from != nullptr ? from->view() : std::string_view());
  base->Set_To(to != nullptr ? to->view() : std::string_view());
  base->Set_Subject(subject != nullptr ? subject->view() : std::string_view());
  if (const HeapString* date = Message_Get_Date(message); date != nullptr) {
    // Both FidoNet forms are read ("07 Jan 97  14:05:09" and the
    // weekday form); a date that is neither keeps the time of writing.
    DateTimeRec dt;
    uint16_t pos = 1;
    if (Parse_Msg_Date(date->view(), pos, dt)) {
      // Written in the order Read_Header cuts apart, month first: 7 January 1997 becomes
      // "01-07-97". Seconds are dropped, so 14:05:09 reads back as 14:05:00.
      base->Set_Date((Two_Digits(dt.month) + "-" + Two_Digits(dt.day) + "-" + Two_Digits(dt.year)).view());
      base->Set_Time((Two_Digits(dt.hour) + ":" + Two_Digits(dt.minute)).view());
    }
  }
  return true;
}

bool MkArea::Write_Textline(std::string_view line) {
  if (!base) return false;
  // A leading byte 1 marks a FidoNet control line, which the base takes through its own call. The
  // empty test comes first because line[0] needs a character.
  if (!line.empty() && line[0] == 1)
    base->Write_Kludge_Line(line);
  else
    base->Write_String(line);
  return true;
}

}  // namespace zelnor

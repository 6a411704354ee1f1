#include "actions/program_statements.h"

#include "base/file_info.h"
#include "base/keyword_codes.h"
#include "base/keywords.h"
#include "base/log.h"
#include "base/mail_names.h"
#include "base/program_runner.h"
#include "base/pstring.h"
#include "core/message.h"

namespace zelnor {

namespace {

// Message_Parts_Safe, and no value from the message begins with `-`
// either, also where it follows the operator's text directly.
bool Name_Safe(const MarkedText& name) {
  if (!Message_Parts_Safe(name)) return false;
  for (std::size_t i = 0; i < name.text.size(); ++i)
    if (name.from_message[i] && name.text[i] == '-' && (i == 0 || !name.from_message[i - 1])) return false;
  return true;
}

void Log_Refused(uint16_t code, std::string_view expanded) {
  PString line = "   Refused ";
  line += Keyword_Name(code, kKindStatement);
  line += " : ";
  line += expanded;
  Log_Line(line.view(), '!');
}

// Expands the command line for the message and runs it, logging it with
// `prefix`.
void Run_Command(uint16_t code, std::string_view line, Message& message, std::string_view prefix) {
  bool safe = true;
  std::string shown;
  std::vector<std::string> words = Expand_Command_Words(line, message, safe, shown);
  if (!safe) {
    Log_Refused(code, shown);
    return;
  }
  if (words.empty()) return;
  Log_Line(PString(prefix) + std::string_view(shown), '*');
  Run_Program_Words(words);
}

// Expands the file name for the message and touches it.
void Touch_File(uint16_t code, std::string_view line, Message& message) {
  MarkedText name = Expand_Template_Marked(line, message);
  if (name.text.empty() || !Expanded_Name_Fits(name)) return;
  if (!Name_Safe(name)) {
    Log_Refused(code, name.text.view());
    return;
  }
  // A name a value of the message helped to make passes no link from
  // that value on and is none of the run's own files.
  const bool from_mail = name.Any_From_Message();
  for (std::size_t i = 0; i < name.text.size(); ++i) {
    if (!name.from_message[i]) continue;
    if (!Mail_Name_Allowed(name.text.view(), i)) {
      Log_Refused(code, name.text.view());
      return;
    }
    break;
  }
  // Logged only when done: a link in the place of a name from mail is
  // refused (one the sysop wrote out is his, and followed), and other
  // failures are reported by the touch itself.
  bool link = false;
  if (File_Touch(name.text.view(), &link, !from_mail)) {
    Log_Line(PString("Touching ") + name.text.view(), '@');
  } else if (link) {
    Log_Refused(code, name.text.view());
  }
}

}  // namespace

std::vector<CommandWord> Split_Command_Words(std::string_view line) {
  std::vector<CommandWord> words;
  CommandWord word;
  bool in_word = false;
  bool in_quotes = false;
  for (char c : line) {
    if (c == '"') {
      in_quotes = !in_quotes;
      in_word = true;
      word.quoted = true;
    } else if (!in_quotes && (c == ' ' || c == '\t')) {
      if (in_word) words.push_back(std::move(word));
      word = CommandWord();
      in_word = false;
    } else {
      word.text += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(std::move(word));
  return words;
}

std::vector<std::string> Expand_Command_Words(std::string_view line, Message& message, bool& program_safe,
                                              std::string& shown) {
  std::vector<std::string> words;
  program_safe = true;
  shown.clear();
  bool program_word = true;
  for (const CommandWord& word : Split_Command_Words(line)) {
    MarkedText expanded = Expand_Template_Marked(word.text, message);
    if (program_word) {
      // The program word is the configuration's alone: no value of the
      // message stands in it, and a word that expands to nothing is not
      // dropped, so that no later word takes its place.
      program_word = false;
      if (expanded.Any_From_Message() || expanded.blank_value || (expanded.text.empty() && !word.quoted))
        program_safe = false;
    }
    if (expanded.text.empty() && !word.quoted) continue;
    if (!shown.empty()) shown += ' ';
    shown += expanded.text.view();
    words.push_back(expanded.text.str());
  }
  return words;
}

bool ExecStatement::Execute(Message& message) {
  Run_Command(code, text.view(), message, "   Exec : ");
  return true;
}

bool ExecOnceStatement::Execonce_Init(uint16_t statement_code, Statement* scope) {
  reached = false;
  return Text_Init(statement_code, scope);
}

bool ExecOnceStatement::Execute(Message&) {
  reached = true;
  return true;
}

void ExecOnceStatement::Done() {
  if (reached && text.present()) {
    reached = false;
    Message empty;
    Run_Command(code, text.view(), empty, "Exec : ");
  }
  TextStatement::Done();
}

bool TouchStatement::Execute(Message& message) {
  Touch_File(code, text.view(), message);
  return true;
}

bool TouchOnceStatement::Touchonce_Init(uint16_t statement_code, Statement* scope) {
  reached = false;
  return Text_Init(statement_code, scope);
}

bool TouchOnceStatement::Execute(Message&) {
  reached = true;
  return true;
}

void TouchOnceStatement::Done() {
  if (reached && text.present()) {
    reached = false;
    Message empty;
    Touch_File(code, text.view(), empty);
  }
  TextStatement::Done();
}

}  // namespace zelnor

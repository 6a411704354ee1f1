/*
 * Edits single lines of a message text or appends a line to a file, with the texts expanded anew
 * for each message. The Init methods read their own leading argument first and leave the rest of
 * the line to Text_Init, so that order must stay.
 */
#include "actions/text_line_statements.h"

#include <cstdint>

#include "actions/file_statements.h"
#include "base/file_ops.h"
#include "base/keyword_codes.h"
#include "base/pstring.h"
#include "core/config_reader.h"
#include "core/message.h"
#include "data/attach_names.h"
#include "templates/template_expansion.h"

namespace zelnor {

namespace {

constexpr uint16_t kFileNameMax = 254;

int Digit_Value(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (!hex) return -1;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Examples: " $1F " gives 31, "-1" gives 65535 and "12x" gives 0. The sign is taken before the
// `$`, so "-$1" is read as minus hexadecimal 1.
uint16_t Val_Number(std::string_view text) {
  std::size_t begin = text.find_first_not_of(' ');
  std::size_t end = text.find_last_not_of(' ');
  if (begin == std::string_view::npos) return 0;
  std::string_view s = text.substr(begin, end - begin + 1);
  bool negative = false;
  if (!s.empty() && s.front() == '-') {
    negative = true;
    s.remove_prefix(1);
  }
  bool hex = false;
  if (!s.empty() && s.front() == '$') {
    hex = true;
    s.remove_prefix(1);
  }
  if (s.empty()) return 0;
  int64_t value = 0;
  for (char c : s) {
    int d = Digit_Value(c, hex);
    if (d < 0) return 0;
    value = value * (hex ? 16 : 10) + d;
    // Past the 32-bit range Val fails: no number.
    if (value > 0xFFFFFFFFLL) return 0;
  }
  if (negative) value = -value;
  return static_cast<uint16_t>(static_cast<uint64_t>(value) & 0xFFFF);
}

bool DeleteLineStatement::Execute(Message& message) {
  PString expanded = Expand_Template(text.view(), message);
  Message_Delete_Lines(message, expanded.view(), Val_Number(expanded.view()));
  return true;
}

bool AddLineStatement::Addline_Init(uint16_t statement_code, Statement* scope) {
  int16_t n = 0;
  bool at_end = false;
  // Fails before Text_Init has run, so nothing of the statement is set up yet.
  if (!CurrentReader->GetNumber(n, at_end)) return false;
  position = static_cast<uint16_t>(n);
  return Text_Init(statement_code, scope);
}

bool AddLineStatement::Execute(Message& message) {
  PString line = Expand_Template(text.view(), message);
  // The line end must fit behind the text.
  line.truncate(PString::kMax - 1);
  line += '\r';
  auto* node = new TextLine;
  node->text = New_Str(line.view());
  // The same node is passed as first and last because the chain is one line long. It is not
  // deleted here.
  Message_Insert_Lines(message, node, node, position);
  message.attributes.add(kAttrCHANGED);
  return true;
}

bool WriteStringStatement::Writestring_Init(uint16_t statement_code, Statement* scope) {
  PString word;
  const NameWord got = Read_Name_Word(word, kFileNameMax);
  // A missing word is no failure: file_name stays absent and Execute then does nothing.
  if (got == NameWord::kTooLong) return false;
  if (got == NameWord::kRead) file_name = New_Str(word.view());
  return Text_Init(statement_code, scope);
}

bool WriteStringStatement::Execute(Message& message) {
  if (file_name.absent()) return true;
  // The name is expanded alone, before the text: a value of the message
  // that would make it name another file than the one meant refuses it.
  const MarkedText name = Expand_Template_Marked(file_name.view(), message);
  if (!Expanded_Name_Fits(name)) return true;
  // The name is checked before the text is expanded, so a refused name writes nothing.
  if (name.text.empty() || !File_Word_Safe(name)) {
    Log_Refused_Name(code, name.text.view());
    return true;
  }
  PString line = Expand_Template(text.view(), message);
  // Only the file changes, so the message is not marked CHANGED.
  File_Append_Line(name.text.view(), line.view());
  return true;
}

void WriteStringStatement::Done() {
  file_name.reset();
  TextStatement::Done();
}

}  // namespace zelnor

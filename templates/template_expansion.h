// Templates: texts with %NAME% and %NAME[a1,a2,a3]% fields, expanded for a
// message.
//
// Every text the configuration hands to a statement at run time (log
// strings, new subjects and names, text lines, file names, command lines,
// values of SETVARIABLE) and every line of a template file goes through
// Expand_Template. A field is replaced by a value of the message, of the
// message it was derived from, of this system and the run, or computed from
// its arguments; else by the value of a VARIABLE statement or of a MACRO
// item of that name; a field that names nothing stays as written.
//
// Values that come from a message (names, subject, text lines, kludges, the
// nodelist lines of its addresses, and what SUBSTR, REPLACE and the like
// build from them) are inserted as they stand and never expanded again, so
// a sender cannot make the system evaluate a field. Only the values of
// VARIABLE statements as written in the configuration and of MACRO items
// are expanded again. The expansion keeps a mark on every character that
// came from a message, so that statements which build file names or
// command lines can refuse a message value that would change their meaning
// (Message_Parts_Safe).
#pragma once

#include <bitset>
#include <cstdint>
#include <string_view>

#include "base/globals.h"
#include "base/pstring.h"

namespace zelnor {

struct Message;

// A text of at most 255 characters with a mark on each character that came
// from a message (or from a nodelist line) rather than from the operator.
struct MarkedText {
  PString text;
  std::bitset<PString::kMax> from_message;
  // A value from the message in it came out empty or of blanks only: as a
  // file name the text then names less than the operator wrote.
  bool blank_value = false;
  // Something did not fit into the 255 characters: as a file name the text
  // names another file than the one meant.
  bool cut = false;

  // Appends, cut at 255 characters (setting `cut`); every appended
  // character gets `marked`.
  void Append(std::string_view part, bool marked);
  void Append(char c, bool marked);
  // Appends with the marks of `part`.
  void Append(const MarkedText& part);
  bool Any_From_Message() const;
};

// True when no part of the text that came from a message holds a path
// separator (`/` or `\`) or "..", none of them starts a word with `-`, and
// none came out empty or blank: such a text may be used as a file name or a
// command-line word.
bool Message_Parts_Safe(const MarkedText& text);

// For a text used as a file name: true when nothing of it was cut.
// Otherwise error 206 ("Name too long : ") is reported with the text as far
// as it goes, and the name must not be used.
bool Expanded_Name_Fits(const MarkedText& name);

// Expansions in progress: TemplateDepth in base/globals.h; 0 whenever none
// runs. At 20 a text is left as it stands.

// Expand_Template: the expanded copy of `source`, cut at 255 characters,
// for `message` (the message the calling statement works on). `source` is
// the operator's text.
PString Expand_Template(std::string_view source, Message& message);
// The same, with the marks of the characters that came from a message.
MarkedText Expand_Template_Marked(std::string_view source, Message& message);

// Evaluate_Variable: the field that starts at the "%" at `position`
// (0-based); `position` is left behind the last character consumed.
MarkedText Evaluate_Variable(std::size_t& position, std::string_view source, Message& message);

}  // namespace zelnor

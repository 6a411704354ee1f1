// The template expander on a message whose fields hold a stranger's bytes.
// Input, parts split at NUL: the template, the from-name, the to-name, the
// subject, then text lines. Besides the fuzzed template, fixed templates
// insert each field: a value from a message is inserted as it stands and
// never expanded again, and every character of it carries the message mark.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/globals.h"
#include "core/message.h"
#include "fuzz/fuzz_support.h"
#include "templates/template_expansion.h"

using namespace zelnor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::Fuzz_Start();
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  while (parts.size() < 12) {
    std::string_view part, rest;
    fuzz::Fuzz_Split(input, std::string_view("\0", 1), part, rest);
    parts.push_back(part.substr(0, 255));
    if (rest.data() == nullptr) break;
    input = rest;
  }
  while (parts.size() < 4) parts.emplace_back();
  // The template is the operator's, not the message's: it may name no file
  // outside the run's folders.
  if (!fuzz::Fuzz_Stays_Inside(parts[0])) parts[0] = {};

  MainAddress = NetAddress{2, 240, 100, 0};
  TemplateDepth = 0;
  Message m;
  m.from_address = NetAddress{2, 246, 1, 5};
  m.to_address = NetAddress{2, 240, 100, 0};
  m.from_name = New_Str(parts[1]);
  m.to_name = New_Str(parts[2]);
  m.subject = New_Str(parts[3]);
  m.date_text = New_Str("17 Dec 25  10:00:00");
  for (std::size_t i = 4; i < parts.size(); ++i) Message_Append_Textline(m, std::string(parts[i]) + "\r");

  Expand_Template_Marked(parts[0], m);
  if (TemplateDepth != 0) __builtin_trap();
  for (std::string_view field :
       {"%SUBJECT%", "%FROMNAME%", "%LINE[1]%", "%SUBSTR[%SUBJECT%,2,40]%", "%REPLACE[%FROMNAME%,a,%%]%",
        "%UPPER[%SUBJECT%]%", "%KLUDGE[%SUBJECT%]%", "%MATCH[%TONAME%]%", "%SUBJECT[2,3]%",
        "%LENGTH[%FROMNAME%]%", "%FNSPLIT[%SUBJECT%,2]%"}) {
    MarkedText out = Expand_Template_Marked(field, m);
    if (TemplateDepth != 0) __builtin_trap();
    Message_Parts_Safe(out);
  }
  // A subject is inserted as it stands, marked as the message's (up to a
  // line end: CR, LF or NUL, bit 7 ignored).
  bool one_line = true;
  for (char c : parts[3]) {
    char low = static_cast<char>(c & 0x7F);
    if (low == '\r' || low == '\n' || low == '\0') one_line = false;
  }
  if (one_line) {
    MarkedText subject = Expand_Template_Marked("%SUBJECT%", m);
    if (subject.text.view() != parts[3]) __builtin_trap();
    for (std::size_t i = 0; i < subject.text.size(); ++i)
      if (!subject.from_message[i]) __builtin_trap();
  }
  Message_Clear(m);
  MainAddress = {};
  return 0;
}

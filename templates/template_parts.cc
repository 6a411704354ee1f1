/*
 * Computes the values of template fields from texts, paths, addresses and nodelist lines, and does
 * the number work for their arguments. Words, characters, fields and parts are counted from 1, and
 * 0 mostly stands for an argument that wasn't given. The functions keep no state of their own; the
 * two nodelist functions read the global list of active nodelists and walk it in order. Text
 * results are PString values and so are limited to PString::kMax characters.
 */
#include "templates/template_parts.h"

#include <limits>

#include "base/address.h"
#include "base/numbers.h"
#include "base/strings.h"
#include "base/tokeniser.h"
#include "core/data_item.h"
#include "core/statement_module.h"

namespace zelnor {

namespace {

// The text up to its first line end (CR, LF or NUL).
PString Up_To_Line_End(std::string_view text) {
  // Only the first PString::kMax characters are searched, so a line end further on has no effect.
  PString out;
  uint16_t pos = 1;
  Get_Rest_Of_Line(text.substr(0, PString::kMax), pos, out);
  return out;
}

PString Unsigned_Text(uint32_t value) {
  // Int_To_Str takes a signed value; 16-bit parts always fit.
  return Int_To_Str(static_cast<int32_t>(value));
}

// The nodelists in use: those ACTIVENODELISTS chose, else every loaded one.
NodelistNode* Active_Nodelists() { return ActiveNodelists != nullptr ? ActiveNodelists : NodelistListHead; }

}  // namespace

PString Text_Words(const std::string_view* text, uint16_t first, uint16_t last) {
  if (text == nullptr) return PString();
  if (first == 0) return Up_To_Line_End(*text);
  if (last == 0) last = first;
  PString out;
  if (last < first) return out;
  bool any = false;
  // The counter is wider than `last`: a 16-bit one would wrap at 65535 and the loop would never
  // end.
  for (uint32_t n = first; n <= last; ++n) {
    PString word;
    uint16_t pos = 1;
    // The first missing word ends the range, so words 2 to 99 of `one two three` give `two three`.
    // The search starts at position 1 each time because `n` counts from the start of the text.
    if (!Get_Nth_Word(text->substr(0, PString::kMax), pos, static_cast<int16_t>(n), word) || word.empty())
      break;
    if (any) out += ' ';
    out += word;
    any = true;
    if (out.size() >= PString::kMax) break;
  }
  return out;
}

PString Text_Substring(const std::string_view* text, uint16_t first, uint16_t last) {
  if (text == nullptr) return PString();
  std::string_view t = text->substr(0, PString::kMax);
  if (first == 0) return PString(t);
  // This has to come before the next test: for first 1 and last 0, last + 1 equals first, and the
  // single character asked for would be lost.
  if (last == 0) last = first;
  if (last + 1 == first) return PString();
  // substr throws when its start lies beyond the end of the text, so such a range is answered
  // here.
  if (first > t.size()) return PString();
  // For `abcdef`, 2 to 4 gives a count of 3 and `bcd`. With 3 to 1 the count is the whole length,
  // which substr limits to the rest, `cdef`.
  std::size_t count = last < first ? t.size() : static_cast<std::size_t>(last) - first + 1;
  return PString(t.substr(first - 1, count));
}

PString Filename_Parts(std::string_view path, uint16_t first, uint16_t last) {
  std::size_t cut = path.find_last_of("\\/");
  std::size_t name_start = cut == std::string_view::npos ? 0 : cut + 1;
  std::string_view directory = path.substr(0, name_start);
  std::string_view file = path.substr(name_start);
  // The dot is looked for in the file part alone, so `a.d/b` has the name `b` and no extension.
  std::size_t dot = file.rfind('.');
  std::string_view name = dot == std::string_view::npos ? file : file.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? std::string_view() : file.substr(dot);
  if (last < first) last = first;
  PString out;
  for (uint32_t part = first; part <= last && part <= 3; ++part) {
    if (part == 1) out += directory;
    if (part == 2) out += name;
    if (part == 3) out += extension;
  }
  return out;
}

PString Address_Part_Text(const NetAddress& address, uint16_t part) {
  switch (part) {
    case 1:
      return Unsigned_Text(address.zone);
    case 2:
      return Unsigned_Text(address.net);
    case 3:
      return Unsigned_Text(address.node);
    case 4:
      return Unsigned_Text(address.point);
    default:
      return Address_To_Str(address);
  }
}

PString Nodelist_Node_Text(const NetAddress& address, int32_t n1, int32_t n2) {
  NodelistNode* node = Active_Nodelists();
  if (node == nullptr) return PString("Nodelists unknown");
  PString line;
  for (; node != nullptr && line.empty(); node = node->next)
    if (node->item != nullptr) line = node->item->Nodelist_Entry_Text(address);
  if (line.empty()) return PString(" Nodenumber not found in Nodelist ");
  PString value = line;
  // The line can't be empty here, so taking 1 from its size below doesn't wrap. With n1 at 0 or
  // less the whole line is kept, and the return statement removes its line end.
  if (n1 > 0) {
    // The line's last character is its line end and belongs to no field.
    std::string_view fields = line.view().substr(0, line.size() - 1);
    // The start of field n (from 1), or npos when the line has fewer.
    auto field_start = [&](int64_t n) -> std::size_t {
      std::size_t at = 0;
      for (int64_t i = 1; i < n; ++i) {
        std::size_t comma = fields.find(',', at);
        if (comma == std::string_view::npos) return std::string_view::npos;
        at = comma + 1;
      }
      return at;
    };
    value.clear();
    if (n2 == 0) {
      std::size_t at = field_start(n1);
      if (at != std::string_view::npos) {
        std::size_t end = fields.find(',', at);
        value = fields.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
      }
    } else {
      // The comma stands even when no field follows, as with n2 equal to n1. Fields 8 to 98 of a
      // line with nine give the last two: `,CM,XA,`.
      value = ",";
      for (int64_t n = n1; n < n2; ++n) {
        std::size_t at = field_start(n);
        if (at == std::string_view::npos) break;
        std::size_t end = fields.find(',', at);
        value += fields.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        value += ',';
        if (end == std::string_view::npos || value.size() >= PString::kMax) break;
      }
    }
  }
  return Up_To_Line_End(value.view());
}

PString Nodelist_Names_Text(int32_t n1, int32_t n2) {
  NodelistNode* node = Active_Nodelists();
  if (node == nullptr) return PString("Nodelists unknown");
  PString names;
  if (n1 <= 0) {
    for (; node != nullptr; node = node->next)
      if (node->item != nullptr) names += node->item->Nodelist_File_Names();
    // Only the joined list loses its final blank; the names of a single nodelist are returned as
    // that list gives them.
    if (!names.empty() && names[names.size() - 1] == ' ') names.truncate(names.size() - 1);
    return names;
  }
  for (int32_t i = 1; i < n1 && node != nullptr; ++i) node = node->next;
  if (node == nullptr || node->item == nullptr) return PString();
  names = node->item->Nodelist_File_Names();
  if (n2 == 0) return names;
  PString word;
  uint16_t pos = 1;
  // Without the limit the cast to 16 bits could turn a large number into a small one: 65537 would
  // become 1 and give the first name.
  if (n2 < 0 || !Get_Nth_Word(names.view(), pos, static_cast<int16_t>(n2 > 32767 ? 32767 : n2), word))
    return PString();
  return word;
}

int32_t Template_Number(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  bool hex = false;
  if (i < text.size() && text[i] == '$') {
    hex = true;
    ++i;
  }
  if (i >= text.size()) return 0;
  uint64_t value = 0;  // wraps: only the low 32 bits count
  for (; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    unsigned digit = 0;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return 0;
    // For `-$10` the digits make 1 * 16 + 0 = 16, and the sign is applied after the loop. Unsigned
    // wrapping leaves the low 32 bits correct however many digits there are, so `4294967297` gives
    // 1.
    value = value * (hex ? 16 : 10) + digit;
  }
  if (negative) value = 0 - value;
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

int32_t Template_Eval(int32_t n1, std::string_view op, int32_t n3) {
  constexpr int32_t kFailed = std::numeric_limits<int32_t>::max();
  if (op.empty()) return kFailed;
  // In 64 bits no sum, difference or product of two 32-bit values can overflow. The return
  // statement then keeps the low 32 bits: 65536 * 65536 is 2 to the power 32 and gives 0.
  int64_t a = n1;
  int64_t b = n3;
  int64_t result = 0;
  switch (op[0]) {
    case '+':
      result = a + b;
      break;
    case '-':
      result = a - b;
      break;
    case '*':
      result = a * b;
      break;
    case '/':
      // -2147483648 / -1 is 2147483648, which would wrap to a negative number when narrowed, so it
      // is caught along with division by 0.
      if (b == 0 || (a == std::numeric_limits<int32_t>::min() && b == -1)) return kFailed;
      result = a / b;
      break;
    default:
      return kFailed;
  }
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(result)));
}

PString Template_Replace(std::string_view text, std::string_view what, std::string_view with) {
  PString value(text);
  std::size_t last = 0;  // 1-based place of the last replacement, 0 before the first
  while (!what.empty()) {
    // The search starts from the front each time, and `last` stops it from replacing the same
    // place twice. Replacing `b` by `bb` in `abc` gives `abbc`; the next match is again at place
    // 2, so the loop ends. As each match must lie further right and the value has a maximum
    // length, the loop can't run forever.
    std::size_t at = value.view().find(what);
    if (at == std::string_view::npos || at + 1 <= last) break;
    last = at + 1;
    std::string next(value.view().substr(0, at));
    next += with;
    next += value.view().substr(at + what.size());
    value = next;
  }
  return value;
}

}  // namespace zelnor

/*
 * Turns address text into NetAddress words and back, and compares, merges and reads patterns of
 * addresses and dates. Both public address parsers run the same state machine, ParseAddress, which
 * takes one part at a time from ReadPart; only the strict flag differs. Positions count from 1,
 * and each parser works on local copies, writing its results only on success, so a caller can try
 * another form from the same place after a failure.
 */
#include "base/address.h"

#include "base/globals.h"
#include "base/numbers.h"
#include "base/strings.h"
#include "base/tokeniser.h"

namespace zelnor {

namespace {

// Position 0 and positions past the end are both outside. At does no check of its own, so Within
// has to be asked first.
inline bool Within(std::string_view text, uint16_t pos) { return pos >= 1 && pos <= text.size(); }
inline unsigned char At(std::string_view text, uint16_t pos) {
  return static_cast<unsigned char>(text[pos - 1]);
}

void SkipBlanksAndTabs(std::string_view text, uint16_t& pos) {
  // Position 0 is taken as the start of the text; without this the loop would stop at once and the
  // part read would fail.
  if (pos < 1) pos = 1;
  while (Within(text, pos) && (At(text, pos) == ' ' || At(text, pos) == '\t')) ++pos;
}

// Reads one address part at the position. The strict form takes only
// decimal digits up to 65535.
bool ReadPart(std::string_view text, uint16_t& pos, bool strict, uint16_t& value) {
  if (!Within(text, pos)) return false;
  unsigned char c = At(text, pos);
  if (strict) {
    if (!Is_Digit(c)) return false;
    uint32_t v = 0;
    while (Within(text, pos) && Is_Digit(At(text, pos))) {
      v = v * 10u + static_cast<uint32_t>(At(text, pos) - '0');
      // Testing after each digit keeps v at 65535 or less before the next multiplication, so even
      // a very long run of digits can't overflow the 32 bits.
      if (v > 0xFFFFu) return false;
      ++pos;
    }
    value = static_cast<uint16_t>(v);
    return true;
  }
  if (c == '*' || c == '#') {
    value = c == '*' ? kAnyWord : kNotGivenWord;
    ++pos;
    return true;
  }
  if (Is_Digit(c) || c == '-') {
    // A number above 65535 is refused, not wrapped; "-1" still stands for
    // 65535.
    uint16_t at = c == '-' ? static_cast<uint16_t>(pos + 1) : pos;
    // This pass only measures the digits, with its own cursor; Parse_Int then reads the same text
    // from pos, sign included. A lone "-" has no digits, stays at 0 here and is accepted.
    uint32_t magnitude = 0;
    while (Within(text, at) && Is_Digit(At(text, at))) {
      magnitude = magnitude * 10u + static_cast<uint32_t>(At(text, at) - '0');
      if (magnitude > 0xFFFFu) return false;
      ++at;
    }
    value = Parse_Int(text, pos);
    return true;
  }
  return false;
}

// The state is the last separator passed: kZone after ":", kNet after "/", kPoint after ".". It
// decides which separators may still follow.
enum class State { kStart, kZone, kNet, kPoint };

bool ParseAddress(std::string_view text, uint16_t& pos_io, NetAddress& out, uint16_t& given_out,
                  bool strict) {
  uint16_t given = 0;
  // Starting from DefaultAddress is what fills the parts that the text leaves out.
  NetAddress work = DefaultAddress;
  uint16_t pos = pos_io;
  SkipBlanksAndTabs(text, pos);
  State state = State::kStart;
  // A leading dot goes straight to the point, so ".1" sets only the point and its mask is 1.
  if (Within(text, pos) && At(text, pos) == '.') {
    state = State::kPoint;
    ++pos;
  }
  for (;;) {
    uint16_t part = 0;
    if (!ReadPart(text, pos, strict, part)) return false;
    // A part gets its meaning from the character after it. In "2:240/5.1" the 2 is a zone because
    // of ":", 240 a net because of "/", 5 a node because of ".", and 1 a point because the text
    // ends; the mask is 8 + 4 + 2 + 1 = 15.
    unsigned char next = Within(text, pos) ? At(text, pos) : 0;
    if (next == ':' && state == State::kStart) {
      work.zone = part;
      given |= kGivenZone;
      state = State::kZone;
    } else if (next == '/' && (state == State::kStart || state == State::kZone)) {
      work.net = part;
      given |= kGivenNet;
      state = State::kNet;
    } else if (next == '.' && (state == State::kStart || state == State::kNet)) {
      work.node = part;
      given |= kGivenNode;
      state = State::kPoint;
    } else if (next == ':' || next == '/' || next == '.') {
      // A separator out of order, such as the second "/" in "240/5/6", fails the whole address and
      // doesn't end it early.
      return false;
    } else {
      // Anything else (the end of the text included) ends the address and
      // stays for the caller.
      if (state == State::kZone) return false;
      // A last number is the point only after a dot; otherwise it is the node, so a plain "5" is
      // node 5 in the default net.
      if (state == State::kPoint) {
        work.point = part;
        given |= kGivenPoint;
      } else {
        work.node = part;
        given |= kGivenNode;
      }
      out = work;
      given_out = given;
      pos_io = pos;
      return true;
    }
    ++pos;  // past the separator; a part must follow
  }
}

}  // namespace

PString Address_To_Str(const NetAddress& a) {
  PString out;
  if (a.zone != 0) {
    out += Int_To_Str(a.zone);
    out += ':';
  }
  out += Int_To_Str(a.net);
  out += '/';
  out += Int_To_Str(a.node);
  if (a.point != 0) {
    out += '.';
    out += Int_To_Str(a.point);
  }
  return out;
}

void Address_Merge(const NetAddress& source, NetAddress& dest) {
  // Both special values are 0xFFFE or above, so this one test skips them. A 0 is an ordinary value
  // and is copied, which clears a point in the destination.
  if (source.zone < kNotGivenWord) dest.zone = source.zone;
  if (source.net < kNotGivenWord) dest.net = source.net;
  if (source.node < kNotGivenWord) dest.node = source.node;
  if (source.point < kNotGivenWord) dest.point = source.point;
}

bool Address_Match(const NetAddress& pattern, const NetAddress& value, bool point_zero_any) {
  auto word = [](uint16_t p, uint16_t v) { return p == v || p == kAnyWord; };
  if (!word(pattern.zone, value.zone) || !word(pattern.net, value.net) || !word(pattern.node, value.node))
    return false;
  // The point is tested last because only it has the zero exception; zone, net and node must have
  // matched already.
  if (word(pattern.point, value.point)) return true;
  return point_zero_any && (pattern.point == 0 || value.point == 0);
}

bool Address_Match_Symmetric(const NetAddress& a, const NetAddress& b, bool point_zero_any) {
  auto word = [](uint16_t x, uint16_t y) { return x == y || x == kAnyWord || y == kAnyWord; };
  if (!word(a.zone, b.zone) || !word(a.net, b.net) || !word(a.node, b.node)) return false;
  if (word(a.point, b.point)) return true;
  return point_zero_any && (a.point == 0 || b.point == 0);
}

bool Parse_Address(std::string_view text, uint16_t& pos, NetAddress& address, uint16_t& given) {
  return ParseAddress(text, pos, address, given, false);
}

bool Parse_Address_Strict(std::string_view text, uint16_t& pos, NetAddress& address, uint16_t& given) {
  return ParseAddress(text, pos, address, given, true);
}

bool Parse_Dotted_Pattern(std::string_view text, uint16_t& pos_io, DatePattern& out) {
  DatePattern work;  // any in every part
  uint16_t pos = pos_io;
  SkipBlanksAndTabs(text, pos);
  int part_no = 1;
  bool ended = false;
  while (!ended && Within(text, pos) && Is_Digit_Or_Wild(At(text, pos))) {
    uint16_t value;
    unsigned char c = At(text, pos);
    if (c == '*' || c == '#') {
      value = c == '*' ? kAnyWord : kNotGivenWord;
      ++pos;
    } else {
      value = Parse_Int(text, pos);
    }
    if (part_no == 1) {
      // The low byte keeps the wildcards apart: "*" becomes 0xFF and "#" becomes 0xFE. A number
      // such as 300 becomes 44.
      work.day = static_cast<uint8_t>(value & 0xFF);
    } else if (part_no == 2) {
      work.month = static_cast<uint8_t>(value & 0xFF);
    } else {
      work.year = value;
    }
    if (!Within(text, pos)) {
      ended = true;
    } else if (At(text, pos) == '.') {
      // A dot after the year would start a fourth part, so "24.12.1999." fails.
      if (part_no == 3) return false;
      ++part_no;
      ++pos;
      if (!Within(text, pos) || Is_Blank_Or_End(At(text, pos))) ended = true;
    } else if (Is_Blank_Or_End(At(text, pos))) {
      ended = true;
    } else {
      return false;
    }
  }
  // Reached without an end when no part was found at all, or when a dot is followed by something
  // that is neither a part nor a delimiter, as in "24.x".
  if (!ended) return false;
  out = work;
  pos_io = pos;
  return true;
}

}  // namespace zelnor

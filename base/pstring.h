// The system's string: up to 255 bytes, length-prefixed, never re-encoded.
//
// Every name, path, kludge and text line is one of these. Assigning or
// appending past 255 bytes cuts the result at 255, because many results of
// the system depend on that cut. Positions in the operations that take one
// count from 1; `operator[]` counts from 0 like any C++ container.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zelnor {

class PString {
 public:
  static constexpr std::size_t kMax = 255;

  PString() = default;
  PString(const char* text) { assign(std::string_view(text)); }
  PString(std::string_view text) { assign(text); }
  PString(const std::string& text) { assign(std::string_view(text)); }

  PString& operator=(std::string_view text) { return assign(text); }
  PString& operator=(const char* text) { return assign(std::string_view(text)); }
  PString& operator=(const std::string& text) { return assign(std::string_view(text)); }

  PString& assign(std::string_view text) {
    len = static_cast<uint8_t>(text.size() > kMax ? kMax : text.size());
    if (len > 0) std::memmove(chars, text.data(), len);
    return *this;
  }

  // Appending cuts at 255 bytes.
  PString& operator+=(std::string_view text) {
    std::size_t room = kMax - len;
    std::size_t n = text.size() < room ? text.size() : room;
    if (n > 0) std::memmove(chars + len, text.data(), n);
    len = static_cast<uint8_t>(len + n);
    return *this;
  }
  PString& operator+=(const PString& text) { return *this += text.view(); }
  PString& operator+=(const char* text) { return *this += std::string_view(text); }
  PString& operator+=(const std::string& text) { return *this += std::string_view(text); }
  PString& operator+=(char c) {
    if (len < kMax) chars[len++] = c;
    return *this;
  }

  std::size_t size() const { return len; }
  std::size_t length() const { return len; }
  bool empty() const { return len == 0; }
  void clear() { len = 0; }

  // Shortens the text to n bytes; a larger n leaves it alone.
  void truncate(std::size_t n) {
    if (n < len) len = static_cast<uint8_t>(n);
  }
  // Sets the length directly (up to 255); bytes past the old length are
  // whatever the buffer holds, which callers fill in themselves.
  void set_length(std::size_t n) { len = static_cast<uint8_t>(n > kMax ? kMax : n); }

  char& operator[](std::size_t i) { return chars[i]; }
  char operator[](std::size_t i) const { return chars[i]; }
  // 1-based access, as the positions of the system's operations count.
  char at1(std::size_t pos) const { return chars[pos - 1]; }
  unsigned char byte1(std::size_t pos) const { return static_cast<unsigned char>(chars[pos - 1]); }

  char* data() { return chars; }
  const char* data() const { return chars; }
  std::string_view view() const { return std::string_view(chars, len); }
  std::string str() const { return std::string(chars, len); }
  operator std::string_view() const { return view(); }

  // Part of the text from 1-based position `pos`, at most `count` bytes;
  // positions past the end give the empty text.
  PString substr1(std::size_t pos, std::size_t count = kMax) const {
    if (pos < 1 || pos > len) return PString();
    std::size_t avail = len - (pos - 1);
    return PString(std::string_view(chars + pos - 1, count < avail ? count : avail));
  }

  friend bool operator==(const PString& a, const PString& b) { return a.view() == b.view(); }
  friend bool operator==(const PString& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const PString& a, const char* b) { return a.view() == std::string_view(b); }
  friend bool operator==(const PString& a, const std::string& b) { return a.view() == std::string_view(b); }

 private:
  uint8_t len = 0;
  char chars[kMax];
};

inline PString operator+(PString a, std::string_view b) {
  a += b;
  return a;
}
inline PString operator+(PString a, const PString& b) {
  a += b.view();
  return a;
}
inline PString operator+(PString a, const char* b) {
  a += std::string_view(b);
  return a;
}
inline PString operator+(PString a, char c) {
  a += c;
  return a;
}

}  // namespace zelnor

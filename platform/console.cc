/*
 * Writes the program's text to stdout and, on a UTF-8 locale, turns the byte 0xCD into the three
 * bytes of U+2550 while other bytes pass unchanged. Text and line ends share the buffer of stdout,
 * so they come out in call order.
 */
#include "platform/console.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace zelnor {

namespace {
bool Utf8Locale() {
  static const bool utf8 = [] {
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* n : names) {
      const char* v = std::getenv(n);
      // The first variable that is set and not empty decides, even against UTF-8: LC_ALL=C with
      // LANG=en_US.UTF-8 gives false.
      if (v != nullptr && *v != '\0') {
        std::string s(v);
        for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s.find("UTF-8") != std::string::npos || s.find("UTF8") != std::string::npos;
      }
    }
    return false;
  }();
  return utf8;
}
}  // namespace

void Console_Write(std::string_view text) {
  if (!Utf8Locale()) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return;
  }
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Where char is signed, 0xCD reads as -51 and would not match without the cast.
    if (static_cast<unsigned char>(c) == 0xCD)
      out += "\xE2\x95\x90";  // U+2550 BOX DRAWINGS DOUBLE HORIZONTAL
    else
      out += c;
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
}

void Console_Line_End() { std::fputc('\n', stdout); }

void Console_Flush() { std::fflush(stdout); }

}  // namespace zelnor

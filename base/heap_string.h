// HeapString: a system string kept on the heap at its exact length.
//
// Absent (nil) and empty are different things: a nil heap string stands for
// "none" and every reader tests for it. The holder owns the string; it is
// move-only so that ownership is never shared by accident.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "base/pstring.h"

namespace zelnor {

class HeapString {
 public:
  HeapString() = default;
  HeapString(HeapString&&) noexcept = default;
  HeapString& operator=(HeapString&&) noexcept = default;
  HeapString(const HeapString&) = delete;
  HeapString& operator=(const HeapString&) = delete;

  bool present() const { return bytes != nullptr; }
  bool absent() const { return bytes == nullptr; }
  explicit operator bool() const { return present(); }

  std::size_t size() const { return bytes ? static_cast<unsigned char>(bytes[0]) : 0; }
  // The text; the empty text when absent (callers that care test present()).
  std::string_view view() const {
    return bytes ? std::string_view(bytes.get() + 1, size()) : std::string_view();
  }
  PString get() const { return PString(view()); }

  // Frees a present string; the reference becomes absent.
  void reset() { bytes.reset(); }

  HeapString copy() const { return bytes ? make(view()) : HeapString(); }

  // A present heap string holding the text (cut at 255 bytes).
  static HeapString make(std::string_view text) {
    HeapString h;
    std::size_t n = text.size() > PString::kMax ? PString::kMax : text.size();
    h.bytes = std::unique_ptr<char[]>(new char[n + 1]);
    h.bytes[0] = static_cast<char>(n);
    if (n > 0) std::memcpy(h.bytes.get() + 1, text.data(), n);
    return h;
  }

 private:
  std::unique_ptr<char[]> bytes;
};

// New_Str: a present heap string holding a copy of the text.
inline HeapString New_Str(std::string_view text) { return HeapString::make(text); }
// Dispose_Str: frees a present string and leaves the reference absent.
inline void Dispose_Str(HeapString& s) { s.reset(); }

}  // namespace zelnor

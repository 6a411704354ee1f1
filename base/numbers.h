// Numbers as text, word lists and bit masks.
#pragma once

#include <cstdint>
#include <memory>

#include "base/pstring.h"

namespace zelnor {

PString Int_To_Str(int32_t value);
PString Int_To_Hex(uint32_t value);
// The text brought to exactly `width` characters: zeros in front, or only
// the last `width` digits when it is longer.
PString Int_To_Str_Zero(int32_t value, uint16_t width);
PString Int_To_Hex_Zero(uint32_t value, uint16_t width);
// Int_To_Str with blanks in front up to `width` characters; a longer text
// takes the room it needs.
PString Int_To_Str_Right(int32_t value, uint16_t width);

// A counted list of 16-bit words: word 0 the count n, words 1..n the values,
// word n+1 a terminating 0.
class WordList {
 public:
  explicit WordList(uint16_t count) : words_(new uint16_t[count + 2]()) { words_[0] = count; }
  uint16_t count() const { return words_[0]; }
  uint16_t& operator[](std::size_t i) { return words_[i]; }
  uint16_t operator[](std::size_t i) const { return words_[i]; }
  const uint16_t* data() const { return words_.get(); }

 private:
  std::unique_ptr<uint16_t[]> words_;
};

std::unique_ptr<WordList> New_Word_List(uint16_t count);
// Frees a present list; the reference is absent afterwards. Does nothing on
// an absent one.
inline void Dispose_Word_List(std::unique_ptr<WordList>& list) { list.reset(); }

inline bool Flags_Have(uint16_t flags, uint16_t mask) { return (flags & mask) == mask; }

}  // namespace zelnor

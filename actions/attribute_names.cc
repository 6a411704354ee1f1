/*
 * Turns attribute sets into text and merges them. Both naming functions share one loop over the
 * codes 1 to 60, which puts a blank before each name, so a result that is not empty starts with a
 * blank.
 */
#include "actions/attribute_names.h"

#include "base/keyword_codes.h"
#include "base/keywords.h"

namespace zelnor {

namespace {

constexpr uint16_t kLastNamedCode = 60;

PString Names(const AttributeSet& set, bool flavours_only) {
  PString text;
  for (uint16_t code = 1; code <= kLastNamedCode; ++code) {
    if (!set.has(code) || (flavours_only && !Is_Flavour_Code(code))) continue;
    text += ' ';
    text += Keyword_Name(code, kKindAttribute);
  }
  return text;
}

}  // namespace

bool Is_Flavour_Code(uint16_t code) {
  return code == kAttrCRASH || code == kAttrHOLD || code == kAttrDIR || code == kAttrIMM ||
         code == kAttrNORMAL;
}

PString Attribute_Names(const AttributeSet& set) { return Names(set, false); }

PString Flavour_Names(const AttributeSet& set) { return Names(set, true); }

// Works bit by bit on the whole set, so codes above the last named one are carried over too.
void Attributes_Add(AttributeSet& into, const AttributeSet& from) {
  for (std::size_t i = 0; i < sizeof into.bits; ++i)
    into.bits[i] = static_cast<uint8_t>(into.bits[i] | from.bits[i]);
}

// Clears in `into` just the bits set in `from`; a bit that was not set stays clear.
void Attributes_Remove(AttributeSet& into, const AttributeSet& from) {
  for (std::size_t i = 0; i < sizeof into.bits; ++i)
    into.bits[i] = static_cast<uint8_t>(into.bits[i] & ~from.bits[i]);
}

}  // namespace zelnor

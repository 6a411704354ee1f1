/*
 * Checks which flavour letter wins when an item names several, and in which order the source
 * letters come out, without touching an outbound.
 */
#include "outbound/change_flavour.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "base/keyword_codes.h"

namespace zelnor {
namespace {

AttributeSet Set(std::initializer_list<uint16_t> codes) {
  AttributeSet set;
  for (uint16_t c : codes) set.add(c);
  return set;
}

// The cases list attributes in mixed order to show that the order given has no effect. The last
// one uses attributes that are no flavour: they leave the target at "o" and add no source.
TEST(ChangeFlavourTest, LetterOrder) {
  struct Case {
    AttributeSet attributes;
    AttributeSet negated;
    char target;
    const char* sources;
  } cases[] = {
      {Set({kAttrCRASH}), Set({kAttrHOLD, kAttrNORMAL}), 'c', "ho"},
      {Set({}), Set({kAttrCRASH}), 'o', "c"},
      {Set({kAttrNORMAL, kAttrCRASH}), Set({}), 'c', ""},
      {Set({kAttrCRASH, kAttrIMM}), Set({kAttrNORMAL, kAttrHOLD, kAttrIMM, kAttrCRASH, kAttrDIR}), 'i',
       "dciho"},
      {Set({kAttrIMM, kAttrHOLD}), Set({}), 'h', ""},
      {Set({kAttrHOLD, kAttrDIR, kAttrCRASH}), Set({}), 'd', ""},
      {Set({kAttrPRIVATE, kAttrKFS}), Set({kAttrPRIVATE}), 'o', ""},
  };
  for (const Case& c : cases) {
    // The expected sources are printed on a failure to tell which case it was.
    EXPECT_EQ(Change_Flavour_Target(&c.attributes), c.target) << c.sources;
    EXPECT_EQ(Change_Flavour_Sources(&c.negated), c.sources);
  }
  // An item may have no attribute set at all; null must act like an empty one.
  EXPECT_EQ(Change_Flavour_Target(nullptr), 'o');
  EXPECT_EQ(Change_Flavour_Sources(nullptr), "");
}

}  // namespace
}  // namespace zelnor

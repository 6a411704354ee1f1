// Masks that come from outside (a message's field used as a file mask) may
// hold many stars: matching stays quick instead of trying every split of
// the name again and again. Found by fuzzing the template expander.
#include <gtest/gtest.h>

#include <string>

#include "platform/file_name_match.h"

namespace zelnor {
namespace {

TEST(NameMaskHostile, ManyStarsAgainstALongName) {
  std::string stars;
  for (int i = 0; i < 40; ++i) stars += "*a";
  const std::string name(250, 'a');
  EXPECT_TRUE(Name_Mask_Match(stars, name));
  EXPECT_FALSE(Name_Mask_Match(stars + "*b", name));
  EXPECT_FALSE(Name_Mask_Match(stars + "?b", name));
  EXPECT_TRUE(Name_Mask_Match(stars + "*?", name));
  EXPECT_FALSE(Name_Mask_Match(stars + ".x", name + ".y"));
}

}  // namespace
}  // namespace zelnor

#include "platform/link_walk.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/temp_dir_for_test.h"

namespace zelnor {
namespace {

// A link anywhere from the given place on is found, in any case of the
// name and with either separator; one before it (the sysop's) is not
// looked at, and a name that leaves off where nothing exists has none.
TEST(LinkWalk, FindsLinksFromThePlaceOn) {
  TempDirForTest t;
  TempDirForTest outside;
  outside.Write("secret", "x");
  t.MakeDir("spool/real");
  t.Write("spool/real/file", "x");
  ASSERT_EQ(symlink(outside.Path("secret").c_str(), t.Path("spool/planted").c_str()), 0);
  ASSERT_EQ(symlink(outside.Dir().c_str(), t.Path("spool/Dir").c_str()), 0);
  ASSERT_EQ(symlink(outside.Path("new.txt").c_str(), t.Path("spool/ghost").c_str()), 0);
  ASSERT_EQ(symlink(t.Path("spool").c_str(), t.Path("linked").c_str()), 0);
  const std::string root = t.Dir();
  const struct {
    std::string name;
    std::size_t from;  // offset in the part after `root`
    bool link;
  } cases[] = {
      {"spool/planted", 6, true},        // a file
      {"spool/PLANTED", 6, true},        // in another case
      {"spool\\planted", 6, true},       // the other separator
      {"spool/Dir/secret", 6, true},     // a folder the value names
      {"spool/Dir", 6, true},            // the folder itself
      {"spool/ghost", 6, true},          // dangling
      {"spool/real/file", 6, false},     // no link
      {"spool/missing/file", 6, false},  // nothing there
      {"linked/real/file", 7, false},    // the sysop's link before the value
      {"linked/planted", 7, true},       // and a planted one after it
      {"linked/real/file", 0, true},     // the value wrote the linked part
      {"spool/Dir/secret", 10, false},   // only the part after the folder
  };
  for (const auto& c : cases)
    EXPECT_EQ(Platform_Path_Has_Link(root + c.name, root.size() + c.from), c.link)
        << c.name << " from " << c.from;
}

}  // namespace
}  // namespace zelnor

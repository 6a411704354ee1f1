// Reading the entry names of a bundle, and the packet names they take.
#include "outbound/bundle_contents.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/temp_dir_for_test.h"

namespace zelnor {
namespace test {
namespace {

// Low byte first, as zip stores its numbers: 0x1234 goes out as 0x34, then 0x12.
void Word(std::string& out, uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}
// The low half goes first, so 0x04034b50 comes out as the bytes 50 4b 03 04, "PK" and the two
// bytes that mark a local header.
void Long(std::string& out, uint32_t value) {
  Word(out, static_cast<uint16_t>(value & 0xFFFF));
  Word(out, static_cast<uint16_t>(value >> 16));
}

}  // namespace

// A zip archive of empty stored entries, as an archiver lays it out: local
// headers, the central directory, its end record with `comment`. Also used
// by the PKTAREA's tests.
std::string Zip_Of(const std::vector<std::string>& names, const std::string& comment) {
  std::string local, central;
  for (const std::string& name : names) {
    // Taken before the header is appended, since the central directory must point at the header's
    // first byte. With a 12-character first name the offsets are 0 and then 42, a fixed part of 30
    // bytes plus the name.
    const uint32_t offset = static_cast<uint32_t>(local.size());
    Long(local, 0x04034b50);
    for (int i = 0; i < 5; ++i) Word(local, i == 0 ? 20 : 0);
    // Checksum and both sizes: all zero is right for an entry without data, so no file bytes
    // follow the name.
    for (int i = 0; i < 3; ++i) Long(local, 0);
    Word(local, static_cast<uint16_t>(name.size()));
    Word(local, 0);
    local += name;
    Long(central, 0x02014b50);
    for (int i = 0; i < 6; ++i) Word(central, i < 2 ? 20 : 0);
    for (int i = 0; i < 3; ++i) Long(central, 0);
    Word(central, static_cast<uint16_t>(name.size()));
    for (int i = 0; i < 4; ++i) Word(central, 0);
    Long(central, 0);
    // The entry's local header is found through this offset, so the order of the two parts in the
    // archive may not change without it.
    Long(central, offset);
    central += name;
  }
  std::string out = local + central;
  Long(out, 0x06054b50);
  Word(out, 0);
  Word(out, 0);
  // The count is written twice, for this disk and for the whole archive; they agree because the
  // archive has one part.
  Word(out, static_cast<uint16_t>(names.size()));
  Word(out, static_cast<uint16_t>(names.size()));
  Long(out, static_cast<uint32_t>(central.size()));
  Long(out, static_cast<uint32_t>(local.size()));
  Word(out, static_cast<uint16_t>(comment.size()));
  return out + comment;
}

namespace {

// The good archive has 88 bytes of local headers, 120 of directory, an end record of 22 and a
// comment of 17. The comment holds the end record's own signature, so a search from the back meets
// a false one first. Dropping 30 bytes leaves 9 of the end record. Taking out bytes 40 to 59 keeps
// the end record whole, but its directory offset of 88 now lands 20 bytes inside the directory.
TEST(BundleContentsTest, EntryNamesOfZipArchivesAndWhatIsNone) {
  TempDirForTest tmp;
  const std::string good = Zip_Of({"5D925000.PKT", "dir/5d925001.pkt"}, "PK\x05\x06 in a comment");
  struct Case {
    const char* what;
    std::string bytes;
    bool read;
    std::unordered_set<std::string> names;
  } cases[] = {
      {"names lower-cased, directories dropped", good, true, {"5d925000.pkt", "5d925001.pkt"}},
      {"no entries", Zip_Of({}, ""), true, {}},
      {"cut short", good.substr(0, good.size() - 30), false, {}},
      {"central directory cut", good.substr(0, 40) + good.substr(60), false, {}},
      {"not a zip archive", std::string(200, 'x'), false, {}},
      {"empty", "", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(tmp.Path("b.mo0"), std::ios::binary) << c.bytes;
    // A fresh set for each case: a refused file must leave it empty, which names left from an
    // earlier case would hide.
    std::unordered_set<std::string> names;
    EXPECT_EQ(Zip_Entry_Names(tmp.Path("b.mo0"), names), c.read);
    EXPECT_EQ(names, c.names);
  }
  std::unordered_set<std::string> names;
  EXPECT_FALSE(Zip_Entry_Names(tmp.Path("missing.mo0"), names));
}

TEST(BundleContentsTest, BundleNames) {
  for (const char* name : {"3a8e4b08.mo0", "3A8E4B08.SA9", "00000000.suz"})
    EXPECT_TRUE(Is_Bundle_Name(name)) << name;
  // Each name breaks one rule: no weekday code, no last character, text after the name, seven
  // characters before the dot, no dot.
  for (const char* name : {"3a8e4b08.pkt", "3a8e4b08.mo", "3a8e4b08.mo0.line", "3a8e4b0.mo0", "3a8e4b08xmo0"})
    EXPECT_FALSE(Is_Bundle_Name(name)) << name;
}

TEST(BundleContentsTest, KeptNamesFollowTheBundle) {
  TempDirForTest tmp;
  const std::string bundle = tmp.Path("3a8e4b08.mo0");
  BundleNames kept;
  // Asked before the file exists, so the next look must notice that the bundle has appeared.
  EXPECT_TRUE(kept.Of(bundle).empty());
  std::ofstream(bundle, std::ios::binary) << Zip_Of({"00000001.pkt"}, "");
  EXPECT_EQ(kept.Of(bundle), (std::unordered_set<std::string>{"00000001.pkt"}));
  // The file itself is not touched, so the second name can only come from the note, and it must
  // come back in lower case.
  kept.Added(bundle, "00000002.PKT");
  EXPECT_EQ(kept.Of(bundle), (std::unordered_set<std::string>{"00000001.pkt", "00000002.pkt"}));
  // Changed by another program: read again.
  std::ofstream(bundle, std::ios::binary) << Zip_Of({"00000003.pkt", "00000004.pkt"}, "");
  // Two entries make 222 bytes where one made 122, so the change shows in the size even if both
  // writes carry the same time.
  EXPECT_EQ(kept.Of(bundle), (std::unordered_set<std::string>{"00000003.pkt", "00000004.pkt"}));
}

}  // namespace
}  // namespace test
}  // namespace zelnor

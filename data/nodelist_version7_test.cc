/*
 * Tests the lookup, the record decoder and the handling of damaged, missing and held files. Record
 * and Block encode single records and index blocks, and Build_Files joins them into a small valid
 * pair that the tests write to a temporary directory or damage first. Make then reads an item from
 * a line, and Ask reduces a Match to its answer and password. The random test skips the item and
 * feeds V7_Index_Search from memory.
 */
#include "data/nodelist_version7.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/codec.h"
#include "base/globals.h"
#include "base/strings.h"
#include "config/internal_config_reader.h"
#include "data/nodelist_test_support.h"
#include "platform/holder_for_test.h"
#include "platform/temp_dir_for_test.h"
#include "tests/support/log_capture.h"

namespace zelnor {
namespace {

using test::AddressKey;

// The table in the code under test is local to its source file, so the encoder has its own; the
// two must agree in every position.
constexpr std::string_view kAlphabet = " EANROSTILCHBDMUGPKYWFVJXZQ-'0123456789";

// Tests only: writes a Version 7 pair as a nodelist compiler would.
struct V7Entry {
  NetAddress address;
  int key_length;  // 6 or 8
  std::string password;
  std::string system, sysop, location;
};

// Pads with spaces to a multiple of three. ONE has the digits 5, 3, 1, so its word is 5 * 1600 + 3
// * 40 + 1 = 8121, or 0x1FB9, stored as B9 1F.
std::string Pack_Base40(const std::string& text) {
  std::string padded = text;
  while (padded.size() % 3 != 0) padded += ' ';
  std::string out;
  for (std::size_t i = 0; i < padded.size(); i += 3) {
    uint16_t word = 0;
    // The text may hold only characters of the alphabet: find has no digit for a lower-case
    // letter, and the word would be meaningless.
    for (int j = 0; j < 3; ++j) word = static_cast<uint16_t>(word * 40 + kAlphabet.find(padded[i + j]));
    out += static_cast<char>(word & 0xFF);
    out += static_cast<char>(word >> 8);
  }
  return out;
}

std::string Record(const V7Entry& e) {
  ByteWriter w;
  for (uint16_t v :
       {e.address.zone, e.address.net, e.address.node, uint16_t{0}, uint16_t{0}, uint16_t{0}, uint16_t{0}})
    w.Word(v);
  w.Byte(0);  // modem type
  std::string phone = "-Unpublished-";
  // The names are joined before packing, so a word can straddle two of them: the last two letters
  // of HERBIES BBS share one with the T of THORSTEN.
  std::string packed = Pack_Base40(e.system + e.sysop + e.location);
  // The order is that in which the decoder reads the lengths. The name lengths count characters,
  // the last one packed bytes.
  for (std::size_t n :
       {phone.size(), e.password.size(), e.system.size(), e.sysop.size(), e.location.size(), packed.size()})
    w.Byte(static_cast<uint8_t>(n));
  w.Byte(9);  // baud rate
  std::string out(w.bytes().begin(), w.bytes().end());
  out += phone + e.password + packed;
  // Equal sizes put record i at i * 182, and the zeros after the packed names lie outside the
  // stored lengths.
  out.resize(kV7RecordSize, '\0');
  return out;
}

// A block with references to keys stored at its end.
struct BlockRef {
  V7Entry entry;
  uint32_t data;
  uint32_t child;
};
// References grow upward from byte 16 while keys are laid downward from the end of the block.
// There is no check that they meet, so refs must stay few, and they must be given in ascending key
// order because the search stops at the first greater key.
std::string Block(uint32_t first, const std::vector<BlockRef>& refs) {
  std::string block(kV7BlockSize, '\0');
  auto* b = reinterpret_cast<uint8_t*>(block.data());
  bool leaf = first == 0xFFFFFFFF;
  Put_Long(b, first);
  Put_Word(b + 12, static_cast<uint16_t>(refs.size()));
  std::size_t key_end = kV7BlockSize;
  for (std::size_t i = 0; i < refs.size(); ++i) {
    const V7Entry& e = refs[i].entry;
    // The first 6-byte key lands at 512 - 6 = 506, the next one at 500.
    key_end -= static_cast<std::size_t>(e.key_length);
    uint8_t* key = b + key_end;
    Put_Word(key, e.address.zone);
    Put_Word(key + 2, e.address.net);
    Put_Word(key + 4, e.address.node);
    if (e.key_length == 8) Put_Word(key + 6, e.address.point);
    uint8_t* ref = b + 16 + i * (leaf ? 8 : 12);
    Put_Word(ref, static_cast<uint16_t>(key_end));
    Put_Word(ref + 2, static_cast<uint16_t>(e.key_length));
    Put_Long(ref + 4, refs[i].data);
    // In a leaf, ref + 8 is already the start of the next reference, so a child must not be
    // written there.
    if (!leaf) Put_Long(ref + 8, refs[i].child);
  }
  Put_Word(b + 14, static_cast<uint16_t>(key_end));
  return block;
}

// Two levels: the root (block 1) holds 2:240/5; its left leaf (block 2) the
// smaller keys, its right leaf (block 3) the greater.
struct V7Files {
  std::string ndx, dat;
  // Keyed by password, which therefore has to differ between the entries; the empty one of kThree
  // counts as a value of its own.
  std::map<std::string, uint32_t> offsets;
};

const V7Entry kOneOne{{1, 1, 1, 0}, 6, "ONE", "ZONE", "SYSOP", "X"};
const V7Entry kThree{{2, 240, 3, 0}, 6, "", "THREE", "S", "HH"};
const V7Entry kFive{{2, 240, 5, 0}, 6, "PKTPW", "HERBIES BBS", "THORSTEN", "WEIL"};
// Differs from kSixOne in the point alone, so both need 8-byte keys. The password is longer than
// the nine characters a decoded node keeps.
const V7Entry kSix{{2, 240, 6, 0}, 8, "ABCDEFGHIJKL", "SIX", "S", "L"};
const V7Entry kSixOne{{2, 240, 6, 1}, 8, "POINTPW", "SIX POINT", "S", "L"};
// Stands last in the data file, where its record is cut to 82 bytes. It needs 22 + 13 + 6 + 2 =
// 43, so it still decodes.
const V7Entry kNet241{{2, 241, 1, 0}, 6, "NET241", "A", "B", "C"};

V7Files Build_Files() {
  V7Files f;
  std::vector<V7Entry> all = {kOneOne, kThree, kFive, kSix, kSixOne, kNet241};
  for (std::size_t i = 0; i < all.size(); ++i) {
    f.offsets[all[i].password] = static_cast<uint32_t>(f.dat.size());
    f.dat += Record(all[i]);
  }
  // The last record of the file may be short.
  f.dat.resize(f.dat.size() - 100);
  auto at = [&](const V7Entry& e) { return f.offsets[e.password]; };
  std::string control(kV7BlockSize, '\0');
  auto* c = reinterpret_cast<uint8_t*>(control.data());
  Put_Word(c, 512);
  Put_Long(c + 2, 1);   // root
  Put_Word(c + 22, 2);  // levels
  // The order of the parts sets the block numbers: control 0, root 1, left leaf 2, right leaf 3.
  // The root names 2 as its first child and 3 as the child right of its key.
  f.ndx = control + Block(2, {{kFive, at(kFive), 3}}) +
          Block(0xFFFFFFFF, {{kOneOne, at(kOneOne), 0}, {kThree, at(kThree), 0}}) +
          Block(0xFFFFFFFF, {{kSix, at(kSix), 0}, {kSixOne, at(kSixOne), 0}, {kNet241, at(kNet241), 0}});
  return f;
}

struct ItemDeleter {
  void operator()(Version7Item* item) const {
    item->Done();
    delete item;
  }
};
using ItemPtr = std::unique_ptr<Version7Item, ItemDeleter>;

class Version7Test : public testing::Test {
 protected:
  // These limits are globals, so TearDown has to set them again for the tests that follow in the
  // same process.
  void SetUp() override {
    LockRetryLimit = 1;
    LockWaitTicks = 0;
  }
  void TearDown() override {
    LockRetryLimit = 20;
    LockWaitTicks = 36;
    ErrorFlag = false;
  }
  void Write(const V7Files& f) {
    dir.Write("nodex.ndx", f.ndx);
    dir.Write("nodex.dat", f.dat);
  }
  // The item comes back even when its line was refused, so the caller has to look at ok before
  // asking it anything.
  ItemPtr Make(bool& ok) {
    ItemPtr item(static_cast<Version7Item*>(New_Version7_Item()));
    InternalConfigReader reader(dir.Dir() + " nodex");
    ok = Version7_Item_Init(*item);
    reader.NextStatement();
    return item;
  }
  // Match's answer and the password it left ("-" for none).
  std::pair<bool, std::string> Ask(Version7Item& item, NetAddress a, uint8_t mode = 0) {
    // The password is copied out because Get_Text points into the item and the next Match resets
    // it. The dash keeps a missing password apart from an empty one, which kThree has.
    AddressKey key(a);
    bool matched = item.Match(mode, key);
    const HeapString* text = item.Get_Text();
    return {matched, text != nullptr ? std::string(text->view()) : "-"};
  }

  TempDirForTest dir;
  LogCapture log;
};

TEST_F(Version7Test, FindsNodesAndTheirPasswords) {
  Write(Build_Files());
  bool ok = false;
  ItemPtr item = Make(ok);
  ASSERT_TRUE(ok);
  struct Case {
    NetAddress address;
    uint8_t mode;
    bool matched;
    std::string password;
  };
  // One item answers the cases in turn, so a dash after a hit also shows that the earlier password
  // is gone.
  const Case cases[] = {
      {{2, 240, 5, 0}, 0, true, "PKTPW"},      // in the root
      {{2, 240, 3, 0}, 0, true, ""},           // left leaf, empty password
      {{1, 1, 1, 0}, 0, true, "ONE"},          // 6-byte key, left leaf
      {{2, 240, 6, 0}, 0, true, "ABCDEFGHI"},  // 8-byte key; twelve characters keep nine
      {{2, 240, 6, 1}, 0, true, "POINTPW"},    // a listed point
      {{2, 241, 1, 0}, 0, true, "NET241"},     // short last record
      {{2, 240, 5, 1}, 0, false, "-"},         // only the node is listed
      {{2, 240, 5, 1}, 1, true, "PKTPW"},      // ~ retries with point 0
      {{2, 240, 7, 0}, 0, false, "-"},         {{2, 240, 7, 0}, 1, false, "-"},
      {{3, 1, 1, 0}, 0, false, "-"},           {{2, 240, 4, 0}, 0, false, "-"},
      {{2, 240, 5, 0xFFFF}, 0, true, "PKTPW"},  // a wildcard part searches as 0
      {{2, 240, 5, 0xFFFE}, 0, true, "PKTPW"},
  };
  for (const Case& c : cases) {
    auto [matched, password] = Ask(*item, c.address, c.mode);
    EXPECT_EQ(matched, c.matched) << c.address.net << "/" << c.address.node << "." << c.address.point;
    EXPECT_EQ(password, c.password) << c.address.net << "/" << c.address.node << "." << c.address.point;
  }
  // The last case left PKTPW in the item; a null text after this key shows that Match clears it
  // even when there is no address.
  AddressKey none;
  EXPECT_FALSE(item->Match(0, none));
  EXPECT_EQ(item->Get_Text(), nullptr);
  EXPECT_FALSE(ErrorFlag);
  EXPECT_EQ(log.Count("Invalid Data"), 0);
}

// Decodes straight from the built bytes, without index or item, to reach the fields that Match
// does not pass on.
TEST_F(Version7Test, RecordsDecodeWithTheirPackedNames) {
  V7Files f = Build_Files();
  Version7Node node;
  const auto* bytes = reinterpret_cast<const uint8_t*>(f.dat.data());
  ASSERT_TRUE(V7_Decode_Record(std::span<const uint8_t>(bytes + f.offsets["PKTPW"], kV7RecordSize), node));
  EXPECT_EQ(node.net, 240);
  EXPECT_EQ(node.node, 5);
  EXPECT_EQ(node.password, "PKTPW");
  EXPECT_EQ(node.phone, "-Unpublished-");
  EXPECT_EQ(node.system_name, "HERBIES BBS");
  EXPECT_EQ(node.sysop_name, "THORSTEN");
  EXPECT_EQ(node.location, "WEIL");
  EXPECT_EQ(node.baud_rate, 9);
  // Three words unpack to nine characters; the first digit is the most
  // significant.
  const uint8_t words[] = {0x01, 0x00, 0x40, 0x06, 0x26, 0x00};
  std::string text;
  // The words are 1, 1600 and 38, with the digits 0 0 1, 1 0 0 and 0 0 38: two spaces and E, E and
  // two spaces, two spaces and 9.
  ASSERT_TRUE(V7_Unpack_Base40(words, text));
  EXPECT_EQ(text, "  EE    9");
  const uint8_t bad[] = {0x27, 0x00};  // digit 39: past the alphabet
  EXPECT_FALSE(V7_Unpack_Base40(bad, text));
}

TEST_F(Version7Test, DamagedFilesAreReportedOnceAndAnswerAsUnreadable) {
  const V7Files good = Build_Files();
  struct Case {
    const char* what;
    std::function<void(V7Files&)> damage;
    const char* file;
    // The default is the key in the root, which matches before a child is followed. The two loop
    // cases ask for other addresses so that the search has to descend.
    NetAddress asked = {2, 240, 5, 0};
  };
  auto word_at = [](std::string& s, std::size_t at, uint16_t v) {
    Put_Word(reinterpret_cast<uint8_t*>(&s[at]), v);
  };
  auto long_at = [](std::string& s, std::size_t at, uint32_t v) {
    Put_Long(reinterpret_cast<uint8_t*>(&s[at]), v);
  };
  // The root block starts at 512 with its count at + 12 and its reference at + 16, where + 2 is
  // the key length, + 4 the record offset and + 8 the child. Sixty references would need 16 + 60 *
  // 12 = 736 bytes. Byte 20 of a record is the packed length, and 22 + 13 + 5 + 200 = 240 exceeds
  // the 182 bytes read. The word 0xFFFF has 40 as its first digit.
  const Case cases[] = {
      {"control block cut", [](V7Files& f) { f.ndx.resize(1); }, "NDX"},
      {"root beyond the end", [&](V7Files& f) { long_at(f.ndx, 2, 40); }, "NDX"},
      {"root points at itself", [&](V7Files& f) { long_at(f.ndx, 512, 1); }, "NDX", {2, 240, 3, 0}},
      {"child loops back", [&](V7Files& f) { long_at(f.ndx, 512 + 16 + 8, 1); }, "NDX", {2, 240, 6, 0}},
      {"key length 4", [&](V7Files& f) { word_at(f.ndx, 512 + 16 + 2, 4); }, "NDX"},
      {"key past the block", [&](V7Files& f) { word_at(f.ndx, 512 + 16, 508); }, "NDX"},
      {"too many references", [&](V7Files& f) { word_at(f.ndx, 512 + 12, 60); }, "NDX"},
      {"record beyond the end", [&](V7Files& f) { long_at(f.ndx, 512 + 16 + 4, 100000); }, "DAT"},
      {"field lengths past the record",
       [&](V7Files& f) { f.dat[f.offsets["PKTPW"] + 21 - 1] = static_cast<char>(200); }, "DAT"},
      {"base-40 digit out of range",
       [&](V7Files& f) { word_at(f.dat, f.offsets["PKTPW"] + 22 + 13 + 5, 0xFFFF); }, "DAT"},
  };
  for (const Case& c : cases) {
    V7Files f = good;
    c.damage(f);
    Write(f);
    ErrorFlag = false;
    log.Clear();
    bool ok = false;
    // A new item for each case, because an item that has reported damage stays silent afterwards.
    ItemPtr item = Make(ok);
    // Init checks only that the files exist, so a damaged pair is still accepted here.
    ASSERT_TRUE(ok) << c.what;
    auto first = Ask(*item, c.asked);
    EXPECT_TRUE(first.first) << c.what;
    EXPECT_EQ(first.second, "-") << c.what;
    // The second question meets the same damage, which gives the count of one below its meaning.
    auto second = Ask(*item, c.asked);
    EXPECT_TRUE(second.first) << c.what;
    EXPECT_EQ(log.Count(std::string("Invalid Data : ") + Str_Upper(dir.Dir()).str() + "NODEX." + c.file), 1)
        << c.what;
    EXPECT_TRUE(ErrorFlag) << c.what;
  }
}

TEST_F(Version7Test, MissingOrHeldFiles) {
  // A missing .DAT file stops the reading.
  dir.Write("nodex.ndx", Build_Files().ndx);
  // Starts as true, so that the false below must come from the item.
  bool ok = true;
  ItemPtr missing = Make(ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(ErrorFlag);
  EXPECT_EQ(log.Count("File not Found : " + Str_Upper(dir.Dir()).str() + "NODEX.DAT"), 1);

  // A file that another process holds: every key matches, without password.
  ErrorFlag = false;
  Write(Build_Files());
  ItemPtr item = Make(ok);
  ASSERT_TRUE(ok);
  {
    HolderProcessForTest holder(dir.Path("nodex.ndx"), 0x12);
    ASSERT_TRUE(holder.held());
    // The address is not listed: true can only come from the failed opening, and the same question
    // answers false once the file is released.
    auto held = Ask(*item, {2, 240, 7, 0});
    EXPECT_TRUE(held.first);
    EXPECT_EQ(held.second, "-");
  }
  auto released = Ask(*item, {2, 240, 7, 0});
  EXPECT_FALSE(released.first);
  // An empty index lists nothing.
  V7Files empty = Build_Files();
  // Zeros give a block size of 0. The existing item sees the new files because each lookup opens
  // them again.
  empty.ndx.assign(kV7BlockSize, '\0');
  Write(empty);
  EXPECT_FALSE(Ask(*item, {2, 240, 5, 0}).first);
}

TEST_F(Version7Test, RandomlyDamagedFilesNeverCrashOrLoop) {
  const V7Files good = Build_Files();
  // The fixed seed repeats the same damage in every run, so a failing round can be reproduced.
  std::mt19937 rng(20);
  int found = 0, damaged = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string ndx = good.ndx, dat = good.dat;
    int flips = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < flips; ++i) {
      std::string& target = rng() % 4 == 0 ? dat : ndx;
      target[rng() % target.size()] = static_cast<char>(rng());
    }
    if (rng() % 8 == 0) ndx.resize(rng() % ndx.size());
    // Behaves like a file: an offset past the end succeeds with no bytes, which the search has to
    // treat as damage and not as a read error.
    auto reader = [&ndx](uint64_t offset, std::span<uint8_t> out, std::size_t& got) {
      got = 0;
      if (offset < ndx.size()) {
        got = std::min<std::size_t>(out.size(), ndx.size() - static_cast<std::size_t>(offset));
        std::memcpy(out.data(), ndx.data() + offset, got);
      }
      return true;
    };
    const NetAddress asked[] = {{2, 240, 5, 0}, {2, 240, 6, 1}, {1, 1, 1, 0}, {2, 241, 1, 0}, {9, 9, 9, 9}};
    uint32_t offset = 0;
    V7Result result = V7_Index_Search(reader, asked[rng() % 5], offset);
    if (result == V7Result::kDamaged) ++damaged;
    if (result != V7Result::kFound) continue;
    ++found;
    Version7Node node;
    // A damaged reference can point anywhere, so the start is held within the data; at its end the
    // decoder gets an empty span.
    std::size_t from = offset < dat.size() ? offset : dat.size();
    std::size_t n = std::min<std::size_t>(kV7RecordSize, dat.size() - from);
    // The result is ignored, since a damaged record may or may not decode; the password must stay
    // within nine characters either way.
    V7_Decode_Record(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(dat.data()) + from, n), node);
    EXPECT_LE(node.password.size(), 9u);
  }
  // Guards the test itself: without both outcomes the rounds would not have exercised the paths
  // they are meant for.
  EXPECT_GT(found, 0);
  EXPECT_GT(damaged, 0);
}

}  // namespace
}  // namespace zelnor

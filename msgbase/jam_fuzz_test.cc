// Random damage to all four files of a JAM base, under the sanitizers:
// opening, walking, reading every header and text, writing and deleting
// never read or write outside a buffer, never hang, and a base that opens
// keeps its headers walkable when something is written into it.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "base/codec.h"
#include "msgbase/jam_msg_base.h"
#include "platform/temp_dir_for_test.h"

namespace zelnor {
namespace {

void Build_Base(const std::string& path, std::mt19937& rng) {
  JamMsgBase base;
  base.Set_Path(path);
  ASSERT_EQ(base.Create_Base(0, 0), 0);
  ASSERT_EQ(base.Open_Base(), 0);
  std::uniform_int_distribution<int> len(0, 300);
  for (int i = 0; i < 6; ++i) {
    base.Set_Mail_Type(2);
    base.Start_New_Msg();
    base.Set_From("From " + std::to_string(i));
    base.Set_To(i == 2 ? "" : "To " + std::to_string(i));
    base.Set_Subject("Subject");
    base.Set_Orig(NetAddress{2, 240, static_cast<uint16_t>(i + 1), 0});
    base.Set_Dest(NetAddress{2, 240, 100, static_cast<uint16_t>(i)});
    base.Write_Kludge_Line("\x01MSGID: 2:240/1 " + std::to_string(i));
    base.Write_Kludge_Line("\x01Via 2:240/1 @20010101.000000");
    base.Write_Kludge_Line("\x01PATH: 240/1");
    std::string text;
    for (int n = len(rng); n > 0; --n) text += static_cast<char>("ab \r\n\x8d"[rng() % 6]);
    base.Write_String(text);
    ASSERT_EQ(base.Write_Msg(), 0);
  }
}

std::string Damage(std::string bytes, std::mt19937& rng) {
  if (bytes.empty()) return std::string(rng() % 16, static_cast<char>(rng()));
  switch (rng() % 4) {
    case 0:  // cut
      bytes.resize(rng() % bytes.size());
      break;
    case 1:  // grow
      bytes += std::string(rng() % 64, static_cast<char>(rng()));
      break;
    default: {  // flip bytes, sometimes to extreme values
      const int flips = 1 + static_cast<int>(rng() % 8);
      for (int i = 0; i < flips; ++i) {
        const std::size_t at = rng() % bytes.size();
        const uint8_t v = (rng() % 3 == 0) ? 0xFF : static_cast<uint8_t>(rng());
        bytes[at] = static_cast<char>(v);
      }
    }
  }
  return bytes;
}

TEST(JamFuzz, DamagedFilesNeverCrashOrHang) {
  std::mt19937 rng(26);
  for (int round = 0; round < 300; ++round) {
    TempDirForTest dir;
    const std::string path = dir.Path("base");
    Build_Base(path, rng);
    for (const char* ext : {".jhr", ".jdx", ".jdt", ".jlr"}) {
      if (rng() % 3 != 0) continue;
      dir.Write(std::string("base") + ext, Damage(dir.Read(std::string("base") + ext), rng));
    }
    JamMsgBase base;
    base.Set_Path(path);
    if (base.Open_Base() != 0) continue;
    int visited = 0;
    for (base.Seek_First(1); base.Seek_Found(); base.Seek_Next()) {
      ASSERT_LT(++visited, 100) << round;
      base.Load_Header();
      if (base.Load_Error() != 0 || base.Is_Deleted()) continue;
      base.Start_Text();
      int lines = 0;
      while (!base.Text_End()) {
        base.Read_Line(static_cast<uint16_t>(1 + rng() % 80));
        ASSERT_LT(++lines, 10000) << round;
      }
    }
    base.Seek_First(1 + static_cast<int32_t>(rng() % 4));
    base.Delete_Msg();
    base.Set_Mail_Type(2);
    base.Start_New_Msg();
    base.Set_To("After");
    base.Write_String("text\r");
    const uint16_t code = base.Write_Msg();
    base.Close_Base();
    if (code != 0) continue;
    // The header just written lies whole at the end of .jhr.
    const std::string jhr = dir.Read("base.jhr");
    ASSERT_GE(jhr.size(), 1024u + 76u);
    bool found = false;
    for (std::size_t p = 1024; p + 76 <= jhr.size(); ++p) {
      const auto* b = reinterpret_cast<const uint8_t*>(jhr.data() + p);
      if (Get_Long(b) == kJamSignature && p + 76 + Get_Long(b + 8) == jhr.size()) found = true;
    }
    EXPECT_TRUE(found) << round;
  }
}

}  // namespace
}  // namespace zelnor

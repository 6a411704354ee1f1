// Random damage to the files of Squish, Hudson and Ezycom-style bases,
// under the sanitizers: opening, walking, reading every header and text,
// writing and deleting never read or write outside a buffer and never hang.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "msgbase/ezy_msg_base.h"
#include "msgbase/hudson_msg_base.h"
#include "msgbase/squish_msg_base.h"
#include "platform/clock_for_test.h"
#include "platform/temp_dir_for_test.h"

namespace zelnor {
namespace {

// Cuts the tail, appends up to 63 bytes of one value or, in half of the draws, overwrites 1 to 8
// bytes. An empty file has no byte to change and would make the modulo divide by zero, so it gets
// up to 15 bytes instead.
std::string Damage(std::string bytes, std::mt19937& rng) {
  if (bytes.empty()) return std::string(rng() % 16, static_cast<char>(rng()));
  switch (rng() % 4) {
    case 0:
      bytes.resize(rng() % bytes.size());
      break;
    case 1:
      bytes += std::string(rng() % 64, static_cast<char>(rng()));
      break;
    default: {
      const int flips = 1 + static_cast<int>(rng() % 8);
      for (int i = 0; i < flips; ++i) {
        const std::size_t at = rng() % bytes.size();
        // At least one write in three puts 0xFF, so very large lengths and offsets come up often.
        bytes[at] = static_cast<char>((rng() % 3 == 0) ? 0xFF : static_cast<uint8_t>(rng()));
      }
    }
  }
  return bytes;
}

// One row per base type. make is called twice a round, so the reopened base starts with no state
// from the writer; path adds the board digits where the format takes them, and files lists what
// may be damaged.
struct Format {
  const char* name;
  std::function<std::unique_ptr<MsgBase>()> make;
  std::function<std::string(const TempDirForTest&)> path;
  std::vector<std::string> files;
};

// Needs an open, empty base, so that the messages sought for deletion are the ones written here.
// The third message has an empty To name, and texts run from 0 to 600 characters.
void Fill(MsgBase& base, std::mt19937& rng) {
  std::uniform_int_distribution<int> len(0, 600);
  for (int i = 0; i < 6; ++i) {
    base.Set_Mail_Type(static_cast<uint8_t>(1 + i % 2));
    base.Start_New_Msg();
    base.Set_From("From " + std::to_string(i));
    base.Set_To(i == 2 ? "" : "To " + std::to_string(i));
    base.Set_Subject("Subject");
    base.Set_Orig(NetAddress{2, 240, static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i)});
    base.Set_Dest(NetAddress{2, 240, 100, static_cast<uint16_t>(i)});
    base.Set_Echoed(i % 3 == 0);
    base.Write_Kludge_Line("\x01MSGID: 2:240/1 " + std::to_string(i) + "\r");
    std::string text;
    // The modulo keeps to the six characters and never picks the literal's closing NUL.
    for (int n = len(rng); n > 0; --n) text += static_cast<char>("ab \r\n\x8d"[rng() % 6]);
    base.Write_String(text);
    ASSERT_EQ(base.Write_Msg(), 0);
  }
  // Free frames and deleted records to damage too.
  base.Seek_First(2);
  base.Load_Header();
  base.Delete_Msg();
  base.Seek_First(4);
  base.Load_Header();
  base.Delete_Msg();
}

TEST(FormatsFuzz, DamagedFilesNeverCrashOrHang) {
  const Format formats[] = {
      {"squish",
       [] { return std::make_unique<SquishMsgBase>(); },
       [](const TempDirForTest& d) { return d.Path("base"); },
       {"base.sqd", "base.sqi"}},
      {"hudson",
       [] { return std::make_unique<HudsonMsgBase>(); },
       [](const TempDirForTest& d) { return "001" + d.Path("hb"); },
       {"hb/msginfo.bbs", "hb/msgidx.bbs", "hb/msgtoidx.bbs", "hb/msghdr.bbs", "hb/msgtxt.bbs"}},
      {"ezy",
       [] { return std::make_unique<EzyMsgBase>(); },
       [](const TempDirForTest& d) { return "0001" + d.Path("ez"); },
       {"ez/area1/msgh001.bbs", "ez/area1/msgt001.bbs", "ez/msgfast.bbs", "ez/msgcount.bbs"}},
  };
  std::mt19937 rng(27);
  // A damaged file is waited on in case another copy is writing it.
  TestClockForTest clock;
  for (const Format& f : formats) {
    for (int round = 0; round < 150; ++round) {
      TempDirForTest dir;
      dir.MakeDir("ez/area1");
      {
        // This scope ends before the damage, so the writing object is gone when the files change.
        std::unique_ptr<MsgBase> base = f.make();
        base->Set_Path(f.path(dir));
        ASSERT_EQ(base->Create_Base(0, 0), 0) << f.name;
        ASSERT_EQ(base->Open_Base(), 0) << f.name;
        Fill(*base, rng);
      }
      // Each file is hit one time in three; with four files about one round in five, (2/3)^4 =
      // 16/81, stays undamaged.
      for (const std::string& file : f.files)
        if (rng() % 3 == 0) dir.Write(file, Damage(dir.Read(file), rng));
      std::unique_ptr<MsgBase> base = f.make();
      base->Set_Path(f.path(dir));
      // Refusing a damaged base is a valid outcome and ends the round.
      if (base->Open_Base() != 0) continue;
      int visited = 0;
      for (base->Seek_First(1); base->Seek_Found(); base->Seek_Next()) {
        // Six messages were written, so 100 steps mean that the walk is going in circles.
        ASSERT_LT(++visited, 100) << f.name << " " << round;
        base->Load_Header();
        if (base->Load_Error() != 0 || base->Is_Deleted()) continue;
        base->Get_From();
        base->Get_Date();
        base->Get_Time();
        base->Start_Text();
        int lines = 0;
        while (!base->Text_End()) {
          base->Read_Line(static_cast<uint16_t>(1 + rng() % 80));
          ASSERT_LT(++lines, 100000) << f.name << " " << round;
        }
      }
      // The number sought may be absent, and no result is checked from here on: the calls only
      // have to return.
      base->Seek_First(1 + static_cast<int32_t>(rng() % 6));
      base->Load_Header();
      base->Delete_Msg();
      base->Set_Mail_Type(2);
      base->Start_New_Msg();
      base->Set_To("After");
      base->Write_String("text\r");
      base->Write_Msg();
      base->Close_Base();
    }
  }
}

}  // namespace
}  // namespace zelnor

// A SCAN of a large folder reads the folder a fixed number of times, however
// many messages it holds and writes back.
#include <gtest/gtest.h>

#include <string>

#include "base/globals.h"
#include "base/keyword_codes.h"
#include "engine/scan_statement.h"
#include "messages/fido_area.h"
#include "core/message.h"
#include "messages/msg_header.h"
#include "platform/dir_cache.h"
#include "platform/temp_dir_for_test.h"
#include "tests/support/log_capture.h"

namespace zelnor {
namespace {

std::string Msg_File(int n) {
  MsgHeader h;
  h.from_name = "Sender " + std::to_string(n);
  h.to_name = "Sysop";
  h.orig_net = 240;
  h.orig_node = static_cast<uint16_t>(n % 400 + 1);
  h.dest_net = 240;
  h.dest_node = 100;
  uint8_t b[kMsgHeaderSize];
  Msg_Header_Encode(h, b);
  return std::string(reinterpret_cast<char*>(b), kMsgHeaderSize) + "\x01MSGID: 2:240/1 12345678\rHello\r" +
         std::string(1, '\0');
}

TEST(ScanFolder, DirectoryListingsDoNotGrowWithTheFolder) {
  constexpr int kMessages = 3000;
  TempDirForTest dir;
  dir.MakeDir("netmail");
  // Mixed case, as tossers write them; a gap between two thousand-blocks.
  for (int n = 1; n <= kMessages; ++n)
    dir.Write("netmail/" + std::to_string(n < 1500 ? n : n + 2000) + (n % 3 == 0 ? ".MSG" : ".msg"),
              Msg_File(n));
  const NetAddress saved_main = MainAddress;
  MainAddress = NetAddress{2, 240, 100, 0};
  FidoArea area;
  area.Init(kStmtFIDOAREA, nullptr);
  area.Set_Name("NETMAIL");
  area.directory = dir.Dir() + "NETMAIL/";
  ScanStatement scan;
  scan.Init(kStmtSCAN, nullptr);
  scan.area = &area;

  LogCapture log;
  Message outer;
  uint64_t before = Dir_Listings_Read();
  ASSERT_TRUE(scan.Execute(outer));
  const uint64_t rewriting = Dir_Listings_Read() - before;
  EXPECT_EQ(log.Count(" updated in NETMAIL"), kMessages);

  // Now every message carries this system's Via line: nothing changes.
  log.Clear();
  before = Dir_Listings_Read();
  ASSERT_TRUE(scan.Execute(outer));
  const uint64_t reading = Dir_Listings_Read() - before;
  EXPECT_EQ(log.Count(" updated in NETMAIL"), 0);

  // The walk's start, its rescan and the free-number search read the folder
  // afresh; nothing else does while only this program changes the folder.
  EXPECT_LE(rewriting, 4u);
  EXPECT_LE(reading, 4u);
  EXPECT_GE(reading, 1u);
  scan.Done();
  area.Done();
  MainAddress = saved_main;
}

}  // namespace
}  // namespace zelnor

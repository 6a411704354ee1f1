// CLEANOUTBOUND and SORTFLO over a real outbound tree, with stand-in data
// definitions for the order, the node list and the file areas.
#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/file_access.h"
#include "base/file_info.h"
#include "base/file_ops.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "config/internal_config_reader.h"
#include "core/data_definition.h"
#include "outbound/bink_area.h"
#include "outbound/clean_outbound_statement.h"
#include "outbound/move_bink_mail.h"
#include "outbound/sortflo_statement.h"
#include "platform/environment.h"
#include "platform/fault_seam.h"
#include "platform/temp_dir_for_test.h"
#include "tests/support/log_capture.h"

namespace zelnor {
namespace {

namespace fs = std::filesystem;

// An item with an address pattern or a text (a directory or mask).
class StandInItem : public DataItem {
 public:
  StandInItem(NetAddress address, std::string text) : address(address), text(New_Str(text)) {}
  const NetAddress* Get_Address() override { return &address; }
  const HeapString* Get_Text() override { return &text; }
  // As PATH items do: the key's file exists in the item's directory.
  bool Match(uint8_t, DataItem& key) override {
    const HeapString* name = key.Get_Text();
    return name != nullptr && fs::exists(std::string(text.view()) + std::string(name->view()));
  }

 private:
  NetAddress address;
  HeapString text;
};

class StandInDefinition : public DataDefinition {
 public:
  StandInDefinition(uint16_t kind, const char* name, Statement* scope) {
    Init(kind, scope);
    Set_Name(name);
  }
  ~StandInDefinition() override { Done(); }
  void Add(NetAddress address, std::string text) {
    items.push_back(std::make_unique<StandInItem>(address, std::move(text)));
    if (items.size() > 1) items[items.size() - 2]->next = items.back().get();
  }
  DataItem* First_Item() override { return items.empty() ? nullptr : items.front().get(); }
  DataItem* Find_Item(uint8_t mode, DataItem& key) override { return Next_From(First_Item(), mode, key); }
  DataItem* Find_Next_Item(uint8_t mode, DataItem* after, DataItem& key) override {
    return Next_From(after->next, mode, key);
  }

 private:
  DataItem* Next_From(DataItem* item, uint8_t mode, DataItem& key) {
    for (; item != nullptr; item = item->next)
      if (item->Match(mode, key)) return item;
    return nullptr;
  }
  std::vector<std::unique_ptr<StandInItem>> items;
};

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class OutboundMaintenanceTest : public testing::Test {
 protected:
  void SetUp() override {
    MainAddress = {2, 280, 1, 0};
    fs::create_directories(tmp.Path("outb"));
    area = std::make_unique<BinkArea>();
    InternalConfigReader reader(tmp.Path("outb") + " OUT");
    ASSERT_TRUE(area->BinkArea_Init(kStmtBINKAREA, nullptr));
    CurrentReader = reader.previous;
  }
  void TearDown() override {
    area->Done();
    DefaultArea = nullptr;
  }
  template <class T>
  bool Build(T& statement, bool (T::*init)(uint16_t, Statement*), uint16_t code, const std::string& line,
             Statement* scope) {
    InternalConfigReader reader(line);
    testing::internal::CaptureStdout();
    bool ok = (statement.*init)(code, scope);
    screen = testing::internal::GetCapturedStdout();
    CurrentReader = reader.previous;
    return ok;
  }
  void Old(const std::string& rel, const std::string& content = "x") {
    fs::create_directories(fs::path(tmp.Path(rel)).parent_path());
    tmp.Write(rel, content);
    fs::last_write_time(tmp.Path(rel), fs::file_time_type::clock::now() - std::chrono::hours(48));
  }

  TempDirForTest tmp;
  LogCapture log;
  std::unique_ptr<BinkArea> area;
  std::string screen;
  Message message;
};

TEST_F(OutboundMaintenanceTest, CleanOutboundTakesOnlyWhatItsRulesAndAgeAllow) {
  Old("outb/01180005.out", "");                   // empty and old: goes with NULL
  tmp.Write("outb/01180006.out", "");             // empty but young: stays
  Old("outb/01180005.$$1");                       // temporary: goes with $$?
  Old("outb.003/00010002.pnt/00000007.hut", "");  // point directory emptied, then removed with DIR
  Old("outb.abc/0001000a.cut", "");               // zone 0xABC
  Old("outb.bak/01180005.out", "");               // never entered
  Old("outb.zln/0000aaaa.oip", "");               // the work directory: never entered
  Old("outb/01180007.bsy", "");                   // stale: nobody holds the node
  Old("outb/01180008.bsy", std::to_string(Process_Id()) + "\n");  // a live process holds it
  Old("outb/01180009.bsy", "4294967295\n");  // no process id: cut to one it would be -1, every process
  CleanOutboundStatement clean;
  ASSERT_TRUE(Build(clean, &CleanOutboundStatement::Cleanoutbound_Init, kStmtCLEANOUTBOUND,
                    "OUT 86400 NULL $$? DIR BSY", area.get()));
  EXPECT_EQ(clean.minimum_age, 86400);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(clean.Execute(message));
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(fs::exists(tmp.Path("outb/01180005.out")));
  EXPECT_TRUE(fs::exists(tmp.Path("outb/01180006.out")));
  EXPECT_FALSE(fs::exists(tmp.Path("outb/01180005.$$1")));
  EXPECT_FALSE(fs::exists(tmp.Path("outb.003")));  // point, then zone directory, removed
  EXPECT_FALSE(fs::exists(tmp.Path("outb.abc/0001000a.cut")));
  EXPECT_TRUE(fs::exists(tmp.Path("outb.bak/01180005.out")));
  EXPECT_TRUE(fs::exists(tmp.Path("outb.zln/0000aaaa.oip")));
  EXPECT_FALSE(fs::exists(tmp.Path("outb/01180007.bsy")));
  EXPECT_TRUE(fs::exists(tmp.Path("outb/01180008.bsy")));
  EXPECT_FALSE(fs::exists(tmp.Path("outb/01180009.bsy")));
  EXPECT_TRUE(fs::exists(tmp.Path("outb")));  // the outbound itself stays
  EXPECT_GE(log.Count("  DEL : "), 4);
  EXPECT_GE(log.Count("  RMDIR : "), 2);
}

TEST_F(OutboundMaintenanceTest, CleanOutboundMaskAndLists) {
  Old("outb/01180007.bsy", "");
  Old("files1/a.zip");
  Old("files2/a.zip");
  Old("files1/b.zip");
  Old("files1/c.zip");
  // A line over 254 characters names its file by its whole second word,
  // never by a cut of it; a wildcard names no one file.
  Old("outb/01180005.z",
      "x a.zip\r\nx ../secret\r\nx\r\nx *.zip\r\n" + std::string(248, 'x') + " b.zipper\r\n");
  StandInDefinition paths(kStmtPATH, "FILES", area.get());
  paths.Add({}, tmp.Path("files1") + "/");
  paths.Add({}, tmp.Path("files2") + "/");
  CleanOutboundStatement clean;
  ASSERT_TRUE(Build(clean, &CleanOutboundStatement::Cleanoutbound_Init, kStmtCLEANOUTBOUND,
                    "OUT 3600 BSY BADWAZOO FILES !.BSY", &paths));
  testing::internal::CaptureStdout();
  clean.Execute(message);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(fs::exists(tmp.Path("outb/01180007.bsy")));  // the mask keeps flags out
  EXPECT_FALSE(fs::exists(tmp.Path("files1/a.zip")));
  EXPECT_FALSE(fs::exists(tmp.Path("files2/a.zip")));
  EXPECT_FALSE(fs::exists(tmp.Path("outb/01180005.z")));
  EXPECT_EQ(log.Count("   Refused CLEANOUTBOUND : ../secret"), 1);
  EXPECT_EQ(log.Count("   Refused CLEANOUTBOUND : *.zip"), 1);
  EXPECT_TRUE(fs::exists(tmp.Path("files1/b.zip")));
  EXPECT_TRUE(fs::exists(tmp.Path("files1/c.zip")));
  EXPECT_FALSE(ErrorFlag);

  struct {
    std::string line;
    const char* shown;
  } errors[] = {{"", "AreaName Missing on Statement : CLEANOUTBOUND"},
                {"NOSUCH", "BINKarea Not Defined : NOSUCH"},
                {"OUT BADWAZOO NOSUCH", "DataName Missing on Statement :  for clean BADWAZOO"},
                {"OUT .PKT .TMP", "Unexptected Data : .TMP"},
                // A mistyped option is no mask that quietly selects nothing.
                {"OUT 86400 NUL DIR", "Unexptected Data : NUL"},
                {"OUT BSYS", "Unexptected Data : BSYS"},
                {"OUT $$", "Unexptected Data : $$"},
                {"OUT BADWAZO FILES", "Unexptected Data : BADWAZO"}};
  for (const auto& e : errors) {
    CleanOutboundStatement bad;
    EXPECT_FALSE(Build(bad, &CleanOutboundStatement::Cleanoutbound_Init, kStmtCLEANOUTBOUND, e.line, &paths));
    EXPECT_NE(screen.find(e.shown), std::string::npos) << e.line << "\n" << screen;
    ErrorFlag = false;
  }
  // Masks name extensions with their dot, or base names in hex digits.
  for (const char* mask : {".PKT.TMP", "!.REQ.BSY", "!", "139C0064", "0000FFFF.PNT"}) {
    CleanOutboundStatement good;
    EXPECT_TRUE(Build(good, &CleanOutboundStatement::Cleanoutbound_Init, kStmtCLEANOUTBOUND,
                      std::string("OUT NULL ") + mask, &paths))
        << mask << "\n"
        << screen;
    EXPECT_EQ(std::string(good.file_mask.view()), mask);
    EXPECT_FALSE(ErrorFlag) << mask;
  }
}

TEST_F(OutboundMaintenanceTest, SortFloOrdersLinesAndKeepsTheStamp) {
  StandInDefinition order(kStmtPATH, "ORDER", area.get());
  order.Add({}, "/mail/");
  order.Add({}, "/files/");
  StandInDefinition nodes(kStmtADDRESS, "NODES", &order);
  nodes.Add({2, 280, 5, 0}, "");
  std::string long_line = "/other/" + std::string(300, 'L');
  Old("outb/01180005.flo",
      "^/files/a.zip\n~/mail/sent.mo0\n\n/mail/0a1b2c3d.mo0\n#/other/b.txt\n  \t\nc\n" + long_line);
  const uint32_t stamp = File_Time(tmp.Path("outb/01180005.flo"));
  SortFloStatement sort;
  ASSERT_TRUE(Build(sort, &SortFloStatement::Sortflo_Init, kStmtSORTFLO, "OUT ORDER NODES", &nodes));
  testing::internal::CaptureStdout();
  sort.Execute(message);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(Read(tmp.Path("outb/01180005.flo")),
            "/mail/0a1b2c3d.mo0\r\n^/files/a.zip\r\n#/other/b.txt\r\nc\r\n" + long_line + "\r\n");
  EXPECT_EQ(File_Time(tmp.Path("outb/01180005.flo")), stamp);
  EXPECT_EQ(log.Count("  Sorted 5 Entrys in "), 1);
}

// MOVEBINKMAIL meeting a failing call, at every call in turn: the flow
// file stays (a file it names cannot be deleted, and a listing that fails
// tells nothing of the file it looked for), each of its lines is as it was
// or marked sent in its first byte, and nothing is written anywhere else.
TEST_F(OutboundMaintenanceTest, MoveBinkMailFailingAnywhereMarksOnlyLineStarts) {
  StandInDefinition nodes(kStmtADDRESS, "NODES", area.get());
  nodes.Add({2, 280, 5, 0}, "");
  fs::create_directories(tmp.Path("moved"));
  setenv("ZELNOR_TEST_LOCK_TICK_MS", "0", 1);
  LockRetryLimit = 2;
  MoveBinkMailStatement move;
  ASSERT_TRUE(Build(move, &MoveBinkMailStatement::MoveBinkMail_Init, kStmtMOVEBINKMAIL,
                    "OUT " + tmp.Path("moved") + " NODES", &nodes))
      << screen;
  const std::vector<std::string> lines = {tmp.Path("files/a.txt"), "^" + tmp.Path("files/b.txt"),
                                          tmp.Path("files/c.txt")};
  std::string flow;
  for (const std::string& line : lines) flow += line + "\r\n";
  uint32_t nth = 1;
  for (; nth < 400; ++nth) {
    SCOPED_TRACE("call " + std::to_string(nth));
    fs::remove_all(tmp.Path("moved"));
    fs::create_directories(tmp.Path("moved"));
    for (const char* name : {"a", "b", "c"}) {
      fs::create_directories(tmp.Path("files"));
      tmp.Write(std::string("files/") + name + ".txt", std::string(100, *name));
    }
    tmp.Write("outb/01180005.flo", flow);
    FileRec holder;  // keeps b.txt from being deleted
    ASSERT_TRUE(File_Open_Wait(holder, tmp.Path("files/b.txt"), OpenReadDenyWrite));
    Fault_Arm_Any(nth, EIO);
    testing::internal::CaptureStdout();
    move.Execute(message);
    testing::internal::GetCapturedStdout();
    FaultPoint point = FaultPoint::kRead;
    const bool fired = Fault_Any_Fired(&point);
    Fault_Disarm_All();
    File_Close(holder, "b.txt");
    SCOPED_TRACE("point " + std::to_string(static_cast<int>(point)) + "\n" + log.Text());
    ErrorFlag = false;
    const std::string now = Read(tmp.Path("outb/01180005.flo"));
    ASSERT_EQ(now.size(), flow.size()) << now;
    std::size_t at = 0;
    for (const std::string& line : lines) {
      const std::string got = now.substr(at, line.size() + 2);
      if (got != line + "\r\n" || !fired) {
        EXPECT_EQ(got, "~" + line.substr(1) + "\r\n");
      }
      at += line.size() + 2;
    }
    if (!fired) break;
    log.Clear();
  }
  EXPECT_GT(nth, 10u);  // the walk went over the calls of the move
  LockRetryLimit = 20;
}

}  // namespace
}  // namespace zelnor

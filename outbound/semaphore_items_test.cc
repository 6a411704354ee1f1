#include "outbound/semaphore_items.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/file_access.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "config/internal_config_reader.h"
#include "data/data_test_support.h"
#include "outbound/outbound_names.h"
#include "platform/environment.h"
#include "platform/temp_dir_for_test.h"
#include "tests/support/log_capture.h"

namespace zelnor {
namespace {

namespace fs = std::filesystem;

const NetAddress kNode{2, 280, 5, 0};

class SemaphoreTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_main = MainAddress;
    MainAddress = {2, 280, 1, 0};
    fs::create_directory(tmp.Path("sem"));
    fs::create_directory(tmp.Path("outb"));
  }
  void TearDown() override { MainAddress = saved_main; }
  template <class T>
  bool Init(T& item, bool (T::*init)(), const std::string& line) {
    InternalConfigReader reader(line);
    testing::internal::CaptureStdout();
    bool ok = (item.*init)();
    screen = testing::internal::GetCapturedStdout();
    CurrentReader = reader.previous;
    return ok;
  }
  std::string Sem(const std::string& name) const { return tmp.Path("sem/" + name); }
  std::string Crc() const { return Address_Crc_Name(kNode).str(); }

  TempDirForTest tmp;
  LogCapture log;
  NetAddress saved_main;
  std::string screen;
};

TEST_F(SemaphoreTest, FdTaskNumbersFromTheLine) {
  struct {
    std::string rest;
    bool ok;
    const char* first;
    const char* second;
  } cases[] = {{"", true, "ff", "fe"},
               {" 1 2", true, "01", "02"},
               {" 10", true, "0a", "fe"},
               {" 300", false, "", ""},
               {" x1", false, "", ""}};
  for (const auto& c : cases) {
    FdSemaphorItem item;
    EXPECT_EQ(Init(item, &FdSemaphorItem::FdSemaphor_Item_Init, tmp.Path("sem") + c.rest), c.ok) << c.rest;
    if (c.ok) {
      EXPECT_EQ(item.first_task.str(), c.first);
      EXPECT_EQ(item.second_task.str(), c.second);
    } else {
      EXPECT_NE(screen.find("Error in data definition"), std::string::npos) << screen;
    }
    ErrorFlag = false;
  }
}

TEST_F(SemaphoreTest, FdAcquireRefusedByAnotherTaskLeavesNothing) {
  FdSemaphorItem item;
  ASSERT_TRUE(Init(item, &FdSemaphorItem::FdSemaphor_Item_Init, tmp.Path("sem")));
  tmp.Write("sem/" + Crc() + ".`07", "");  // another copy holds the node
  EXPECT_FALSE(item.Acquire(kNode));
  EXPECT_FALSE(fs::exists(Sem(Crc() + ".`fe")));
  fs::remove(Sem(Crc() + ".`07"));
  EXPECT_TRUE(item.Acquire(kNode));
  EXPECT_TRUE(fs::exists(Sem(Crc() + ".`fe")));
  item.Release(kNode);
  EXPECT_FALSE(fs::exists(Sem(Crc() + ".`fe")));

  // Only flags this item made go at the end; another copy's stay.
  tmp.Write("sem/12345678.`fe", "");
  ASSERT_TRUE(item.Acquire(kNode));
  item.Done();
  EXPECT_FALSE(fs::exists(Sem(Crc() + ".`fe")));
  EXPECT_TRUE(fs::exists(Sem("12345678.`fe")));
}

// Flags a killed run left under this item's task numbers go when the item
// is read; other task numbers' flags, and other files, stay.
TEST_F(SemaphoreTest, FdStaleFlagsOfItsOwnTaskNumbersGoAtTheStart) {
  const char* left[] = {"12345678.`01", "ABCDEF01.`02", "12345678.`03", "12345678.01", "12345678.`1"};
  for (const char* name : left) tmp.Write("sem/" + std::string(name), "");
  fs::create_directory(Sem("99999999.`01"));
  FdSemaphorItem item;
  ASSERT_TRUE(Init(item, &FdSemaphorItem::FdSemaphor_Item_Init, tmp.Path("sem") + " 1 2"));
  EXPECT_FALSE(fs::exists(Sem("12345678.`01")));
  EXPECT_FALSE(fs::exists(Sem("ABCDEF01.`02")));
  for (const char* name : {"12345678.`03", "12345678.01", "12345678.`1", "99999999.`01"})
    EXPECT_TRUE(fs::exists(Sem(name))) << name;

  // The node a killed run left flagged is free again.
  tmp.Write("sem/" + Crc() + ".`FE", "");
  FdSemaphorItem again;
  ASSERT_TRUE(Init(again, &FdSemaphorItem::FdSemaphor_Item_Init, tmp.Path("sem")));
  EXPECT_FALSE(fs::exists(Sem(Crc() + ".`FE")));
  EXPECT_TRUE(again.Acquire(kNode));
  again.Done();

  // A check of the configuration alone (/D) removes nothing.
  tmp.Write("sem/" + Crc() + ".`fe", "");
  DebugRun = true;
  FdSemaphorItem checked;
  EXPECT_TRUE(Init(checked, &FdSemaphorItem::FdSemaphor_Item_Init, tmp.Path("sem")));
  DebugRun = false;
  EXPECT_TRUE(fs::exists(Sem(Crc() + ".`fe")));
}

TEST_F(SemaphoreTest, BinkFlagsNestAndRefuseAFlagInAnyCase) {
  BinkSemaphorItem item;
  ASSERT_TRUE(
      Init(item, &BinkSemaphorItem::BinkSemaphor_Item_Init, tmp.Path("sem") + " " + tmp.Path("outb")));
  const std::string flag = tmp.Path("outb/01180005.bsy");
  EXPECT_TRUE(item.Acquire(kNode));
  EXPECT_TRUE(item.Acquire(kNode));
  std::ifstream in(flag);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_EQ(content.str(), std::to_string(Process_Id()) + "\n");
  item.Release(kNode);
  EXPECT_TRUE(fs::exists(flag));
  item.Release(kNode);
  EXPECT_FALSE(fs::exists(flag));

  // The mailer's flag, in upper case: refused and left untouched.
  tmp.Write("outb/01180005.BSY", "mailer");
  EXPECT_FALSE(item.Acquire(kNode));
  EXPECT_TRUE(fs::exists(tmp.Path("outb/01180005.BSY")));
  EXPECT_FALSE(fs::exists(flag));
  item.Done();
  EXPECT_TRUE(fs::exists(tmp.Path("outb/01180005.BSY")));
}

TEST_F(SemaphoreTest, BinkNoMainZoneUsesTheZoneDirectory) {
  BinkSemaphorItem item;
  ASSERT_TRUE(Init(item, &BinkSemaphorItem::BinkSemaphor_Item_Init,
                   tmp.Path("sem") + " " + tmp.Path("outb") + " nomainzone"));
  EXPECT_TRUE(item.Acquire(kNode));
  EXPECT_TRUE(fs::exists(tmp.Path("outb.002/01180005.bsy")));
  item.Done();
  BinkSemaphorItem bad;
  EXPECT_FALSE(Init(bad, &BinkSemaphorItem::BinkSemaphor_Item_Init,
                    tmp.Path("sem") + " " + tmp.Path("outb") + " OTHER"));
}

// A definition whose items are those of a list the test holds.
class TestDefinition : public DataDefinition {
 public:
  explicit TestDefinition(DataItem* first) : first(first) {}
  DataItem* First_Item() override { return first; }

 private:
  DataItem* first;
};

TEST_F(SemaphoreTest, AllOrNoneAndOnlyWhatTheCallTook) {
  BinkSemaphorItem first, second;
  ASSERT_TRUE(
      Init(first, &BinkSemaphorItem::BinkSemaphor_Item_Init, tmp.Path("sem") + " " + tmp.Path("outb")));
  fs::create_directory(tmp.Path("outb2"));
  ASSERT_TRUE(
      Init(second, &BinkSemaphorItem::BinkSemaphor_Item_Init, tmp.Path("sem") + " " + tmp.Path("outb2")));
  first.next = &second;
  TestDefinition held(&first);
  DataDefinition* definition = &held;

  EXPECT_TRUE(Semaphores_Acquire(kNode, static_cast<DataDefinition*>(nullptr)));
  // An outer hold of the first item, then a refusal by the second.
  ASSERT_TRUE(first.Acquire(kNode));
  tmp.Write("outb2/01180005.bsy", "busy");
  EXPECT_FALSE(Semaphores_Acquire(kNode, definition));
  EXPECT_TRUE(fs::exists(tmp.Path("outb/01180005.bsy")));  // the outer hold stays
  first.Release(kNode);
  EXPECT_FALSE(fs::exists(tmp.Path("outb/01180005.bsy")));

  fs::remove(tmp.Path("outb2/01180005.bsy"));
  EXPECT_TRUE(Semaphores_Acquire(kNode, definition));
  EXPECT_TRUE(fs::exists(tmp.Path("outb2/01180005.bsy")));
  Semaphores_Release(kNode, definition);
  EXPECT_FALSE(fs::exists(tmp.Path("outb/01180005.bsy")));
  EXPECT_FALSE(fs::exists(tmp.Path("outb2/01180005.bsy")));
  first.next = nullptr;
}

// Without semaphore data a mailer's busy or call flag of the node keeps the
// run off it; a flag this run made itself, another node's, or one in a zone
// or point directory that is not the node's does not.
TEST_F(SemaphoreTest, WithoutDataAMailersFlagOfTheNodeRefusesIt) {
  const std::string root = tmp.Path("outb");
  const NetAddress point{2, 280, 5, 3};
  struct {
    const char* flag;
    NetAddress address;
    bool granted;
  } cases[] = {
      {nullptr, kNode, true},
      {"outb/01180005.bsy", kNode, false},
      {"outb/01180005.CSY", kNode, false},
      {"outb/01180006.bsy", kNode, true},
      {"outb.003/01180005.bsy", kNode, true},
      {"outb/01180005.pnt/00000003.bsy", point, false},
      {"outb/01180005.bsy", point, true},
  };
  for (const auto& c : cases) {
    if (c.flag != nullptr) {
      fs::create_directories(fs::path(tmp.Path(c.flag)).parent_path());
      tmp.Write(c.flag, "4242\n");
    }
    EXPECT_EQ(Node_Lock_Acquire(c.address, static_cast<DataDefinition*>(nullptr), root, 2), c.granted)
        << (c.flag != nullptr ? c.flag : "no flag");
    if (c.flag != nullptr) fs::remove(tmp.Path(c.flag));
  }

  // The flag of a BINKSEMAPHOR item of this run (another area's lock).
  BinkSemaphorItem item;
  ASSERT_TRUE(Init(item, &BinkSemaphorItem::BinkSemaphor_Item_Init, tmp.Path("sem") + " " + root));
  ASSERT_TRUE(item.Acquire(kNode));
  EXPECT_TRUE(Node_Lock_Acquire(kNode, static_cast<DataDefinition*>(nullptr), root, 2));
  item.Release(kNode);
  tmp.Write("outb/01180005.bsy", "4242\n");
  EXPECT_FALSE(Node_Lock_Acquire(kNode, static_cast<DataDefinition*>(nullptr), root, 2));

  // With data, the data alone decides (as the mailer is told through it).
  fs::create_directory(tmp.Path("outb_other"));
  BinkSemaphorItem elsewhere;
  ASSERT_TRUE(Init(elsewhere, &BinkSemaphorItem::BinkSemaphor_Item_Init,
                   tmp.Path("sem") + " " + tmp.Path("outb_other")));
  TestDefinition other(&elsewhere);
  EXPECT_TRUE(Node_Lock_Acquire(kNode, static_cast<DataDefinition*>(&other), root, 2));
  Semaphores_Release(kNode, static_cast<DataDefinition*>(&other));
  item.Done();
  elsewhere.Done();
}

}  // namespace
}  // namespace zelnor

namespace zelnor {
namespace {

class SemaphoreKindTest : public test::DataFixture {};

// The semaphore kinds are built by this folder's kind rows; from a
// message's text they are refused, as flags on disk are the operator's.
TEST_F(SemaphoreKindTest, BuiltFromTheConfigurationOnly) {
  TempDirForTest tmp;
  LogCapture log;
  for (const char* kind : {"BINKSEMAPHOR", "FDSEMAPHOR"}) {
    const std::string line =
        std::string(kind) + " " + tmp.Dir() + (kind[0] == 'B' ? " " + tmp.Dir() : " 1 2");
    auto configured = Line(line);
    ASSERT_TRUE(configured) << kind;
    EXPECT_NE(dynamic_cast<SemaphoreItem*>(configured->First_Item()), nullptr) << kind;
    configured->Done();
    EXPECT_EQ(Line(line, true), nullptr) << kind;
    EXPECT_EQ(log.Count(std::string("Data kind not allowed at run time : ") + kind), 1);
  }
  EXPECT_FALSE(ErrorFlag);
  // A task word of many digits is an error, never a number that overflows.
  testing::internal::CaptureStdout();
  EXPECT_EQ(Line("FDSEMAPHOR " + tmp.Dir() + " 99999999999999999999"), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("99999999999999999999"), std::string::npos);
  ErrorFlag = false;
}

}  // namespace
}  // namespace zelnor

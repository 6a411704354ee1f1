// A failure walked over every system call of storing a message in a netmail
// folder: whichever call fails, the message is there once and whole or (when
// the store reports a failure) not at all, the other messages are untouched
// and no temporary file is left.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "base/file_access.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "core/message.h"
#include "messages/fido_area.h"
#include "messages/msg_header.h"
#include "platform/clock.h"
#include "platform/fault_seam.h"
#include "platform/temp_dir_for_test.h"
#include "tests/support/log_capture.h"

namespace zelnor {
namespace {

const char* Point_Name(FaultPoint p) {
  static const char* const names[kFaultPointCount] = {"read",   "write",  "truncate", "close", "open",
                                                      "rename", "delete", "list",     "lock",  "seek"};
  return names[static_cast<int>(p)];
}

std::string Msg_File(const std::string& from, const std::string& text) {
  MsgHeader h;
  h.from_name = from;
  h.to_name = "Sysop";
  uint8_t b[kMsgHeaderSize];
  Msg_Header_Encode(h, b);
  return std::string(reinterpret_cast<char*>(b), kMsgHeaderSize) + text + std::string(1, '\0');
}

using Folder = std::map<std::string, std::string>;  // name -> content

class FidoFaultWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_main = MainAddress;
    MainAddress = NetAddress{2, 240, 100, 0};
    saved_limit = LockRetryLimit;
    saved_ticks = LockWaitTicks;
    LockRetryLimit = 2;
    LockWaitTicks = 1;
    before = {{"1.msg", Msg_File("Anna", "One\r")}, {"2.msg", Msg_File("Bert", "Two\r")}};
  }
  void TearDown() override {
    Fault_Disarm_All();
    Clock_Release_For_Test();
    LockRetryLimit = saved_limit;
    LockWaitTicks = saved_ticks;
    MainAddress = saved_main;
  }

  // A fresh folder holding `before`, and a fresh area on it; the clock set
  // back, so every run writes the same bytes.
  void Fresh() {
    std::filesystem::remove_all(dir.Path("net"));
    dir.MakeDir("net");
    for (const auto& [name, content] : before) dir.Write("net/" + name, content);
    if (read_only_2) chmod(dir.Path("net/2.msg").c_str(), 0444);
    area = std::make_unique<FidoArea>();
    area->Init(kStmtFIDOAREA, nullptr);
    area->Set_Name("NETMAIL");
    area->directory = dir.Path("net/");
    Clock_Fix_For_Test(1700000000);
  }
  Folder Contents() {
    Folder f;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path("net")))
      f[e.path().filename().string()] = dir.Read("net/" + e.path().filename().string());
    return f;
  }

  // Runs `store` with the 1st, 2nd, ... call failing until a run no longer
  // reaches the fault; `store` arms it (Fault_Arm_Any(nth, err)) where the
  // walked part begins. `check` looks at the folder after each run.
  void Walk(int err, const std::function<bool(uint32_t nth, int err)>& store,
            const std::function<void(bool stored, const Folder&)>& check) {
    int calls = 0;
    for (uint32_t nth = 1; nth < 1000; ++nth) {
      Fresh();
      LogCapture log;
      ErrorFlag = false;
      const bool stored = store(nth, err);
      FaultPoint where = FaultPoint::kRead;
      const bool fired = Fault_Any_Fired(&where);
      Fault_Disarm_All();
      if (area) area->Done();
      SCOPED_TRACE("call " + std::to_string(nth) +
                   (fired ? std::string(" (") + Point_Name(where) + ")" : ""));
      if (fired && !stored) {
        EXPECT_TRUE(ErrorFlag) << "a failed store reports its failure";
      }
      check(stored, Contents());
      if (!fired) {
        EXPECT_TRUE(stored);
        calls = static_cast<int>(nth) - 1;
        break;
      }
    }
    EXPECT_GT(calls, 5);  // the walk went over the calls of a store
  }

  TempDirForTest dir;
  std::unique_ptr<FidoArea> area;
  Folder before;
  bool read_only_2 = false;  // 2.msg is read-only (its message has LOK)
  NetAddress saved_main;
  uint16_t saved_limit = 0, saved_ticks = 0;
};

void Fill(Message& m) {
  m.from_name = New_Str("Joe");
  m.to_name = New_Str("Sysop");
  m.subject = New_Str("Test");
  m.from_address = NetAddress{2, 240, 5, 0};
  m.to_address = NetAddress{2, 240, 100, 0};
  Message_Append_Textline(m, "Hello\r");
}

TEST_F(FidoFaultWalk, StoringANewMessage) {
  Fresh();
  Message reference;
  Fill(reference);
  ASSERT_TRUE(area->Add_Message(reference));
  area->Done();
  const std::string whole = Contents()["3.msg"];
  ASSERT_GT(whole.size(), kMsgHeaderSize);

  for (int err : {EIO, EACCES}) {
    SCOPED_TRACE(err);
    Walk(
        err,
        [&](uint32_t nth, int err) {
          Message m;
          Fill(m);
          Fault_Arm_Any(nth, err);
          return area->Add_Message(m);
        },
        [&](bool stored, const Folder& after) {
          int copies = 0;
          for (const auto& [name, content] : after) {
            if (name.find("ZLNRTMP") != std::string::npos) {
              ADD_FAILURE() << "temporary file left: " << name;
              continue;
            }
            if (before.count(name) != 0) {
              EXPECT_EQ(content, before.at(name)) << name;
              continue;
            }
            EXPECT_GT(Fido_Name_Number(name), 0) << name;
            EXPECT_EQ(content, whole) << name << " is not the whole message";
            ++copies;
          }
          for (const auto& [name, content] : before) EXPECT_EQ(after.count(name), 1u) << name << " lost";
          EXPECT_EQ(copies, stored ? 1 : copies);
          EXPECT_LE(copies, 1);
        });
  }
}

bool Is_Read_Only(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

class FidoFaultWalkRewrite : public FidoFaultWalk, public ::testing::WithParamInterface<bool> {};

TEST_P(FidoFaultWalkRewrite, RewritingAMessage) {
  read_only_2 = GetParam();
  // Reads message 2 and writes it back changed; the fault is armed (when
  // nth is not 0) after the reading, which is not under the walk.
  auto rewrite = [&](uint32_t nth, int err) {
    area->Find_Free_Number();
    area->Set_Current_Number(2);
    Message m;
    if (!area->Read_Message(m, true)) return false;
    Message_Set_From_Name(m, "Changed");
    if (nth != 0) Fault_Arm_Any(nth, err);
    return area->Rewrite_Message(m);
  };
  Fresh();
  ASSERT_TRUE(rewrite(0, 0));
  area->Done();
  const std::string whole = Contents()["2.msg"];
  ASSERT_NE(whole, before["2.msg"]);

  for (int err : {EIO, EACCES}) {
    SCOPED_TRACE(err);
    Walk(err, rewrite, [&](bool stored, const Folder& after) {
      EXPECT_EQ(after.size(), 2u);
      for (const auto& [name, content] : after)
        EXPECT_EQ(name.find("ZLNRTMP"), std::string::npos) << "temporary file left: " << name;
      EXPECT_EQ(after.count("1.msg"), 1u);
      ASSERT_EQ(after.count("2.msg"), 1u);
      EXPECT_EQ(after.at("1.msg"), before.at("1.msg"));
      const std::string& now = after.at("2.msg");
      if (stored)
        EXPECT_EQ(now, whole);
      else
        EXPECT_TRUE(now == whole || now == before.at("2.msg"))
            << "2.msg is neither the old nor the new message";
      // A locked message stays protected, rewritten or not; only a
      // protection that could not be set again after the rename is lost,
      // and that is reported.
      if (!ErrorFlag) {
        EXPECT_EQ(Is_Read_Only(dir.Path("net/2.msg")), read_only_2);
      }
      if (!read_only_2) {
        EXPECT_FALSE(Is_Read_Only(dir.Path("net/2.msg")));
      }
    });
  }
}

INSTANTIATE_TEST_SUITE_P(PlainAndLocked, FidoFaultWalkRewrite, ::testing::Bool());

}  // namespace
}  // namespace zelnor

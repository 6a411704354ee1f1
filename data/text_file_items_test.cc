#include "data/text_file_items.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/globals.h"
#include "core/message.h"
#include "core/message_key.h"
#include "data/data_test_support.h"
#include "platform/temp_dir_for_test.h"
#include "tests/support/log_capture.h"

namespace zelnor {
namespace {

namespace fs = std::filesystem;

class TextFileItems : public test::DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    Message_Init(message_);
    message_.FromName = New_Str("Anna Berg");
    message_.ToName = New_Str(to_name_);
    message_.Subject = New_Str("Hello there");
    message_.FromAddress = {2, 240, 5, 0};
    Message_Key_Init_From(key_, message_);
  }
  void TearDown() override {
    Message_Clear(message_);
    DataFixture::TearDown();
  }
  bool Matches(const std::string& line, uint8_t mode = 0) {
    auto data = Line(line);
    EXPECT_TRUE(data) << line;
    if (!data) return false;
    bool found = data->Find_Item(mode, key_) != nullptr;
    data->Done();
    return found;
  }

  std::string to_name_ = "Sysop";
  Message message_;
  MessageKey key_;
  TempDirForTest tmp_;
  LogCapture log_;
};

TEST_F(TextFileItems, ConditionsCompareNumbers) {
  struct {
    const char* expression;
    bool expected;
  } cases[] = {{"5 < 10", true},  {"5 <> 5", false}, {"5 => 5", true}, {"abc = abc", false},
               {"10 >= 3", true}, {"-4 < -3", true}, {"5 <", false},   {"99999999999 > 1", false}};
  for (const auto& c : cases)
    EXPECT_EQ(Matches(std::string("CONDITION ") + c.expression), c.expected) << c.expression;
}

TEST_F(TextFileItems, FilesAndFileAges) {
  tmp_.Write("old.txt", "x");
  tmp_.Write("new.txt", "x");
  fs::last_write_time(tmp_.Path("old.txt"), fs::file_time_type::clock::now() - std::chrono::hours(72));
  fs::last_write_time(tmp_.Path("new.txt"), fs::file_time_type::clock::now() - std::chrono::hours(1));
  EXPECT_TRUE(Matches("FILES " + tmp_.Path("old.*")));
  EXPECT_FALSE(Matches("FILES " + tmp_.Path("missing.*")));
  EXPECT_FALSE(Matches("FILES " + tmp_.Dir()));  // only a directory
  // The newest file decides.
  EXPECT_FALSE(Matches("FILEAGE 2 30 " + tmp_.Path("old.txt") + " " + tmp_.Path("new.txt")));
  EXPECT_TRUE(Matches("FILEAGE 2 30 " + tmp_.Path("old.txt")));
  EXPECT_FALSE(Matches("FILEAGE 0 " + tmp_.Path("none.txt")));
}

TEST_F(TextFileItems, MessageValuesNeverNameAnotherDirectory) {
  Message_Clear(message_);
  Message_Init(message_);
  message_.ToName = New_Str("../x");
  Message_Key_Init_From(key_, message_);
  tmp_.Write("x", "");
  EXPECT_FALSE(Matches("FILES " + tmp_.Dir() + "sub/%TONAME%"));
  EXPECT_EQ(log_.Count("   Refused FILES : "), 1);
  EXPECT_FALSE(Matches("FILEAGE 0 " + tmp_.Dir() + "%TONAME%"));
  EXPECT_EQ(log_.Count("   Refused FILEAGE : "), 1);
}

TEST_F(TextFileItems, SubjectAddressTestsAddressAndSubject) {
  key_.key_text = &message_.Subject;
  EXPECT_TRUE(Matches("SUBJECTADDRESS 2:240/* Hello*"));
  EXPECT_FALSE(Matches("SUBJECTADDRESS 2:240/* Bye*"));
  EXPECT_TRUE(Matches("SUBJECTADDRESS 2:240/* Bye*", 1));  // `~`: the address only
  EXPECT_FALSE(Matches("SUBJECTADDRESS 1:*/* Hello*"));
}

TEST_F(TextFileItems, AddressPackerNeedsAPackerDefinedBefore) {
  testing::internal::CaptureStdout();
  EXPECT_FALSE(Line("ADDRESSPACKER 2:240/* ZIP"));
  std::string screen = testing::internal::GetCapturedStdout();
  EXPECT_NE(screen.find("Data Not Defined : ZIP"), std::string::npos) << screen;
  ErrorFlag = false;
}

}  // namespace
}  // namespace zelnor

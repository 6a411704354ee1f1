/*
 * Feeds whole configuration lines through the reader and asks the resulting data, by Find_Item,
 * whether it fits a key built from one prepared message. The fixture makes message and key anew
 * before each test, and a test that replaces the message must build the key again. Expected
 * refusals and read errors are checked by their log or screen text too, since a plain false does
 * not tell the reason.
 */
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
    Message_Init(message);
    message.from_name = New_Str("Anna Berg");
    message.to_name = New_Str(to_name);
    message.subject = New_Str("Hello there");
    message.from_address = {2, 240, 5, 0};
    Message_Key_Init_From(key, message);
  }
  void TearDown() override {
    Message_Clear(message);
    DataFixture::TearDown();
  }
  bool Matches(const std::string& line, uint8_t mode = 0) {
    auto data = Line(line);
    EXPECT_TRUE(data) << line;
    if (!data) return false;
    bool found = data->Find_Item(mode, key) != nullptr;
    data->Done();
    return found;
  }

  std::string to_name = "Sysop";
  Message message;
  MessageKey key;
  TempDirForTest tmp;
  LogCapture log;
};

// Numbers are compared, not texts: "abc = abc" would hold as text yet is expected false, and "5 <
// 10" would fail as text. 99999999999 lies past the 32-bit range and must not match.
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
  tmp.Write("old.txt", "x");
  tmp.Write("new.txt", "x");
  fs::last_write_time(tmp.Path("old.txt"), fs::file_time_type::clock::now() - std::chrono::hours(72));
  fs::last_write_time(tmp.Path("new.txt"), fs::file_time_type::clock::now() - std::chrono::hours(1));
  EXPECT_TRUE(Matches("FILES " + tmp.Path("old.*")));
  EXPECT_FALSE(Matches("FILES " + tmp.Path("missing.*")));
  EXPECT_FALSE(Matches("FILES " + tmp.Dir()));  // only a directory
  // The newest file decides.
  EXPECT_FALSE(Matches("FILEAGE 2 30 " + tmp.Path("old.txt") + " " + tmp.Path("new.txt")));
  EXPECT_TRUE(Matches("FILEAGE 2 30 " + tmp.Path("old.txt")));
  // A limit of 0 rules out age as the reason, so the false comes from there being no file.
  EXPECT_FALSE(Matches("FILEAGE 0 " + tmp.Path("none.txt")));
}

TEST_F(TextFileItems, MessageValuesNeverNameAnotherDirectory) {
  Message_Clear(message);
  Message_Init(message);
  message.to_name = New_Str("../x");
  Message_Key_Init_From(key, message);
  tmp.Write("x", "");
  // False alone could also mean that no such file exists; the log count in the next line proves
  // the refusal.
  EXPECT_FALSE(Matches("FILES " + tmp.Dir() + "sub/%TONAME%"));
  EXPECT_EQ(log.Count("   Refused FILES : "), 1);
  EXPECT_FALSE(Matches("FILEAGE 0 " + tmp.Dir() + "%TONAME%"));
  EXPECT_EQ(log.Count("   Refused FILEAGE : "), 1);
}

TEST_F(TextFileItems, SubjectAddressTestsAddressAndSubject) {
  key.key_text = &message.subject;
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
  // The flag is global, so it is put back for the tests that follow.
  ErrorFlag = false;
}

}  // namespace
}  // namespace zelnor

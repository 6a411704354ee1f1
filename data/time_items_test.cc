/*
 * Sets a fixed clock, reads configuration lines of the clock, age, length and event kinds, and
 * checks what they match. The fixture starts at noon on Saturday 19 December 2026 and sends stamp
 * files to a temporary directory, so results depend neither on the real time nor on earlier
 * stamps. Tests that go on to another moment call Clock again, which also lets one test play
 * several runs on several days.
 */
#include "data/time_items.h"

#include <gtest/gtest.h>

#include <string>

#include "base/date_time.h"
#include "base/file_info.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "core/message.h"
#include "core/message_key.h"
#include "data/checked_subjects.h"
#include "data/checked_subjects_for_test.h"
#include "data/data_test_support.h"
#include "platform/temp_dir_for_test.h"
#include "tests/support/log_capture.h"

namespace zelnor {
namespace {

ClockReading At(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute) {
  ClockReading r;
  r.year = year;
  r.month = month;
  r.day = day;
  r.hour = hour;
  r.minute = minute;
  return r;
}

class TimeItems : public test::DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    saved_stamps = TimestampPath;
    TimestampPath = dir.Dir();
    Clock(At(2026, 12, 19, 12, 0));  // a Saturday
  }
  void TearDown() override {
    // The installed clock function holds a pointer to this fixture, so it is taken out before the
    // fixture ends.
    Set_Clock_For_Test({});
    TimestampPath = saved_stamps;
    TimeZoneOffset = 0;
    ErrorFlag = false;
    DataFixture::TearDown();
  }
  void Clock(ClockReading r) {
    now = r;
    Set_Clock_For_Test([this] { return now; });
  }
  bool Matches(const std::string& line, MessageKey& key, uint8_t mode = 0) {
    auto data = Line(line);
    EXPECT_TRUE(data) << line;
    if (!data) return false;
    bool found = data->Find_Item(mode, key) != nullptr;
    data->Done();
    return found;
  }
  bool Clock_Match(const std::string& line) {
    MessageKey key;
    return Matches(line, key);
  }

  TempDirForTest dir;
  PString saved_stamps;
  ClockReading now;
};

TEST_F(TimeItems, LineForms) {
  struct {
    const char* line;
    bool read;
  } cases[] = {
      {"LENGTHADDRESS 100000", true},
      {"LENGTHADDRESS 100000 2:240/*", true},
      {"LENGTHADDRESS 100000 nonsense", false},
      {"LENGTHADDRESS", false},
      {"MESSAGELENGTH 100", true},
      {"MESSAGEAGE 2", true},
      {"MESSAGEAGE 0 90", true},
      {"MESSAGEAGE 2 0 2:240/*", true},
      {"MESSAGEAGE 2 2:240/*", false},  // the 2 is read as minutes
      {"MESSAGEAGE 2 x", false},
      {"PROCESSAGE 1 30 2:*/*", true},
      {"TIMESLOT 22:00 8:00", true},
      {"TIMESLOT 22:00", false},
      {"DAYOFWEEK Sat sun", true},
      {"DAYOFWEEK", true},  // empty: never matches
      {"DAYOFWEEK Sat Funday", false},
      {"DATE *.12.* Sat", true},
      {"DATE", false},
      {"DATE *.12.* Later", false},
      {"DATEADDRESS *.*.* Mon remind 2:240/5 Joe", true},
      {"DATEADDRESS *.*.* remind 2:240/5", false},
      {"EVENT 06:00 NEWS", true},
      {"EVENT 06:00", false},
  };
  for (const auto& c : cases) {
    auto data = Line(c.line);
    // A line counts as read when it gave data and that data holds an item; data alone is not
    // enough.
    EXPECT_EQ(data != nullptr && data->First_Item() != nullptr, c.read) << c.line;
    if (data) data->Done();
  }
}

// LENGTHADDRESS needs FILE and more than the limit; MESSAGELENGTH at least
// the limit.
TEST_F(TimeItems, Limits) {
  dir.Write("a.zip", std::string(60000, 'a'));
  dir.Write("b.zip", std::string(40000, 'b'));
  Message message;
  message.made_here = true;
  message.to_address = NetAddress{2, 240, 5, 0};
  // Both names stand in the subject, 60000 and 40000 bytes, so the total is exactly 100000: more
  // than 99999, but not more than a limit of 100000.
  Message_Set_Subject(message, dir.Path("a.zip") + " " + dir.Path("b.zip"));
  message.attributes.add(kAttrFILE);
  MessageKey key;
  Message_Key_Init_To(key, message);
  EXPECT_TRUE(Matches("LENGTHADDRESS 99999", key));
  EXPECT_FALSE(Matches("LENGTHADDRESS 100000", key));
  EXPECT_FALSE(Matches("LENGTHADDRESS 99999 1:*/*", key));
  EXPECT_TRUE(Matches("LENGTHADDRESS 200000 2:*/*", key, 1));  // `~`: the address alone

  // Mail from elsewhere: its files count once CHECKPATH checked them in
  // this run; a CHECKEDPATH attribute (CHANGEATTR sets it) is no such mark.
  message.made_here = false;
  EXPECT_FALSE(Matches("LENGTHADDRESS 99999", key));
  message.attributes.add(kAttrCHECKEDPATH);
  EXPECT_FALSE(Matches("LENGTHADDRESS 99999", key));
  // The record made here, not the attribute, lets the same line match; it is dropped again below
  // so that it does not reach other tests.
  Note_Checked_Subject(message, {dir.Path("")});
  EXPECT_TRUE(Matches("LENGTHADDRESS 99999", key));
  Forget_Checked_Subjects();

  message.attributes.remove(kAttrFILE);
  EXPECT_FALSE(Matches("LENGTHADDRESS 0", key));

  Message text;
  // 99 letters and the carriage return make a length of 100, which reaches a limit of 100 but not
  // 101.
  Message_Append_Textline(text, std::string(99, 'x') + "\r");
  MessageKey text_key;
  Message_Key_Init_To(text_key, text);
  EXPECT_TRUE(Matches("MESSAGELENGTH 100", text_key));
  EXPECT_FALSE(Matches("MESSAGELENGTH 101", text_key));
}

TEST_F(TimeItems, Ages) {
  Message message;
  message.from_address = NetAddress{2, 240, 5, 0};
  message.to_address = NetAddress{2, 240, 100, 0};
  message.date_text = New_Str("17 Dec 26  12:00:00");  // 48 hours ago
  MessageKey key;
  // The key carries the recipient's address 2:240/100, so the address patterns below are held
  // against that, not the sender's.
  Message_Key_Init_To(key, message);
  EXPECT_TRUE(Matches("MESSAGEAGE 2", key));
  // 2 days and 1 minute are 172860 seconds, one minute more than the message's 172800.
  EXPECT_FALSE(Matches("MESSAGEAGE 2 1", key));
  EXPECT_TRUE(Matches("MESSAGEAGE 0 90 2:240/*", key));
  EXPECT_FALSE(Matches("MESSAGEAGE 0 90 1:*/*", key));
  EXPECT_FALSE(Matches("MESSAGEAGE 99999999", key));  // past the 32-bit range: never

  MessageKey no_address;
  no_address.key_message = &message;
  // Age 0 would be reached by this message; the key without an address is what fails.
  EXPECT_FALSE(Matches("MESSAGEAGE 0", no_address));

  // PROCESSAGE: this system's last Via stamp; none never matches.
  EXPECT_FALSE(Matches("PROCESSAGE 0", key));
}

TEST_F(TimeItems, ClockKinds) {
  struct {
    uint16_t hour, minute;
    bool in_slot;
  } slots[] = {{22, 0, true}, {23, 59, true}, {0, 0, true}, {5, 59, true}, {6, 0, false}, {21, 59, false}};
  // The loop checks both borders: 22:00 is minute 0 of the slot and 05:59 minute 479 of 480, while
  // 21:59 is minute 1439. A length of 0 holds no minute and 1440 holds all of them.
  for (const auto& s : slots) {
    Clock(At(2026, 12, 19, s.hour, s.minute));
    EXPECT_EQ(Clock_Match("TIMESLOT 22:00 8:00"), s.in_slot) << s.hour << ":" << s.minute;
    EXPECT_FALSE(Clock_Match("TIMESLOT 22:00 0"));
    EXPECT_TRUE(Clock_Match("TIMESLOT 22:00 1440"));
  }
  Clock(At(2026, 12, 19, 12, 0));  // Saturday
  EXPECT_TRUE(Clock_Match("DAYOFWEEK Mon Sat"));
  EXPECT_FALSE(Clock_Match("DAYOFWEEK Sun"));
  EXPECT_FALSE(Clock_Match("DAYOFWEEK"));
  EXPECT_TRUE(Clock_Match("DATE *.12.* Sat"));
  EXPECT_TRUE(Clock_Match("DATE 19.12.2026"));
  EXPECT_FALSE(Clock_Match("DATE *.11.* Sat"));
  EXPECT_FALSE(Clock_Match("DATE #.12.*"));
  Clock(At(2026, 12, 20, 12, 0));  // Sunday
  // The line that matched on Saturday fails a day later because of its weekday, as the month still
  // fits.
  EXPECT_FALSE(Clock_Match("DATE *.12.* Sat"));
}

TEST_F(TimeItems, DateAddress) {
  LogCapture log;
  dir.Write("REMIND.TPL", "x");
  TemplatePath = dir.Dir();
  auto data = Line("DATEADDRESS *.12.* remind 2:240/5 Joe*");
  ASSERT_TRUE(data);
  DataItem* item = data->First_Item();
  EXPECT_EQ(item->Get_Second_Name()->view(), dir.Dir() + "REMIND.TPL");
  HeapString joe = New_Str("Joe User");
  NetAddress a{2, 240, 5, 0};
  MessageKey key;
  // The key holds pointers, so the address and name must live until the last Find_Item.
  key.key_address = &a;
  key.key_name = &joe;
  EXPECT_NE(data->Find_Item(0, key), nullptr);
  data->Done();
  EXPECT_EQ(log.Count("Warning - No Template"), 0);
  data = Line("DATEADDRESS *.12.* other.x 2:240/5 Joe");
  ASSERT_TRUE(data);
  data->Done();
  EXPECT_EQ(log.Count("Warning - No Template Definition found : " + dir.Dir() + "OTHER.X"), 1);
  // TearDown of this fixture puts TimestampPath back but not TemplatePath, so the test empties it
  // itself.
  TemplatePath = "";
  EXPECT_FALSE(ErrorFlag);
}

// EVENT: due once a day after its time; the stamp is taken by the first
// Match, not by reading the line.
TEST_F(TimeItems, EventOncePerDay) {
  Clock(At(2026, 12, 19, 5, 59));
  EXPECT_FALSE(Clock_Match("EVENT 06:00 NEWS"));
  EXPECT_FALSE(dir.Exists("NEWS.TIM"));

  Clock(At(2026, 12, 19, 6, 1));
  auto unasked = Line("EVENT 06:00 NEWS");
  ASSERT_TRUE(unasked);
  unasked->Done();
  EXPECT_FALSE(dir.Exists("NEWS.TIM"));  // read but never asked: still due

  auto data = Line("EVENT 06:00 NEWS");
  ASSERT_TRUE(data);
  MessageKey key;
  EXPECT_NE(data->Find_Item(0, key), nullptr);
  EXPECT_TRUE(dir.Exists("NEWS.TIM"));
  // The stamp is now today's, yet the same data object goes on matching, as it remembers having
  // taken the event.
  EXPECT_NE(data->Find_Item(0, key), nullptr);  // the rest of the run
  data->Done();
  // A fresh reading of the line sees the stamp of 06:01, which is not older than 06:00.
  EXPECT_FALSE(Clock_Match("EVENT 06:00 NEWS"));  // a later run that day

  // Another run took the stamp between reading and asking.
  Clock(At(2026, 12, 20, 7, 0));
  data = Line("EVENT 06:00 NEWS");
  ASSERT_TRUE(data);
  // Stands in for the other run: the stamp no longer equals the one kept at reading, so Match
  // gives up the event.
  File_Touch(dir.Path("NEWS.TIM"));
  EXPECT_EQ(data->Find_Item(0, key), nullptr);
  data->Done();

  // A stamp of a later month but an earlier day counts as old.
  Clock(At(2026, 11, 30, 7, 0));
  File_Touch(dir.Path("NEWS.TIM"));
  // Day 30 is not below day 1, but month 11 is below 12, and one smaller part is enough to make
  // the stamp old.
  Clock(At(2026, 12, 1, 7, 0));
  EXPECT_TRUE(Clock_Match("EVENT 06:00 NEWS"));
}

TEST_F(TimeItems, EventNameErrors) {
  LogCapture log;
  EXPECT_EQ(Line("EVENT 06:00 NEWS.X"), nullptr);
  EXPECT_TRUE(ErrorFlag);
  EXPECT_EQ(log.Count("Invalid filename : NEWS.X"), 1);
  ErrorFlag = false;
  EXPECT_EQ(Line("EVENT 06:00 SUB/NEWS"), nullptr);
  EXPECT_EQ(log.Count("Invalid filename : SUB/NEWS"), 1);
}

}  // namespace
}  // namespace zelnor

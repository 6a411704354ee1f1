/*
 * Reads the lines of the length, age, clock and event kinds and answers whether a key fits them.
 * The _Init methods take words from the shared CurrentReader in line order, so their calls cannot
 * be swapped; where an optional part is not read, at_end tells a finished line from a wrong word.
 * The Match methods then test the stored limits against the key, its message or a fresh clock
 * reading. An event is the exception with state: reading the line decides whether it is due, and
 * the first Match that still finds it due takes the stamp file.
 */
#include "data/time_items.h"

#include <cstdint>
#include <limits>

#include "base/address.h"
#include "base/date_text.h"
#include "base/date_time.h"
#include "base/error_codes.h"
#include "base/file_access.h"
#include "base/file_info.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "base/log.h"
#include "base/path_join.h"
#include "base/strings.h"
#include "base/wildcard.h"
#include "core/config_reader.h"
#include "core/message.h"
#include "data/address_list_match.h"
#include "data/checked_subjects.h"

namespace zelnor {

namespace {

constexpr uint16_t kEventNameMax = 8;
constexpr uint16_t kTemplateNameMax = 254;
constexpr uint16_t kMinutesPerDay = 1440;

DateTimeRec Now() {
  DateTimeRec now;
  DateTime_Now(now);
  return now;
}

int32_t Unix_Of(const DateTimeRec& t) {
  return Date_To_Unix(t.second, t.minute, t.hour, t.day, t.month, t.year);
}

// Seconds from `then` to `now`, both as Date_To_Unix gives them (modulo
// 2^32).
int32_t Seconds_Between(int32_t then, int32_t now) {
  // Unsigned subtraction may wrap without undefined behaviour: from 2147483647 to -2147483648 it
  // gives 1.
  return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(then));
}

// Weekday names up to the line end; false when another word stands there.
bool Read_Weekdays(uint32_t& weekdays) {
  // Bits gather as day numbers come: "Sat sun" sets bits 6 and 0, giving 65.
  weekdays = 0;
  uint32_t day = 0;
  bool at_end = false;
  while (CurrentReader->GetDayOfWeek(day, at_end)) weekdays |= 1u << day;
  return at_end;
}

// Weekday names up to the first other word, which stays on the line.
void Read_Weekdays_Before_Word(uint32_t& weekdays) {
  weekdays = 0;
  uint32_t day = 0;
  bool at_end = false;
  while (CurrentReader->GetDayOfWeek(day, at_end)) weekdays |= 1u << day;
}

// The stamp is older than today at `time`, compared part by part.
bool Stamp_Is_Old(uint32_t stamp, const DateTimeRec& now, uint16_t time) {
  DateTimeRec then;
  DateTime_Unpack(stamp, then);
  // A stamp of the current day is old when it lies before the event's time: 05:30 against 06:00 is
  // 330 < 360, while 06:01 gives 361 and is not.
  return then.year < now.year || then.month < now.month || then.day < now.day ||
         then.hour * 60u + then.minute < time;
}

}  // namespace

uint16_t Today_Weekday() {
  // 1 January 1980 was a Tuesday.
  return static_cast<uint16_t>((Days_Since_1980(Now()) + 2) % 7);
}

// --- LENGTHADDRESS, MESSAGELENGTH ---

bool LengthAddressItem::LengthAddress_Item_Init() {
  bool at_end = false;
  if (!CurrentReader->GetLongNumber(limit, at_end)) return false;
  if (CurrentReader->GetAddress(address, at_end)) return true;
  // No address was read: fine at the line end, where the all-any default stays, an error when
  // another word stands there.
  return at_end;
}

bool LengthAddressItem::Address_Test(DataItem& key) const {
  const NetAddress* a = key.Get_Address();
  return a == nullptr || Address_List_Match(*a, address, 0);
}

// The FILE attribute is required in both modes, but a nonzero mode stops after the address and
// asks neither the message nor file sizes.
bool LengthAddressItem::Match(uint8_t mode, DataItem& key) {
  const AttributeSet* attributes = key.Get_Attributes();
  if (attributes == nullptr || !attributes->has(kAttrFILE)) return false;
  bool ok = Address_Test(key);
  if (mode != 0 || !ok) return ok;
  const HeapString* text = key.Get_Text();
  if (text == nullptr || text->absent()) return false;
  // Mail from elsewhere names its files only once CHECKPATH has found
  // them in the configured directories in this run; a CHECKEDPATH
  // attribute set by other means is no such mark.
  const Message* message = key.Get_Message();
  if (message != nullptr && !message->made_here && Checked_Subject_Directories(*message) == nullptr)
    return false;
  // Strictly more: files of 60000 and 40000 bytes pass a limit of 99999 but not 100000.
  return Files_Size(text->view()) > limit;
}

bool MessageLengthItem::Match(uint8_t mode, DataItem& key) {
  bool ok = Address_Test(key);
  if (mode != 0 || !ok) return ok;
  const Message* message = key.Get_Message();
  if (message == nullptr) return false;
  return static_cast<int64_t>(Message_Text_Length(*message)) >= limit;
}

// --- MESSAGEAGE, PROCESSAGE ---

bool MessageAgeItem::MessageAge_Item_Init() {
  int32_t days = 0;
  int32_t minutes = 0;
  bool at_end = false;
  if (!CurrentReader->GetLongNumber(days, at_end)) return false;
  bool have_minutes = CurrentReader->GetLongNumber(minutes, at_end);
  // Worked out in 64 bits because 99999999 days are 8639999913600 seconds, far past 32 bits; the
  // limits below then cut that to 2147483647.
  int64_t seconds = static_cast<int64_t>(days) * 86400 + static_cast<int64_t>(minutes) * 60;
  // An age past the 32-bit range means "older than anything", never a
  // wrapped negative age that every message would reach.
  if (seconds > std::numeric_limits<int32_t>::max()) seconds = std::numeric_limits<int32_t>::max();
  if (seconds < std::numeric_limits<int32_t>::min()) seconds = std::numeric_limits<int32_t>::min();
  age = static_cast<int32_t>(seconds);
  // The address is looked for after minutes alone, so without minutes the line must end here.
  if (!have_minutes) return at_end;
  if (CurrentReader->GetAddress(address, at_end)) return true;
  return at_end;
}

Message* MessageAgeItem::Message_If_Address(uint8_t mode, DataItem& key) const {
  const NetAddress* a = key.Get_Address();
  if (a == nullptr || !Address_Match(address, *a, mode != 0)) return nullptr;
  return key.Get_Message();
}

bool MessageAgeItem::Match(uint8_t mode, DataItem& key) {
  Message* message = Message_If_Address(mode, key);
  if (message == nullptr) return false;
  const HeapString* date = Message_Get_Date(*message);
  if (date == nullptr || date->absent()) return false;
  DateTimeRec when;
  uint16_t pos = 1;
  if (!Parse_Msg_Date(date->view(), pos, when)) return false;
  // A date 48 hours back gives 172800 and reaches an age of 2 days exactly; a date slightly ahead
  // gives a negative difference and does not reach 0.
  return Seconds_Between(Unix_Of(when), Unix_Of(Now())) >= age;
}

bool ProcessAgeItem::Match(uint8_t mode, DataItem& key) {
  Message* message = Message_If_Address(mode, key);
  if (message == nullptr) return false;
  const HeapString* via = Message_Get_Last_Via(*message);
  if (via == nullptr || via->absent()) return false;
  DateTimeRec when;
  uint16_t pos = 1;
  if (!Parse_Date_Expr(via->view(), pos, when)) return false;
  // The Via stamp is written in UTC: it is taken without the zone offset
  // that Date_To_Unix adds.
  int32_t stamped =
      static_cast<int32_t>(static_cast<uint32_t>(Unix_Of(when)) - static_cast<uint32_t>(TimeZoneOffset));
  return Seconds_Between(stamped, Unix_Of(Now())) >= age;
}

// --- TIMESLOT, DAYOFWEEK, DATE ---

bool TimeslotItem::Timeslot_Item_Init() {
  return CurrentReader->GetTime(start) && CurrentReader->GetTime(length);
}

// Counts minutes since the slot's start, with a day added so that the difference stays positive
// past midnight. For 22:00 (1320) and 480 minutes, 05:59 gives 1440 + 359 - 1320 = 479 and
// matches; 06:00 gives 480 and does not.
bool TimeslotItem::Match(uint8_t, DataItem&) {
  DateTimeRec now = Now();
  uint16_t minutes = static_cast<uint16_t>(now.hour * 60u + now.minute);
  uint16_t into = static_cast<uint16_t>(kMinutesPerDay + minutes - start);
  return static_cast<uint16_t>(into % kMinutesPerDay) < length;
}

bool DayOfWeekItem::DayOfWeek_Item_Init() { return Read_Weekdays(weekdays); }

bool DayOfWeekItem::Match(uint8_t, DataItem&) { return (weekdays & (1u << Today_Weekday())) != 0; }

bool DateItem::Date_Item_Init() { return CurrentReader->GetDottedPattern(date) && Read_Weekdays(weekdays); }

bool DateItem::Today_Fits() const {
  // An empty weekday set puts no limit on the day here, while DAYOFWEEK never matches with one.
  if (weekdays != 0 && (weekdays & (1u << Today_Weekday())) == 0) return false;
  DateTimeRec now = Now();
  return (date.day == 0xFF || date.day == now.day) && (date.month == 0xFF || date.month == now.month) &&
         (date.year == 0xFFFF || date.year == now.year);
}

bool DateItem::Match(uint8_t, DataItem&) { return Today_Fits(); }

// --- DATEADDRESS ---

bool DateAddressItem::DateAddress_Item_Init() {
  if (!CurrentReader->GetDottedPattern(date)) return false;
  Read_Weekdays_Before_Word(weekdays);
  PString file;
  if (!Get_Whole_Word(file, kTemplateNameMax)) return false;
  // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole word is the
  // name. Cutting the directory off first keeps a dot in it from passing for an extension.
  std::string_view name_part = file.view().substr(file.view().find_last_of("/\\") + 1);
  if (name_part.find('.') == std::string_view::npos) file += ".TPL";
  if (file.view().find_first_of("/\\") == std::string_view::npos) {
    PString joined;
    if (!Path_Join_Reported({TemplatePath.view(), file.view()}, joined)) return false;
    file = joined;
  }
  template_file = New_Str(file.view());
  if (!File_Exists(file.view(), 0x27, 0)) Show_Error(kWarningNoTemplate, file.view());
  bool at_end = false;
  if (!CurrentReader->GetAddress(address, at_end)) return false;
  PString text;
  if (!CurrentReader->GetRestOfLine(text)) return false;
  name = New_Str(text.view());
  return true;
}

bool DateAddressItem::Match(uint8_t mode, DataItem& key) {
  if (!Today_Fits()) return false;
  if (mode != 0) return true;
  const NetAddress* a = key.Get_Address();
  if (a != nullptr && !Address_List_Match(*a, address, 0)) return false;
  const HeapString* key_name = key.Get_Name();
  if (key_name == nullptr || key_name->absent()) return true;
  return SharedWildcardMatcher.Match(name.view(), key_name->view());
}

// --- EVENT ---

bool EventItem::Event_Item_Init() {
  if (!CurrentReader->GetTime(time)) return false;
  PString word;
  if (!CurrentReader->GetWord(word, kEventNameMax)) return false;
  if (!Is_Bare_Name(word.view())) {
    Report_Error(kErrorInvalidFilename, word.view());
    return false;
  }
  if (!Path_Join_Reported({TimestampPath.view(), word.view(), ".TIM"}, stamp_path)) return false;
  DateTimeRec now = Now();
  due = false;
  // Before the event's time the stamp file is not even looked at: 05:59 is 359, below 360 for
  // 06:00.
  if (now.hour * 60u + now.minute >= time) {
    stamp_at_reading = File_Time(stamp_path.view());
    due = Stamp_Is_Old(stamp_at_reading, now, time);
  }
  return true;
}

bool EventItem::Match(uint8_t, DataItem&) {
  // After the first successful Match, taken keeps the answer true without touching the file again;
  // a due once false stays false.
  if (!due || taken) return due;
  // Another run took the event since this one read its line.
  due = File_Time(stamp_path.view()) == stamp_at_reading;
  if (!due) return false;
  File_Touch(stamp_path.view());
  // The stamp is read back because the touch may have failed: a file still old makes the event not
  // due.
  due = !Stamp_Is_Old(File_Time(stamp_path.view()), Now(), time);
  taken = due;
  return due;
}

}  // namespace zelnor

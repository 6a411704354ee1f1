// The time, age, length and event kinds of data items: LENGTHADDRESS,
// MESSAGELENGTH, MESSAGEAGE, PROCESSAGE, TIMESLOT, DAYOFWEEK, DATE,
// DATEADDRESS and EVENT.
//
// Clock values are local time from the system clock (Read_Clock, which tests
// replace); weekday 0 is Sunday. The clock-only kinds ignore the key.
#pragma once

#include <cstdint>

#include "base/heap_string.h"
#include "base/pstring.h"
#include "base/types.h"
#include "core/data_item.h"

namespace zelnor {

// LENGTHADDRESS and MESSAGELENGTH: a limit and an optional address pattern
// (all parts any when none is given).
class LengthAddressItem : public DataItem {
 public:
  // LengthAddress_Item_Init: the limit, then an optional address.
  bool LengthAddress_Item_Init();
  const NetAddress* Get_Address() override { return &address; }
  // LengthAddress_Item_Match: a file attach whose attached files total
  // more than the limit. The files of a message not made here are counted
  // only once CHECKPATH has checked them (CHECKEDPATH).
  bool Match(uint8_t mode, DataItem& key) override;

 protected:
  // The key's address passes the pattern (a key without one passes).
  bool Address_Test(DataItem& key) const;

 public:
  int32_t limit = 0;
  NetAddress address{kAnyWord, kAnyWord, kAnyWord, kAnyWord};
};

class MessageLengthItem : public LengthAddressItem {
 public:
  // The constructor of LENGTHADDRESS.
  bool MessageLength_Item_Init() { return LengthAddress_Item_Init(); }
  // MessageLength_Item_Match: a text of at least the limit's length.
  bool Match(uint8_t mode, DataItem& key) override;
};

// MESSAGEAGE and PROCESSAGE: an age (days and minutes) and an optional
// address pattern. A key without an address never matches.
class MessageAgeItem : public DataItem {
 public:
  // MessageAge_Item_Init: days, then optional minutes, then an optional
  // address (only after the minutes).
  bool MessageAge_Item_Init();
  // MessageAge_Item_Match: the message's date lies at least the age back.
  bool Match(uint8_t mode, DataItem& key) override;

 protected:
  // The key's message when its address passes the pattern, else nullptr.
  Message* Message_If_Address(uint8_t mode, DataItem& key) const;

 public:
  int32_t age = 0;  // seconds
  NetAddress address{kAnyWord, kAnyWord, kAnyWord, kAnyWord};
};

class ProcessAgeItem : public MessageAgeItem {
 public:
  // The constructor of MESSAGEAGE.
  bool ProcessAge_Item_Init() { return MessageAge_Item_Init(); }
  // ProcessAge_Item_Match: this system's last Via stamp lies at least the
  // age back.
  bool Match(uint8_t mode, DataItem& key) override;
};

// TIMESLOT: a start time and a length in minutes; may run past midnight.
class TimeslotItem : public DataItem {
 public:
  bool Timeslot_Item_Init();
  bool Match(uint8_t mode, DataItem& key) override;

  uint16_t start = 0;
  uint16_t length = 0;
};

// DAYOFWEEK: a set of weekdays (bit 0 Sunday).
class DayOfWeekItem : public DataItem {
 public:
  // DayOfWeek_Item_Init: weekday names up to the line end; none is an
  // empty set that never matches.
  bool DayOfWeek_Item_Init();
  bool Match(uint8_t mode, DataItem& key) override;

  uint32_t weekdays = 0;
};

// DATE: a day.month.year pattern and optional weekdays (none: any day).
class DateItem : public DataItem {
 public:
  bool Date_Item_Init();
  bool Match(uint8_t mode, DataItem& key) override;

 protected:
  // Today fits the weekdays and the pattern.
  bool Today_Fits() const;

 public:
  DatePattern date;
  uint32_t weekdays = 0;
};

// DATEADDRESS: a date as for DATE, a template file, an address and a name
// pattern (the reminders of REMINDER).
class DateAddressItem : public DateItem {
 public:
  // DateAddress_Item_Init: the template name gets ".TPL" without an
  // extension and TEMPLATEPATH without a directory; a missing file is
  // warning 2001 only.
  bool DateAddress_Item_Init();
  const NetAddress* Get_Address() override { return &address; }
  const HeapString* Get_Name() override { return &name; }
  const HeapString* Get_Second_Name() override { return &template_file; }
  bool Match(uint8_t mode, DataItem& key) override;

  HeapString template_file;
  NetAddress address;
  HeapString name;
};

// EVENT: once a day, at or after a time, marked by the stamp file
// TIMESTAMPPATH + name + ".TIM".
//
// Whether the event is due is decided while the line is read (the stamp is
// older than today's time), but the stamp is taken only by the first Match
// of a run that asks: a run that never starts (a configuration error) or
// never asks leaves the day's event to a later run. When the stamp changed
// since the line was read (another run took the event) or cannot be
// written, the event is not due for the rest of the run.
class EventItem : public DataItem {
 public:
  // Event_Item_Init: the time, then a bare name of at most 8 characters
  // (error 366 for a directory or an extension).
  bool Event_Item_Init();
  // Event_Item_Match: due; the first Match that answers so touches the
  // stamp.
  bool Match(uint8_t mode, DataItem& key) override;

  uint16_t time = 0;   // minutes after midnight
  bool due = false;    // Due
  bool taken = false;  // the stamp was touched by this run
  uint32_t stamp_at_reading = 0;
  PString stamp_path;
};

// The weekday of the current local date, 0 = Sunday.
uint16_t Today_Weekday();

}  // namespace zelnor

// The small library the message-base formats share: texts, the "MM-DD-YY"
// date texts and a date formatter with placeholders, addresses as text, and
// file access for files that tossers, editors and mailers hold open at the
// same time: opens, reads and writes retried while access is denied, and
// byte-range locks retried while another process holds them.
//
// Base files are opened read-write, deny-none (0x42), never through the open
// mode table: the other programs that share a base know nothing of our share
// markers, and the region lock is what keeps writers apart.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/file_access.h"
#include "base/pstring.h"
#include "base/types.h"

namespace zelnor {

// Tries of the retried file operations and of the region lock.
extern uint16_t MsgbaseRetryCount;
// Pause after a lock try that met another process's lock.
extern uint16_t MsgbaseLockPauseMs;
// The result of the last Msgbase_Assign, Msgbase_Read, Msgbase_Write or
// Msgbase_Reset (0 = success). The region-lock routines leave it alone.
extern uint16_t MsgbaseLastError;
// The open mode word of the next Msgbase_Reset.
extern uint16_t MsgbaseOpenMode;

// --- Texts ---
char Msgbase_Lower_Char(char c);
PString Msgbase_Upper(std::string_view text);
PString Msgbase_Lower(std::string_view text);
// Appends "/" unless the path is empty or already ends with a separator.
void Msgbase_Add_Backslash(PString& path);
PString Msgbase_With_Backslash(std::string_view path);
PString Msgbase_Trim_Left_Char(std::string_view text, char c);
PString Msgbase_Trim_Right_Char(std::string_view text, char c);
PString Msgbase_Trim_Char(std::string_view text, char c);
// Exactly `width` characters: fill in front of a shorter text, the first
// `width` characters of a longer one.
PString Msgbase_Pad_Left(std::string_view text, char fill, uint8_t width);
PString Msgbase_Long_To_Str(int32_t value);
// The decimal value of the text trimmed of blanks; 0 when it is no number.
int32_t Msgbase_Str_To_Long(std::string_view text);
// The characters of the array up to its first NUL (all `size` without one).
PString Msgbase_Array_To_Str(const uint8_t* array, uint8_t size);
// A text shorter than `size`: its characters and a NUL, the rest of the
// array untouched; a longer one: its first size-1 characters and a NUL.
void Msgbase_Str_To_Array(uint8_t* array, uint8_t size, std::string_view text);
// 1-based position of the last occurrence of c, 0 when none.
uint16_t Msgbase_Last_Pos(std::string_view text, char c);

// --- Dates ---
uint32_t Msgbase_Packed_Now();
// "MM-DD-YY" of a packed DOS date and time (date word high).
PString Msgbase_Packed_Date_Text(uint32_t packed);
// "HH:MM:SS".
PString Msgbase_Packed_Time_Text(uint32_t packed);
// "Jan" .. "Dec" for 1-12, "???" for anything else.
PString Msgbase_Month_Abbrev(uint16_t month);
// The pattern with the first occurrence (searched without regard to case)
// of each of DD, YY, MM, HH, SS, II and NNN overwritten by its value: day,
// year (four digits when the pattern holds YYYY, else two), month number,
// hour (a blank in front of a single digit), second, minute, month name.
// Every other character stays as written.
PString Msgbase_Format_Date(std::string_view pattern, const DateTimeRec& dt);

// Wall-clock time and seconds since 1970, without any time zone: the
// message bases store local time as it reads on the clock. Years 1970-2105.
uint32_t Msgbase_Wall_To_Seconds(uint16_t second, uint16_t minute, uint16_t hour, uint16_t day,
                                 uint16_t month, uint16_t year);
void Msgbase_Seconds_To_Wall(uint32_t t, DateTimeRec& dt);

// --- Addresses ---
// "zone:net/node" and ".point" when the point is not 0; the zone always.
PString Msgbase_Address_Text(const NetAddress& address);
// Reads "zone:net/node.point@domain" with parts taken from `fallback` where
// missing (the point defaults to 0; a point that is no number is 0). False
// when the zone, net or node is not a 16-bit decimal number; the parts read
// until then stay in `address`.
bool Msgbase_Text_To_Address(std::string_view text, const NetAddress& fallback, NetAddress& address);

// --- Files ---
// Binds the name to the file object (closing nothing); true.
bool Msgbase_Assign(FileRec& f, std::string_view name);
// Opens the existing file in MsgbaseOpenMode, retried while access is denied.
bool Msgbase_Reset(FileRec& f);
// Opens the file, creating it empty when missing; new names are taken as
// given (callers give lower case).
bool Msgbase_Open_Or_Create(FileRec& f);
// Reads up to `count` bytes at the file position, retried while denied.
bool Msgbase_Read(FileRec& f, void* buffer, uint32_t count, uint32_t& done);
// Writes all `count` bytes at the file position, retried while denied.
bool Msgbase_Write(FileRec& f, const void* buffer, uint32_t count);
// Positions and sizes; 0 or the result code.
uint16_t Msgbase_Seek(FileRec& f, int64_t offset);
uint16_t Msgbase_Size(FileRec& f, int64_t& size);
// Whether the open file is still the one its name leads to.
bool Msgbase_Is_Same_File(FileRec& f);
uint16_t Msgbase_Truncate(FileRec& f, int64_t size);
uint16_t Msgbase_Close(FileRec& f);
// Locks the range, retried up to MsgbaseRetryCount times while another
// process holds it, with MsgbaseLockPauseMs between tries. 0, or the last
// error (33 when the lock stayed held).
uint16_t Msgbase_Lock_Region(FileRec& f, int64_t offset, int64_t length);
uint16_t Msgbase_Unlock_Region(FileRec& f, int64_t offset, int64_t length);
void Msgbase_Flush(FileRec& f);
// Size of the named file, -1 when there is none.
int32_t Msgbase_File_Size(std::string_view name);
bool Msgbase_File_Exists(std::string_view name);
// Writes `count` bytes at `offset` of the named file, opened (created when
// missing) read-write, deny-none, then closes it. 0 or the code of the first
// failing step.
uint16_t Msgbase_Write_At(std::string_view name, const void* buffer, uint32_t count, int64_t offset);
inline uint16_t Msgbase_Write_At_Start(std::string_view name, const void* buffer, uint32_t count) {
  return Msgbase_Write_At(name, buffer, count, 0);
}
bool Msgbase_Make_Path(std::string_view path);

}  // namespace zelnor

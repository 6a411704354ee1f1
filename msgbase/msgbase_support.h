// The small library the message-base formats share: texts, the "MM-DD-YY"
// date texts and a date formatter with placeholders, and addresses as text.
// Their files go through base/shared_file.h.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/pstring.h"
#include "base/types.h"

namespace zelnor {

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

}  // namespace zelnor

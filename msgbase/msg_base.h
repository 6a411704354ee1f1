// MsgBase: the interface through which MKAREA reads and writes a message
// base of any supported format.
//
// Low level and stateful: a base object stands on one message at a time,
// its header is set or read field by field, and its text is written and
// read character by character.
//
// Error codes: Open_Base, Close_Base, Create_Base and Write_Msg answer 0 for
// success, else the result code of the failing file operation or a code of
// the format (5000: the files are damaged). Delete_Msg answers the same way:
// 0 when the message is marked deleted (also when it already was), else why
// it is still there. Lock_Base and Unlock_Base answer
// true on success; every Lock_Base, failed or not, is matched by one
// Unlock_Base. The other operations report nothing.
//
// Life: the owner constructs the object, gives it the path (Set_Path),
// calls Create_Base(0, 0) when Base_Exists is false, then Open_Base.
// Reading: Seek_First / Seek_Next, Seek_Found, Get_Number, Load_Header,
// Is_Deleted, the getters, Start_Text, Read_Line until Text_End. Writing:
// Set_Mail_Type, Start_New_Msg, the setters, Write_Kludge_Line and
// Write_String, Write_Msg. A message is changed by writing it anew and
// deleting the old one. Close_Base at the end; the destructor closes
// nothing.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/pstring.h"
#include "base/types.h"

namespace zelnor {

class MsgBase {
 public:
  MsgBase() = default;
  virtual ~MsgBase() = default;
  MsgBase(const MsgBase&) = delete;
  MsgBase& operator=(const MsgBase&) = delete;

  virtual void Set_Path(std::string_view path) = 0;
  virtual uint16_t Open_Base() = 0;
  virtual uint16_t Close_Base() = 0;
  // A base that may stay open between a caller's uses (its files and their
  // share marks kept): Resume_Base makes it ready as Open_Base would, and
  // opens it again only when its files were removed or replaced meanwhile.
  virtual bool Stays_Open() const { return false; }
  virtual uint16_t Resume_Base() { return Open_Base(); }
  virtual uint16_t Create_Base(int32_t a, int32_t b) = 0;
  virtual bool Base_Exists() = 0;
  virtual bool Lock_Base() { return true; }
  virtual bool Unlock_Base() { return true; }

  // --- The message being built ---
  virtual void Set_Dest(const NetAddress& address) = 0;
  virtual void Set_Orig(const NetAddress& address) = 0;
  virtual void Set_From(std::string_view text) = 0;
  virtual void Set_To(std::string_view text) = 0;
  virtual void Set_Subject(std::string_view text) = 0;
  virtual void Set_Cost(uint16_t cost) {}
  virtual void Set_Reply_To(int32_t n) = 0;
  virtual void Set_First_Reply(int32_t n) = 0;
  // "MM-DD-YY" and "HH:MM".
  virtual void Set_Date(std::string_view text) = 0;
  virtual void Set_Time(std::string_view text) = 0;
  virtual void Set_Local(bool on) = 0;
  virtual void Set_Received(bool on) = 0;
  virtual void Set_Private(bool on) = 0;
  virtual void Set_Crash(bool on) = 0;
  virtual void Set_Kill_Sent(bool on) = 0;
  virtual void Set_Sent(bool on) = 0;
  virtual void Set_File_Attach(bool on) = 0;
  virtual void Set_Receipt_Request(bool on) = 0;
  virtual void Set_Audit_Request(bool on) = 0;
  virtual void Set_Is_Receipt(bool on) = 0;
  virtual void Set_File_Request(bool on) = 0;
  virtual void Write_String(std::string_view text) = 0;
  // Byte 1 unless the text begins with it, then the text, through
  // Write_Char; nothing else is added.
  virtual void Write_Kludge_Line(std::string_view text);
  virtual void Write_Char(char c) = 0;
  // Stores the message built since Start_New_Msg; afterwards Get_Number
  // answers its number.
  virtual uint16_t Write_Msg() = 0;

  // --- The loaded message ---
  // The next character of the text; 0 once it is used up.
  virtual char Read_Char() = 0;
  virtual bool Text_End() = 0;
  // The next line of at most `max` characters, without its CR; Line_Wrapped
  // then tells whether a CR ended it.
  PString Read_Line(uint16_t max);
  virtual bool Line_Wrapped() { return line_flag != 0; }
  virtual PString Get_From() = 0;
  virtual PString Get_To() = 0;
  virtual PString Get_Subject() = 0;
  virtual uint16_t Get_Cost() { return 0; }
  virtual PString Get_Date() = 0;
  virtual PString Get_Time() = 0;
  virtual int32_t Get_Reply_To() = 0;
  virtual int32_t Get_First_Reply() = 0;
  virtual int32_t Get_Reply_Sibling() { return 0; }
  virtual void Set_Reply_Sibling(int32_t n) {}
  virtual int32_t Get_Number() = 0;
  virtual void Get_Orig(NetAddress& address) = 0;
  virtual void Get_Dest(NetAddress& address) = 0;
  virtual bool Is_Local() = 0;
  virtual bool Is_Crash() = 0;
  virtual bool Is_Kill_Sent() = 0;
  virtual bool Is_Sent() = 0;
  virtual bool Is_File_Attach() = 0;
  virtual bool Is_Receipt_Request() = 0;
  virtual bool Is_Audit_Request() = 0;
  virtual bool Is_Receipt() = 0;
  virtual bool Is_File_Request() = 0;
  virtual bool Is_Received() = 0;
  virtual bool Is_Private() = 0;
  virtual bool Is_Deleted() = 0;
  virtual bool Is_Echoed() = 0;

  // --- Moving ---
  virtual int32_t Get_Position() = 0;
  virtual void Set_Position(int32_t position) = 0;
  virtual void Load_Header() = 0;
  // 0 when the last Load_Header read a sound header; else the failing
  // result code, or 5000 when the header or its text lies outside the
  // files or breaks their layout. Such a message is passed over.
  virtual uint16_t Load_Error() { return 0; }
  // Prepares reading the loaded text; line_flag := 0.
  virtual void Start_Text() = 0;
  virtual void Start_New_Msg() = 0;
  virtual void Seek_First(int32_t n) = 0;
  virtual void Seek_Next() = 0;
  virtual bool Seek_Found() = 0;
  virtual int32_t Get_High_Number() = 0;
  // 1 echomail, 2 netmail.
  virtual void Set_Mail_Type(uint8_t kind) = 0;
  // Deletes the message the base stands on: 0, or why it stays (see above).
  virtual uint16_t Delete_Msg() = 0;
  virtual void Set_Echoed(bool on) {}
  virtual int32_t Get_Real_Number() { return Get_Number(); }
  virtual int32_t Get_Text_Position() = 0;
  virtual void Set_Text_Position(int32_t position) = 0;

  // Reading: 1 when the last Read_Line ended without a CR. Writing: 1 when
  // the last character written was not a CR.
  uint8_t line_flag = 0;
};

}  // namespace zelnor

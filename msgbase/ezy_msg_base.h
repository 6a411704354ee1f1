// EzyMsgBase: a message base in the Ezycom style (ezy_records.h), the base
// behind MKAREA type E. The board is given with the path: Set_Path takes
// four digits of the board number followed by the base directory.
//
// Messages are numbered by their place in the board's header file. It
// appends messages and marks deleted ones by an attribute bit; it takes no
// byte-range locks, but holds the board's text file deny-write while it
// appends a message, so two writers of one board take turns. The area
// directory must exist; the board's files and the shared files are made
// when missing, and an existing file is never emptied.
//
// A text is at most 16,000 characters with its closing CR; a longer one is
// refused (5001), never cut. Board 0 gets no export flag and no count.
#pragma once

#include <cstdint>
#include <string>

#include "base/file_access.h"
#include "msgbase/ezy_records.h"
#include "msgbase/msg_base.h"

namespace zelnor {

// Codes of the format.
constexpr uint16_t kEzyTextLocked = 5;
constexpr uint16_t kEzyTextOutside = 400;
constexpr uint16_t kEzyDamaged = 5000;
constexpr uint16_t kEzyTextTooLong = 5001;
// The text buffer: the characters, the closing CR and the NUL.
constexpr std::size_t kEzyTextMax = 16001;

class EzyMsgBase : public MsgBase {
 public:
  EzyMsgBase();
  ~EzyMsgBase() override;

  void Set_Path(std::string_view path) override;
  uint16_t Open_Base() override;
  uint16_t Close_Base() override;
  uint16_t Create_Base(int32_t a, int32_t b) override;
  bool Base_Exists() override;

  void Set_Dest(const NetAddress& address) override;
  void Set_Orig(const NetAddress& address) override;
  void Set_From(std::string_view text) override { header.from = std::string(text.substr(0, 35)); }
  void Set_To(std::string_view text) override { header.to = std::string(text.substr(0, 35)); }
  void Set_Subject(std::string_view text) override { header.subject = std::string(text.substr(0, 72)); }
  void Set_Cost(uint16_t cost) override { header.cost = cost; }
  void Set_Reply_To(int32_t n) override { header.reply_to = static_cast<uint16_t>(n); }
  void Set_First_Reply(int32_t n) override { header.first_reply = static_cast<uint16_t>(n); }
  void Set_Date(std::string_view text) override { date_field = std::string(text.substr(0, 8)); }
  void Set_Time(std::string_view text) override { time_field = std::string(text.substr(0, 5)); }
  void Set_Local(bool on) override { Msg_Attr(EzyAttribute::kLocal, on); }
  void Set_Received(bool on) override { Msg_Attr(EzyAttribute::kReceived, on); }
  void Set_Private(bool on) override { Msg_Attr(EzyAttribute::kPrivate, on); }
  void Set_Crash(bool on) override { Net_Attr(EzyAttribute::kCrash, on); }
  void Set_Kill_Sent(bool on) override { Net_Attr(EzyAttribute::kKillSent, on); }
  void Set_Sent(bool on) override { Net_Attr(EzyAttribute::kSent, on); }
  void Set_File_Attach(bool on) override { Net_Attr(EzyAttribute::kFileAttach, on); }
  void Set_Receipt_Request(bool on) override { Net_Attr(EzyAttribute::kReceiptRequest, on); }
  void Set_Audit_Request(bool) override {}
  void Set_Is_Receipt(bool on) override { Net_Attr(EzyAttribute::kIsReceipt, on); }
  void Set_File_Request(bool on) override { Net_Attr(EzyAttribute::kFileRequest, on); }
  void Write_String(std::string_view text) override;
  void Write_Char(char c) override;
  uint16_t Write_Msg() override;

  char Read_Char() override;
  bool Text_End() override { return text_done; }
  PString Get_From() override { return PString(header.from); }
  PString Get_To() override { return PString(header.to); }
  PString Get_Subject() override { return PString(header.subject); }
  uint16_t Get_Cost() override { return header.cost; }
  PString Get_Date() override;
  PString Get_Time() override;
  int32_t Get_Reply_To() override { return header.reply_to; }
  int32_t Get_First_Reply() override { return header.first_reply; }
  int32_t Get_Number() override { return current_number; }
  void Get_Orig(NetAddress& address) override;
  void Get_Dest(NetAddress& address) override;
  bool Is_Local() override { return (header.msg_attr & EzyAttribute::kLocal) != 0; }
  bool Is_Crash() override { return (header.net_attr & EzyAttribute::kCrash) != 0; }
  bool Is_Kill_Sent() override { return (header.net_attr & EzyAttribute::kKillSent) != 0; }
  bool Is_Sent() override { return (header.net_attr & EzyAttribute::kSent) != 0; }
  bool Is_File_Attach() override { return (header.net_attr & EzyAttribute::kFileAttach) != 0; }
  bool Is_Receipt_Request() override { return (header.net_attr & EzyAttribute::kReceiptRequest) != 0; }
  bool Is_Audit_Request() override { return false; }
  bool Is_Receipt() override { return (header.net_attr & EzyAttribute::kIsReceipt) != 0; }
  bool Is_File_Request() override { return (header.net_attr & EzyAttribute::kFileRequest) != 0; }
  bool Is_Received() override { return (header.msg_attr & EzyAttribute::kReceived) != 0; }
  bool Is_Private() override { return (header.msg_attr & EzyAttribute::kPrivate) != 0; }
  bool Is_Deleted() override { return (header.msg_attr & EzyAttribute::kDeleted) != 0; }
  bool Is_Echoed() override;

  int32_t Get_Position() override { return current_number; }
  void Set_Position(int32_t position) override { current_number = position; }
  void Load_Header() override;
  uint16_t Load_Error() override { return load_error; }
  void Start_Text() override;
  void Start_New_Msg() override;
  void Seek_First(int32_t n) override;
  void Seek_Next() override;
  bool Seek_Found() override { return found; }
  int32_t Get_High_Number() override;
  void Set_Mail_Type(uint8_t kind) override { mail_type = kind; }
  uint16_t Delete_Msg() override;
  void Set_Echoed(bool on) override;
  int32_t Get_Text_Position() override { return text_pos; }
  void Set_Text_Position(int32_t position) override { text_pos = position; }

  // Writes the header in memory back as the record of the current number.
  bool Ezy_Rewrite_Header();

  uint16_t Board() const { return board; }
  const std::string& BasePath() const { return base_path; }
  const std::string& AreaDir() const { return area_dir; }
  std::string Header_Name() const;
  std::string Text_Name() const;

 private:
  void Msg_Attr(uint8_t mask, bool on);
  void Net_Attr(uint8_t mask, bool on);
  int32_t Header_Count();

  std::string base_path, area_dir;
  uint16_t board = 1;
  FileRec hdr, txt_read, txt_write;
  EzyHeader header;
  uint8_t mail_type = 2;
  std::string date_field, time_field;
  int32_t current_number = 0;
  bool found = false;
  uint16_t load_error = 0;

  std::string text_buffer;
  bool ends_with_cr = false;

  std::string text;
  int32_t text_pos = 0;
  bool text_done = true;
};

}  // namespace zelnor

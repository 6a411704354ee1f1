// HudsonMsgBase: a message base in the Hudson format (hudson_records.h),
// the base behind MKAREA type H. The board is given with the path: Set_Path
// takes three digits of the board number followed by the base directory.
//
// It appends messages, marks deleted ones in place, and never packs. Other
// programs share the files: every change happens under the lock on byte 406
// of msginfo.bbs, with the counters read afresh under it and written back
// before it is given up. The order of the writes keeps a killed run from
// losing or tearing a message (the page cache outlives the process); no
// write waits for the disk.
//
// The header has no room for points: a netmail to or from a point gets a
// TOPT or FMPT line at the start of its text. A text is at most 64 blocks
// of 255 characters; a longer one is refused (5001), never cut.
//
// Board 0 has no counter of its own: its messages count only in the
// highest number and the total. New files are named in lower case
// (msginfo.bbs), existing ones are found in any case.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/file_access.h"
#include "msgbase/hudson_records.h"
#include "msgbase/msg_base.h"

namespace zelnor {

// Codes of the format.
constexpr uint16_t kHudsonNoBase = 1;
constexpr uint16_t kHudsonLockFailed = 5;
constexpr uint16_t kHudsonFull = 99;
constexpr uint16_t kHudsonIndexNotRead = 1000;
constexpr uint16_t kHudsonShortText = 1111;
constexpr uint16_t kHudsonDamaged = 5000;
constexpr uint16_t kHudsonTextTooLong = 5001;
// Blocks of one message, and of the text file.
constexpr uint16_t kHudsonMaxBlocks = 64;
constexpr uint32_t kHudsonMaxTextBlocks = 0xFF00;
// Records of msgidx.bbs read at once.
constexpr uint16_t kHudsonIndexWindow = 250;

class HudsonMsgBase : public MsgBase {
 public:
  HudsonMsgBase();
  ~HudsonMsgBase() override;

  void Set_Path(std::string_view path) override;
  uint16_t Open_Base() override;
  uint16_t Close_Base() override;
  // Kept open for the next message of the run: resumed unless its files
  // were removed or replaced meanwhile.
  bool Stays_Open() const override { return true; }
  uint16_t Resume_Base() override;
  uint16_t Create_Base(int32_t a, int32_t b) override;
  bool Base_Exists() override { return Hudson_Check_Files() != 1; }
  bool Lock_Base() override;
  bool Unlock_Base() override;

  void Set_Dest(const NetAddress& address) override;
  void Set_Orig(const NetAddress& address) override;
  void Set_From(std::string_view text) override { header.from = std::string(text.substr(0, 35)); }
  void Set_To(std::string_view text) override { header.to = std::string(text.substr(0, 35)); }
  void Set_Subject(std::string_view text) override { header.subject = std::string(text.substr(0, 72)); }
  void Set_Cost(uint16_t cost) override { header.cost = cost; }
  void Set_Reply_To(int32_t n) override { header.reply_to = static_cast<uint16_t>(n); }
  void Set_First_Reply(int32_t n) override { header.first_reply = static_cast<uint16_t>(n); }
  void Set_Date(std::string_view text) override;
  void Set_Time(std::string_view text) override;
  void Set_Local(bool on) override { Msg_Attr(HudsonAttribute::kLocal, on); }
  void Set_Received(bool on) override { Msg_Attr(HudsonAttribute::kReceived, on); }
  void Set_Private(bool on) override { Msg_Attr(HudsonAttribute::kPrivate, on); }
  void Set_Crash(bool on) override { Net_Attr(HudsonAttribute::kCrash, on); }
  void Set_Kill_Sent(bool on) override { Net_Attr(HudsonAttribute::kKillSent, on); }
  void Set_Sent(bool on) override { Net_Attr(HudsonAttribute::kSent, on); }
  void Set_File_Attach(bool on) override { Net_Attr(HudsonAttribute::kFileAttach, on); }
  void Set_Receipt_Request(bool on) override { Net_Attr(HudsonAttribute::kReceiptRequest, on); }
  void Set_Audit_Request(bool on) override { Net_Attr(HudsonAttribute::kAuditRequest, on); }
  void Set_Is_Receipt(bool on) override { Net_Attr(HudsonAttribute::kIsReceipt, on); }
  void Set_File_Request(bool on) override { Net_Attr(HudsonAttribute::kFileRequest, on); }
  void Write_String(std::string_view text) override;
  void Write_Char(char c) override;
  // The default, except that a TOPT or FMPT line that Set_Dest or Set_Orig
  // has already put into the text is not written twice.
  void Write_Kludge_Line(std::string_view text) override;
  uint16_t Write_Msg() override;

  char Read_Char() override;
  bool Text_End() override { return text_done; }
  PString Get_From() override { return PString(header.from); }
  PString Get_To() override { return PString(header.to); }
  PString Get_Subject() override { return PString(header.subject); }
  uint16_t Get_Cost() override { return header.cost; }
  PString Get_Date() override { return PString(header.date); }
  PString Get_Time() override { return PString(header.time); }
  int32_t Get_Reply_To() override { return header.reply_to; }
  int32_t Get_First_Reply() override { return header.first_reply; }
  // The number of the index record the base stands on; right after
  // Write_Msg the new message's.
  int32_t Get_Number() override { return current_number; }
  void Get_Orig(NetAddress& address) override;
  void Get_Dest(NetAddress& address) override;
  bool Is_Local() override { return (header.msg_attr & HudsonAttribute::kLocal) != 0; }
  bool Is_Crash() override { return (header.net_attr & HudsonAttribute::kCrash) != 0; }
  bool Is_Kill_Sent() override { return (header.net_attr & HudsonAttribute::kKillSent) != 0; }
  bool Is_Sent() override { return (header.net_attr & HudsonAttribute::kSent) != 0; }
  bool Is_File_Attach() override { return (header.net_attr & HudsonAttribute::kFileAttach) != 0; }
  bool Is_Receipt_Request() override { return (header.net_attr & HudsonAttribute::kReceiptRequest) != 0; }
  bool Is_Audit_Request() override { return (header.net_attr & HudsonAttribute::kAuditRequest) != 0; }
  bool Is_Receipt() override { return (header.net_attr & HudsonAttribute::kIsReceipt) != 0; }
  bool Is_File_Request() override { return (header.net_attr & HudsonAttribute::kFileRequest) != 0; }
  bool Is_Received() override { return (header.msg_attr & HudsonAttribute::kReceived) != 0; }
  bool Is_Private() override { return (header.msg_attr & HudsonAttribute::kPrivate) != 0; }
  bool Is_Deleted() override { return (header.msg_attr & HudsonAttribute::kDeleted) != 0; }
  bool Is_Echoed() override { return echoed; }

  int32_t Get_Position() override { return header_index; }
  void Set_Position(int32_t position) override;
  void Load_Header() override;
  uint16_t Load_Error() override { return load_error; }
  void Start_Text() override;
  void Start_New_Msg() override;
  void Seek_First(int32_t n) override;
  void Seek_Next() override;
  bool Seek_Found() override { return !no_more; }
  int32_t Get_High_Number() override { return info_record.high; }
  void Set_Mail_Type(uint8_t kind) override { mail_type = kind; }
  uint16_t Delete_Msg() override;
  void Set_Echoed(bool on) override { echoed = on; }
  int32_t Get_Text_Position() override { return text_pos; }
  void Set_Text_Position(int32_t position) override { text_pos = position; }

  // --- The format's own operations ---
  // Write_String(s), then a CR.
  void Hudson_Write_Line(std::string_view text);
  uint16_t Hudson_Seek_Ends();
  uint16_t Hudson_Seek_Record(int32_t k);
  // 0: the base is whole; 1: none of the five files exists; 2: damaged
  // (some missing, msginfo.bbs not 406 bytes, a file that is not a whole
  // number of its records, record counts that disagree).
  int Hudson_Check_Files();
  uint16_t Hudson_Append_Export(uint16_t k, std::string_view name);
  int32_t Hudson_Index_Count();
  uint16_t Hudson_Total_Msgs() const { return info_record.total; }
  uint16_t Hudson_First_Info_Word() const { return info_record.first; }

  const HudsonInfo& Info() const { return info_record; }
  uint16_t Board() const { return board; }
  const std::string& BasePath() const { return base_path; }
  std::string File_Name(std::string_view name) const;

 private:
  void Msg_Attr(uint8_t mask, bool on);
  void Net_Attr(uint8_t mask, bool on);
  uint16_t Hudson_Load_Index_Window(uint16_t count);
  uint16_t Read_Info();
  uint16_t Write_Info();
  // Sizes of the open files in records; false on a failure or when they
  // break the layout.
  bool Record_Counts(int64_t& headers, int64_t& blocks);
  // Whether the record counts agree and msginfo.bbs counts the last
  // message written: a write that broke off leaves them apart.
  bool Hudson_Consistent();
  // Under the lock, with a '!' line: msgidx.bbs and msgtoidx.bbs made
  // again from the headers, msginfo.bbs counted afresh from them. Only a
  // torn header, or one at the end whose text msgtxt.bbs does not hold
  // whole, is cut; every whole message stays.
  uint16_t Hudson_Repair();
  // Takes the lock on byte 406 of msginfo.bbs of the files the base's
  // names lead to: a base another program replaced meanwhile is opened
  // again first. False when the lock or the new open failed.
  bool Take_Lock();

  std::string base_path;
  FileRec idx_file, toidx_file, txt_file, hdr_file, info_file;
  bool is_open = false;
  bool locked = false;
  bool reopening = false;  // Take_Lock is opening the base again
  bool info_dirty = false;
  bool info_sound = false;
  HudsonInfo info_record;
  HudsonHeader header;
  uint16_t board = 1;
  uint8_t mail_type = 2;
  bool echoed = false;
  uint16_t orig_point = 0, dest_point = 0;
  uint16_t load_error = 0;

  int32_t header_index = 0;
  int32_t current_number = 0;
  std::vector<HudsonIdx> window;
  int32_t index_start = 0;
  int32_t index_pos = 0;
  bool no_more = true;
  int32_t last_number = 0;

  // Writing: up to 64 blocks of 255 characters.
  std::vector<std::string> text_blocks;
  bool ends_with_cr = true;
  bool too_long = false;
  // The point lines Set_Dest and Set_Orig wrote, without byte 1 and CR.
  std::vector<std::string> point_lines;

  std::string text;
  int32_t text_pos = 0;
  bool text_done = true;
};

}  // namespace zelnor

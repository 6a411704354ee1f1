// SquishMsgBase: a message base in the Squish format (squish_records.h),
// the base behind MKAREA type S.
//
// Messages lie in a doubly linked chain of frames in .sqd; a deleted
// message's frame joins the free chain, and a later message that needs
// strictly less room takes the best-fitting free frame. Messages are known
// by ids the base hands out in rising order and never reuses; Get_Number,
// Get_Position and Get_High_Number answer ids.
//
// Other programs share the files: every change of frames, base header and
// index happens under the lock on byte 0 of .sqd, with header and index
// read afresh under it and written back before it is given up. Reading
// takes no lock; Seek_First reads the index afresh.
//
// Kludges are written into the text, none into the control information;
// kludges other programs keep in the control information are read as
// kludge lines ahead of the text. Texts have no length limit.
//
// The header and frame-header lengths are those of the open base's header
// (256 to 356, and 28). New files are named in lower case (net.sqd), existing
// ones are found in any case.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/file_access.h"
#include "msgbase/msg_base.h"
#include "msgbase/squish_records.h"

namespace zelnor {

// Codes of the format.
constexpr uint16_t kSquishLockFailed = 5;
constexpr uint16_t kSquishNoIndexFile = 100;
constexpr uint16_t kSquishAlreadyOpen = 176;
constexpr uint16_t kSquishIndexNotPositioned = 300;
constexpr uint16_t kSquishNoIndex = 999;
constexpr uint16_t kSquishHeaderTooLong = 1001;
constexpr uint16_t kSquishDamaged = 5000;
// Free frames known without walking the free chain.
constexpr std::size_t kSquishFreeCache = 500;

class SquishMsgBase : public MsgBase {
 public:
  SquishMsgBase();
  ~SquishMsgBase() override;

  void Set_Path(std::string_view path) override;
  uint16_t Open_Base() override;
  uint16_t Close_Base() override;
  // Kept open for the next message of the run: resumed unless its files
  // were removed or replaced meanwhile.
  bool Stays_Open() const override { return true; }
  uint16_t Resume_Base() override;
  uint16_t Create_Base(int32_t max_msgs, int32_t keep_days) override;
  bool Base_Exists() override;
  bool Lock_Base() override;
  bool Unlock_Base() override;

  void Set_Dest(const NetAddress& address) override;
  void Set_Orig(const NetAddress& address) override;
  void Set_From(std::string_view text) override { msg.from = std::string(text.substr(0, 34)); }
  void Set_To(std::string_view text) override { msg.to = std::string(text.substr(0, 34)); }
  void Set_Subject(std::string_view text) override { msg.subject = std::string(text.substr(0, 71)); }
  void Set_Reply_To(int32_t n) override { msg.reply_to = static_cast<uint32_t>(n); }
  void Set_First_Reply(int32_t n) override { msg.replies[0] = static_cast<uint32_t>(n); }
  void Set_Date(std::string_view text) override { date_field = std::string(text.substr(0, 8)); }
  void Set_Time(std::string_view text) override { time_field = std::string(text.substr(0, 8)); }
  void Set_Local(bool on) override { Squish_Set_Attribute(SquishAttribute::kLocal, on); }
  void Set_Received(bool on) override { Squish_Set_Attribute(SquishAttribute::kReceived, on); }
  void Set_Private(bool on) override { Squish_Set_Attribute(SquishAttribute::kPrivate, on); }
  void Set_Crash(bool on) override { Squish_Set_Attribute(SquishAttribute::kCrash, on); }
  void Set_Kill_Sent(bool on) override { Squish_Set_Attribute(SquishAttribute::kKillSent, on); }
  void Set_Sent(bool on) override { Squish_Set_Attribute(SquishAttribute::kSent, on); }
  void Set_File_Attach(bool on) override { Squish_Set_Attribute(SquishAttribute::kFileAttach, on); }
  void Set_Receipt_Request(bool on) override { Squish_Set_Attribute(SquishAttribute::kReceiptRequest, on); }
  void Set_Audit_Request(bool on) override { Squish_Set_Attribute(SquishAttribute::kAuditRequest, on); }
  void Set_Is_Receipt(bool on) override { Squish_Set_Attribute(SquishAttribute::kIsReceipt, on); }
  void Set_File_Request(bool on) override { Squish_Set_Attribute(SquishAttribute::kFileRequest, on); }
  void Write_String(std::string_view text) override { text_buffer += text; }
  void Write_Char(char c) override { text_buffer += c; }
  uint16_t Write_Msg() override;

  char Read_Char() override;
  bool Text_End() override { return text_done; }
  PString Get_From() override { return PString(msg.from); }
  PString Get_To() override { return PString(msg.to); }
  PString Get_Subject() override { return PString(msg.subject); }
  PString Get_Date() override;
  PString Get_Time() override;
  int32_t Get_Reply_To() override { return static_cast<int32_t>(msg.reply_to); }
  int32_t Get_First_Reply() override { return static_cast<int32_t>(msg.replies[0]); }
  int32_t Get_Number() override;
  void Get_Orig(NetAddress& address) override;
  void Get_Dest(NetAddress& address) override;
  bool Is_Local() override { return Has(SquishAttribute::kLocal); }
  bool Is_Crash() override { return Has(SquishAttribute::kCrash); }
  bool Is_Kill_Sent() override { return Has(SquishAttribute::kKillSent); }
  bool Is_Sent() override { return Has(SquishAttribute::kSent); }
  bool Is_File_Attach() override { return Has(SquishAttribute::kFileAttach); }
  bool Is_Receipt_Request() override { return Has(SquishAttribute::kReceiptRequest); }
  bool Is_Audit_Request() override { return Has(SquishAttribute::kAuditRequest); }
  bool Is_Receipt() override { return Has(SquishAttribute::kIsReceipt); }
  bool Is_File_Request() override { return Has(SquishAttribute::kFileRequest); }
  bool Is_Received() override { return Has(SquishAttribute::kReceived); }
  bool Is_Private() override { return Has(SquishAttribute::kPrivate); }
  bool Is_Deleted() override { return false; }
  bool Is_Echoed() override { return !Has(SquishAttribute::kNotEchoed); }

  int32_t Get_Position() override { return Get_Number(); }
  void Set_Position(int32_t position) override { Seek_First(position); }
  void Load_Header() override;
  uint16_t Load_Error() override { return load_error; }
  void Start_Text() override { Squish_Read_Text(frame_offset); }
  void Start_New_Msg() override;
  void Seek_First(int32_t n) override;
  void Seek_Next() override { ++current_position; }
  bool Seek_Found() override { return Get_Number() >= 0; }
  int32_t Get_High_Number() override { return static_cast<int32_t>(base_header.next_id - 1); }
  void Set_Mail_Type(uint8_t) override {}
  uint16_t Delete_Msg() override { return Squish_Kill_Id(loaded_id); }
  void Set_Echoed(bool on) override { Squish_Set_Attribute(SquishAttribute::kNotEchoed, !on); }
  int32_t Get_Text_Position() override { return text_pos; }
  void Set_Text_Position(int32_t position) override { text_pos = position; }

  // --- The format's own operations ---
  uint16_t Squish_Open_Data();
  uint16_t Squish_Open_Index();
  void Squish_Close_Data();
  void Squish_Close_Index();
  // Reads the base header from .sqd: 0, the I/O code, 1001 for a header
  // longer than 356 bytes, 5000 for one that breaks the layout.
  uint16_t Squish_Read_Base_Header();
  uint16_t Squish_Write_Base_Header();
  uint32_t Squish_First_Frame() const { return base_header.first_frame; }
  uint32_t Squish_Base_Mark() const { return base_header.high_water; }
  uint16_t Squish_Read_Frame(uint32_t pos) { return Squish_Read_Frame_At(pos, current_frame); }
  // 0, the I/O code, or 5000 for a frame outside the data file, without
  // signature or with lengths that do not fit.
  uint16_t Squish_Read_Frame_At(uint32_t pos, SquishFrameHeader& frame);
  uint16_t Squish_Write_Frame(uint32_t pos) { return Squish_Write_Frame_At(pos, current_frame); }
  uint16_t Squish_Write_Frame_At(uint32_t pos, const SquishFrameHeader& frame);
  // Joins the frame's neighbours to each other.
  uint16_t Squish_Unlink_Frame(const SquishFrameHeader& frame);
  // The frame at `prev` (when not 0) gets next := pos; frame.prev := prev.
  uint16_t Squish_Link_Frame(uint32_t pos, uint32_t prev, SquishFrameHeader& frame);
  // The smallest free frame strictly longer than `length` (the first of
  // equal ones); none: pos := the end of the frame area, length := 0.
  // Nothing is unlinked here.
  void Squish_Find_Free_Frame(uint32_t& pos, uint32_t& length);
  uint32_t Squish_Next_Frame() const { return current_frame.next; }
  uint16_t Squish_Read_Msg_Header(uint32_t pos);
  uint16_t Squish_Write_Msg_Header(uint32_t pos);
  uint16_t Squish_Write_Text(uint32_t pos);
  void Squish_Read_Text(uint32_t pos);
  void Squish_Rewind_Text() { text_pos = 0; }
  uint16_t Squish_Load_Index();
  uint16_t Squish_Save_Index();
  int64_t Squish_Frame_Of_Current() const;
  uint32_t Squish_Hash_Of_Current() const;
  void Squish_Set_Attribute(uint32_t mask, bool on);
  void Squish_Load_Free_List();
  uint32_t Squish_Max_Id() const;
  // Deletes the message of the id under the lock: 0 when it is gone (also
  // when no such id is indexed), else the code of the lock, of the write
  // that failed before its frame was freed (the message stays), or 5000
  // for a damaged frame or base.
  uint16_t Squish_Kill_Id(uint32_t id);
  // Deletes the message after the skip count while there are more
  // messages than the maximum.
  void Squish_Enforce_Max();

  // The fully qualified base path, without extension.
  const std::string& BasePath() const { return full_path; }
  const SquishBaseHeader& Base_Header() const { return base_header; }
  const std::vector<SquishIndexRecord>& Index() const { return index_records; }
  std::string File_Name(std::string_view extension) const;

 private:
  bool Has(uint32_t mask) const { return (msg.attribute & mask) != 0; }
  uint16_t Read_At(int64_t at, void* buffer, uint32_t count, uint32_t& done);
  uint16_t Write_At(int64_t at, const void* buffer, uint32_t count);
  int64_t Data_Size();
  void Drop_Cached_Free(uint32_t pos);
  // Whether the header, the index and the ends of both chains agree: a
  // write or delete that broke off leaves them apart.
  bool Squish_Consistent();
  // Under the lock: the chain, the index and the header made whole again
  // from the frames the data file holds, with a '!' line.
  uint16_t Squish_Repair();
  // The free frame at `pos` put back where it stood in the free chain.
  void Relink_Free(uint32_t pos, const SquishFrameHeader& frame);
  // Takes the lock on byte 0 of .sqd of the files the base's names lead
  // to: a base another program replaced meanwhile is opened again first.
  // False when the lock or the new open failed.
  bool Take_Lock();
  // Made whole under the lock when Squish_Consistent finds it apart.
  uint16_t Squish_Make_Whole();
  // Whether the index in memory is the one on disk: `header` (as read
  // now) and the index's size are those it was read or written under.
  bool Index_Matches(const uint8_t* header);
  void Stamp_Index(const uint8_t* header);

  std::string base_path;  // as given, without extension
  std::string full_path;  // fully qualified
  FileRec sqd, sqi;
  SquishBaseHeader base_header;
  uint32_t header_len = kSquishBaseHeaderSize;
  uint32_t frame_header_len = kSquishFrameHeaderSize;
  bool header_sound = false;
  bool locked = false;
  bool reopening = false;  // Take_Lock is opening the base again
  bool dirty = false;
  int64_t index_file_size = 0;
  bool index_sound = true;  // the index read under the lock whole
  bool index_read_under_lock = false;
  bool index_sorted = true;  // ids rising, as this program writes them
  // The base header as last read or written here, and the one the index
  // in memory belongs to (index_stamped: known).
  uint8_t disk_header[kSquishBaseHeaderMax] = {};
  uint8_t index_stamp[kSquishBaseHeaderMax] = {};
  bool index_stamped = false;

  std::vector<SquishIndexRecord> index_records;
  std::vector<std::pair<uint32_t, uint32_t>> free_list;  // {offset, frame length}
  bool free_list_loaded = false;

  SquishFrameHeader current_frame;
  SquishMsgHeader msg;
  std::string date_field, time_field;
  std::string text_buffer;
  uint32_t frame_offset = 0;
  uint32_t loaded_id = 0;
  uint16_t load_error = 0;
  int32_t current_position = 0;

  std::string text;
  int32_t text_pos = 0;
  bool text_done = true;
};

}  // namespace zelnor

// JamMsgBase: a message base in the JAM format (jam_records.h), the base
// behind MKAREA type J.
//
// It appends messages, marks messages deleted in place, and never packs or
// renumbers a base. Other programs (tossers, editors) share the files: every
// change of the base header, a message header or the index happens under
// the lock on byte 0 of .jhr (nested), with the base header and the file
// sizes read afresh under it. Reading takes no lock.
//
// Kludges are not part of the text but subfields: PID 7, MSGID 4 and REPLY
// 5 (with their CRCs), PATH 2002, every other kludge whole under 2000; INTL,
// TOPT and FMPT are dropped, the addresses being stored whole. Reading puts
// them back as kludge lines ahead of the text.
//
// Via, SEEN-BY and PATH subfields are read back after the text, as a
// message carries them.
//
// Dates are local wall-clock times, as JAM stores them; the time zone does
// not shift them.
//
// New files are named in lower case (name.jhr, .jdt, .jdx, .jlr); existing
// ones are found in any case. A text longer than the write buffer spills to
// a temporary file in the base's directory, removed on every path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/file_access.h"
#include "msgbase/jam_records.h"
#include "msgbase/msg_base.h"

namespace zelnor {

// The code of a damaged base or message.
constexpr uint16_t kMsgbaseDamaged = 5000;

class JamMsgBase : public MsgBase {
 public:
  JamMsgBase();
  ~JamMsgBase() override;

  void Set_Path(std::string_view path) override;
  uint16_t Open_Base() override;
  uint16_t Close_Base() override;
  bool Stays_Open() const override { return true; }
  uint16_t Resume_Base() override;
  uint16_t Create_Base(int32_t a, int32_t b) override;
  bool Base_Exists() override;
  bool Lock_Base() override;
  bool Unlock_Base() override;

  void Set_Dest(const NetAddress& address) override { dest = address; }
  void Set_Orig(const NetAddress& address) override { orig = address; }
  void Set_From(std::string_view text) override;
  void Set_To(std::string_view text) override;
  void Set_Subject(std::string_view text) override;
  void Set_Cost(uint16_t cost) override { header.cost = cost; }
  void Set_Reply_To(int32_t n) override { header.reply_to = static_cast<uint32_t>(n); }
  void Set_First_Reply(int32_t n) override { header.reply_first = static_cast<uint32_t>(n); }
  void Set_Date(std::string_view text) override;
  void Set_Time(std::string_view text) override;
  void Set_Local(bool on) override { Jam_Set_Attribute(JamAttribute::kLocal, on); }
  void Set_Received(bool on) override { Jam_Set_Attribute(JamAttribute::kReceived, on); }
  void Set_Private(bool on) override { Jam_Set_Attribute(JamAttribute::kPrivate, on); }
  void Set_Crash(bool on) override { Jam_Set_Attribute(JamAttribute::kCrash, on); }
  void Set_Kill_Sent(bool on) override { Jam_Set_Attribute(JamAttribute::kKillSent, on); }
  void Set_Sent(bool on) override { Jam_Set_Attribute(JamAttribute::kSent, on); }
  void Set_File_Attach(bool on) override { Jam_Set_Attribute(JamAttribute::kFileAttach, on); }
  void Set_Receipt_Request(bool on) override { Jam_Set_Attribute(JamAttribute::kReceiptRequest, on); }
  void Set_Audit_Request(bool on) override { Jam_Set_Attribute(JamAttribute::kAuditRequest, on); }
  void Set_Is_Receipt(bool) override {}
  void Set_File_Request(bool on) override { Jam_Set_Attribute(JamAttribute::kFileRequest, on); }
  void Write_String(std::string_view text) override;
  void Write_Kludge_Line(std::string_view text) override;
  void Write_Char(char c) override;
  uint16_t Write_Msg() override;

  char Read_Char() override;
  bool Text_End() override;
  PString Get_From() override { return PString(from); }
  PString Get_To() override { return PString(to); }
  PString Get_Subject() override { return PString(subject); }
  uint16_t Get_Cost() override { return static_cast<uint16_t>(header.cost); }
  PString Get_Date() override { return PString(date_field); }
  PString Get_Time() override { return PString(time_field); }
  int32_t Get_Reply_To() override { return static_cast<int32_t>(header.reply_to); }
  int32_t Get_First_Reply() override { return static_cast<int32_t>(header.reply_first); }
  int32_t Get_Reply_Sibling() override { return static_cast<int32_t>(header.reply_next); }
  void Set_Reply_Sibling(int32_t n) override { header.reply_next = static_cast<uint32_t>(n); }
  // The number the base stands on; right after Write_Msg the new message's.
  int32_t Get_Number() override { return just_written ? written_number : current_number; }
  void Get_Orig(NetAddress& address) override { address = orig; }
  void Get_Dest(NetAddress& address) override { address = dest; }
  bool Is_Local() override { return Has(JamAttribute::kLocal); }
  bool Is_Crash() override { return Has(JamAttribute::kCrash); }
  bool Is_Kill_Sent() override { return Has(JamAttribute::kKillSent); }
  bool Is_Sent() override { return Has(JamAttribute::kSent); }
  bool Is_File_Attach() override { return Has(JamAttribute::kFileAttach); }
  bool Is_Receipt_Request() override { return Has(JamAttribute::kReceiptRequest); }
  bool Is_Audit_Request() override { return Has(JamAttribute::kAuditRequest); }
  bool Is_Receipt() override { return false; }
  bool Is_File_Request() override { return Has(JamAttribute::kFileRequest); }
  bool Is_Received() override { return Has(JamAttribute::kReceived); }
  bool Is_Private() override { return Has(JamAttribute::kPrivate); }
  bool Is_Deleted() override { return Has(JamAttribute::kDeleted); }
  bool Is_Echoed() override { return true; }

  int32_t Get_Position() override { return current_number; }
  void Set_Position(int32_t position) override;
  void Load_Header() override;
  uint16_t Load_Error() override { return load_error; }
  void Start_Text() override;
  void Start_New_Msg() override;
  void Seek_First(int32_t n) override;
  void Seek_Next() override;
  bool Seek_Found() override;
  int32_t Get_High_Number() override;
  void Set_Mail_Type(uint8_t kind) override { mail_type = kind; }
  uint16_t Delete_Msg() override;
  int32_t Get_Text_Position() override { return text_pos; }
  void Set_Text_Position(int32_t position) override { text_pos = position; }

  // Writes the 76 fixed bytes of `header` at the .jhr offset `offset`,
  // under the lock.
  bool Jam_Rewrite_Header(const JamMsgHeader& header, uint32_t offset);

  // The file name of an extension (".jhr" ...): the base path with its
  // last part in lower case.
  std::string File_Name(std::string_view extension) const;

 private:
  bool Has(uint32_t mask) const { return (header.attribute & mask) != 0; }
  void Jam_Set_Attribute(uint32_t mask, bool on);
  // Appends a subfield when it fits the 4000-byte area; else drops it.
  void Jam_Add_Subfield(std::vector<uint8_t>& area, uint16_t kind, std::string_view data);
  // Appends "\x01" + prefix + data + CR to the kludges read before the
  // text, or (trailer) to those read after it.
  void Jam_Add_Kludge_Text(std::string_view prefix, std::string_view data, bool trailer = false);
  // The subject from the files a message attaches or requests: their names
  // in order, one blank between; a name that does not fit is logged ('!').
  void Jam_Enclosed_Subject(const std::vector<std::string>& files);
  // The index record of current_number_ into `record`: 0, the code of a
  // failed read, or 5000 for a number outside the index.
  uint16_t Jam_Locate_Index(JamIndexRecord& record);
  uint16_t Jam_Load_Index_Window(int32_t k);
  void Invalidate_Windows();
  // Reads the base header from the open .jhr; 0, the I/O code, or 5000.
  uint16_t Read_Base_Header();
  // Reads the base header if a resume left it to be read: a writer reads it
  // under the lock anyway, so taking a kept base up reads nothing. False
  // when the base could not be opened again.
  bool Current_Base_Header();
  uint16_t Write_Base_Header();
  // Whether the open files are still the ones the base's names lead to.
  bool Files_Current();
  // Takes the lock on byte 0 of .jhr of the files the names lead to: a base
  // another program replaced meanwhile is opened again first. False when
  // the lock or the new open failed.
  bool Take_Lock();
  // Sizes of the open files: 0 or the code of the first that failed. Under
  // the lock the index's size is the one the lock took.
  uint16_t Sizes(int64_t& jhr, int64_t& jdt, int64_t& jdx);
  uint16_t Write_Text(int64_t at);
  // The end of the last header that .jdx accounts for: a header past it
  // is what a write that broke off between its header and its index
  // record left (or one torn short), and the next message is written over
  // it. Under the lock; `jhr` and `jdx` are the sizes of the files.
  int64_t Jam_Indexed_End(int64_t jhr, int64_t jdx);
  void Drop_Spill();
  // Moves the full write buffer to the spill file (made on first use).
  void Spill_Buffer();

  std::string base_path;
  FileRec jhr_file, jdt_file, jdx_file;
  JamBaseHeader base_header;
  bool base_header_sound = false;
  bool base_header_stale = false;
  int lock_depth = 0;
  bool lock_held = false;
  // The index's size as the lock found it, while it is held; else -1.
  int64_t locked_jdx = -1;
  // What this program's last message left: the ends of .jhr and .jdx and
  // the modification counter. Finding all three so under the lock means
  // no other program wrote since, and .jhr ends with an indexed header.
  int64_t own_jhr = -1, own_jdx = -1;
  uint32_t own_counter = 0;

  // The header loaded or being built.
  JamMsgHeader header;
  NetAddress dest, orig;
  std::string from, to, subject;
  std::string date_field, time_field;
  uint8_t mail_type = 2;
  uint16_t load_error = 0;
  int64_t loaded_offset = -1;

  int32_t current_number = 0;
  bool just_written = false;
  int32_t written_number = 0;

  // Reading the text: positions below 0 fall into the kludge prefix.
  int32_t text_pos = 0;
  int64_t text_end = -1;
  std::string kludge_prefix;
  // Via, SEEN-BY and PATH lines: read after the text, where a message
  // carries them, so that this system's own Via line is met last.
  std::string kludge_trailer;
  // The end of the text proper; text_end_ includes the trailer.
  int64_t body_end = -1;
  std::vector<uint8_t> text_window;
  int64_t window_start = -10;

  // Writing: the kludge subfields, the text waiting in memory and its spill.
  std::vector<uint8_t> kludge_subfields;
  // The subfield area and the header bytes of the message being stored,
  // kept for their room.
  std::vector<uint8_t> write_area, write_bytes;
  std::string text_buffer;
  FileRec spill;
  std::string spill_name;
  int64_t spill_count = 0;
  bool spill_failed = false;
  uint16_t spill_error = 0;  // why the spill failed; 0 when every name was taken

  std::vector<JamIndexRecord> index_window;
  int32_t index_start = -30;
};

}  // namespace zelnor

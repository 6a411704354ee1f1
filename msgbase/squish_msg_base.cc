#include "msgbase/squish_msg_base.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "base/codec.h"
#include "base/date_time.h"
#include "base/log.h"
#include "base/shared_file.h"
#include "msgbase/base_files.h"
#include "msgbase/msgbase_support.h"
#include "platform/console.h"
#include "platform/current_directory.h"

namespace zelnor {

namespace {

bool Is_Sep(char c) { return c == '/' || c == '\\'; }

uint16_t Field(std::string_view text, std::size_t pos, std::size_t len) {
  if (pos >= text.size()) return 0;
  int32_t v = Msgbase_Str_To_Long(text.substr(pos, len));
  return v < 0 || v > 0xFFFF ? 0 : static_cast<uint16_t>(v);
}

uint32_t Swap_Words(uint32_t v) { return (v << 16) | (v >> 16); }

// The base's files stay open to every other program (read-write, deny
// none); the lock on byte 0 of .sqd keeps writers apart.
constexpr uint16_t kReadWriteDenyNone = 0x42;

// Times a base replaced under its lock is opened again before a lock gives up.
constexpr int kReopenTries = 20;

}  // namespace

SquishMsgBase::SquishMsgBase() { Start_New_Msg(); }

SquishMsgBase::~SquishMsgBase() { Close_Base(); }

void SquishMsgBase::Set_Path(std::string_view path) {
  std::string p(path);
  // Only a Squish extension goes: dots elsewhere belong to the name.
  if (p.size() >= 4) {
    std::string ext = Msgbase_Upper(std::string_view(p).substr(p.size() - 4)).str();
    if (ext == ".SQD" || ext == ".SQI" || ext == ".SQL") p.resize(p.size() - 4);
  }
  base_path = p;
  if (!p.empty() && !Is_Sep(p[0])) {
    std::string cwd = Current_Directory();
    if (!cwd.empty()) {
      if (!Is_Sep(cwd.back())) cwd += '/';
      p = cwd + p;
    }
  }
  full_path = p;
}

std::string SquishMsgBase::File_Name(std::string_view extension) const {
  return Base_Lower_Last_Part(base_path) + std::string(extension);
}

bool SquishMsgBase::Base_Exists() { return Shared_File_Exists(File_Name(".sqd")); }

// --- Files ---

uint16_t SquishMsgBase::Read_At(int64_t at, void* buffer, uint32_t count, uint32_t& done) {
  return Shared_Read_At(sqd, at, buffer, count, done);
}

uint16_t SquishMsgBase::Write_At(int64_t at, const void* buffer, uint32_t count) {
  return Shared_Write_At(sqd, at, buffer, count);
}

int64_t SquishMsgBase::Data_Size() {
  int64_t size = 0;
  if (!sqd.Is_Open() || Shared_Size(sqd, size) != 0) return -1;
  return size;
}

uint16_t SquishMsgBase::Squish_Open_Index() {
  if (sqi.Is_Open()) return 0;
  return Shared_Open(sqi, File_Name(".sqi"), kReadWriteDenyNone, OpenAction::kOpenExisting);
}

uint16_t SquishMsgBase::Squish_Open_Data() {
  if (sqd.Is_Open()) return 0;
  if (const uint16_t code =
          Shared_Open(sqd, File_Name(".sqd"), kReadWriteDenyNone, OpenAction::kOpenExisting);
      code != 0)
    return code;
  return Squish_Read_Base_Header();
}

void SquishMsgBase::Squish_Close_Data() { Shared_Close(sqd); }
void SquishMsgBase::Squish_Close_Index() { Shared_Close(sqi); }

uint16_t SquishMsgBase::Squish_Read_Base_Header() {
  header_sound = false;
  uint8_t bytes[kSquishBaseHeaderMax] = {};
  uint32_t done = 0;
  uint16_t code = Read_At(0, bytes, sizeof bytes, done);
  if (code != 0) return code;
  SquishBaseHeader h;
  if (!Squish_Base_Header_Decode(std::span<const uint8_t>(bytes, done), h)) return kSquishDamaged;
  if (h.length == 0) h.length = static_cast<uint16_t>(header_len);
  if (h.length > kSquishBaseHeaderMax) return kSquishHeaderTooLong;
  if (h.length < kSquishBaseHeaderSize || h.length > done) return kSquishDamaged;
  if (h.frame_header_len == 0) h.frame_header_len = static_cast<uint16_t>(frame_header_len);
  if (h.frame_header_len != kSquishFrameHeaderSize) return kSquishDamaged;
  if (h.end_frame < h.length) return kSquishDamaged;
  header_len = h.length;
  frame_header_len = h.frame_header_len;
  base_header = h;
  header_sound = true;
  std::memcpy(disk_header, bytes, sizeof disk_header);
  return 0;
}

uint16_t SquishMsgBase::Squish_Write_Base_Header() {
  uint8_t bytes[kSquishBaseHeaderMax];
  Squish_Base_Header_Encode(base_header, bytes);
  const uint16_t code = Write_At(0, bytes, header_len);
  if (code == 0) std::memcpy(disk_header, bytes, sizeof disk_header);
  return code;
}

bool SquishMsgBase::Index_Matches(const uint8_t* header) {
  if (!index_stamped || !sqi.Is_Open()) return false;
  int64_t size = 0;
  if (Shared_Size(sqi, size) != 0 || size != index_file_size) return false;
  return std::memcmp(header, index_stamp, header_len) == 0;
}

void SquishMsgBase::Stamp_Index(const uint8_t* header) {
  std::memcpy(index_stamp, header, sizeof index_stamp);
  index_stamped = true;
}

uint16_t SquishMsgBase::Squish_Load_Index() {
  index_records.clear();
  index_stamped = false;
  if (!sqi.Is_Open()) return kSquishNoIndex;
  int64_t size = 0;
  uint16_t code = Shared_Size(sqi, size);
  if (code == 0 && Shared_Seek(sqi, 0) != 0) code = kSquishIndexNotPositioned;
  if (code != 0) return code;
  index_file_size = size;
  std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
  uint32_t done = 0;
  if (size > 0) {
    code = Shared_Read(sqi, bytes.data(), static_cast<uint32_t>(size), done);
    if (code != 0) return code;
  }
  index_records.reserve(done / kSquishIndexSize);
  index_sorted = true;
  for (uint32_t i = 0; i + kSquishIndexSize <= done; i += kSquishIndexSize) {
    const SquishIndexRecord r = Squish_Index_Decode(&bytes[i]);
    if (!index_records.empty() && index_records.back().id >= r.id) index_sorted = false;
    index_records.push_back(r);
  }
  return 0;
}

uint16_t SquishMsgBase::Squish_Save_Index() {
  if (!sqi.Is_Open()) return kSquishNoIndex;
  std::vector<uint8_t> bytes(index_records.size() * kSquishIndexSize);
  for (std::size_t i = 0; i < index_records.size(); ++i)
    Squish_Index_Encode(index_records[i], &bytes[i * kSquishIndexSize]);
  if (Shared_Seek(sqi, 0) != 0) return kSquishIndexNotPositioned;
  // The records first, then the cut: a file cut first and not written
  // would lose the whole index.
  if (const uint16_t code = Shared_Write(sqi, bytes.data(), static_cast<uint32_t>(bytes.size())); code != 0)
    return code;
  return Shared_Cut(sqi, static_cast<int64_t>(bytes.size()));
}

uint16_t SquishMsgBase::Open_Base() {
  Close_Base();
  if (Squish_Open_Index() != 0) return kSquishNoIndexFile;
  uint16_t code = Squish_Open_Data();
  if (code == kSquishDamaged) {
    // A base whose making broke off (no whole header, no message indexed)
    // is made again.
    int64_t data = Data_Size(), index = 0;
    if (data >= 0 && data < static_cast<int64_t>(kSquishBaseHeaderSize) && Shared_Size(sqi, index) == 0 &&
        index == 0) {
      Close_Base();
      Log_Line("   Made again the Squish base " + full_path + " a failed run left half made", '!');
      if (const uint16_t made = Create_Base(0, 0); made != 0) return made;
      if (Squish_Open_Index() != 0) return kSquishNoIndexFile;
      code = Squish_Open_Data();
    }
  }
  if (code == 0) code = Squish_Load_Index();
  if (code == 0) Stamp_Index(disk_header);
  if (code == 0) code = Squish_Make_Whole();
  if (code != 0) {
    Close_Base();
    return code;
  }
  current_position = 0;
  return 0;
}

uint16_t SquishMsgBase::Squish_Make_Whole() {
  // A base a broken-off write left apart is made whole under the lock
  // (another copy at work holds it, and is waited for).
  uint16_t code = 0;
  if (!Squish_Consistent()) {
    if (!Lock_Base())
      code = kSquishLockFailed;
    else if (!Squish_Consistent())
      code = kSquishDamaged;
    Unlock_Base();
  }
  return code;
}

uint16_t SquishMsgBase::Resume_Base() {
  if (!Shared_Is_Same_File(sqd) || !Shared_Is_Same_File(sqi)) return Open_Base();
  if (locked) Unlock_Base();
  // The header afresh, as an open reads it; the index again only when the
  // header or the index's size moved since it was read or written here.
  uint16_t code = Squish_Read_Base_Header();
  if (code == 0 && !Index_Matches(disk_header)) {
    code = Squish_Load_Index();
    if (code == 0) Stamp_Index(disk_header);
  }
  if (code == 0) code = Squish_Make_Whole();
  if (code != 0) return Open_Base();
  current_position = 0;
  return 0;
}

uint16_t SquishMsgBase::Close_Base() {
  if (locked) Unlock_Base();
  Squish_Close_Data();
  Squish_Close_Index();
  free_list_loaded = false;
  return 0;
}

uint16_t SquishMsgBase::Create_Base(int32_t max_msgs, int32_t keep_days) {
  if (sqd.Is_Open()) return kSquishAlreadyOpen;
  if (full_path.find_first_of("/\\") != std::string::npos) {
    Console_Write(Screen_Safe_Text("##" + full_path));
    Console_Line_End();
    Base_Make_Directory(Base_Directory_Of(base_path));
  }
  SquishBaseHeader h;
  h.base_name = full_path;
  h.max_msg = static_cast<uint32_t>(max_msgs);
  h.keep_days = static_cast<uint16_t>(keep_days);
  h.frame_header_len = kSquishFrameHeaderSize;
  uint8_t bytes[kSquishBaseHeaderMax];
  Squish_Base_Header_Encode(h, bytes);
  const uint16_t code = Shared_Write_Named(File_Name(".sqd"), bytes, kSquishBaseHeaderSize, 0);
  Shared_Write_Named(File_Name(".sqi"), nullptr, 0, 0);
  Shared_Write_Named(File_Name(".sql"), nullptr, 0, 0);
  return code;
}

// --- Locking ---

bool SquishMsgBase::Take_Lock() {
  for (int tries = 0;; ++tries) {
    if (!sqd.Is_Open() || Shared_Lock_Range(sqd, 0, 1) != 0) return false;
    if (reopening || (Shared_Is_Same_File(sqd) && Shared_Is_Same_File(sqi))) return true;
    // Another program (a packer) put new files in the base's place while
    // this one waited for the lock; what went into the old files now would
    // be lost. The base is opened again by its names, keeping its place,
    // and the lock taken on the new files.
    Shared_Unlock_Range(sqd, 0, 1);
    if (tries == kReopenTries) return false;
    const int32_t at = current_position;
    reopening = true;
    const uint16_t code = Open_Base();
    reopening = false;
    if (code != 0) return false;
    current_position = at;
  }
}

bool SquishMsgBase::Lock_Base() {
  if (locked) return true;
  locked = Take_Lock();
  dirty = false;
  if (locked) {
    // What could not be read under the lock is not written either. The
    // index is read again only when the header or the index's size moved
    // since this program read or wrote them: every message stored or
    // deleted changes the header (its next id or its count).
    index_sound = Squish_Read_Base_Header() == 0;
    const bool kept = index_sound && Index_Matches(disk_header);
    index_read_under_lock = !kept;
    if (index_sound && !kept) {
      index_sound = Squish_Load_Index() == 0;
      if (index_sound) Stamp_Index(disk_header);
    }
    if (index_sound && !Squish_Consistent()) index_sound = Squish_Repair() == 0;
    // The free frames known stay known while nothing else wrote.
    if (!kept) free_list_loaded = false;
  }
  return locked;
}

bool SquishMsgBase::Unlock_Base() {
  if (!locked) return true;
  // A damaged header read under the lock is never written back.
  // The header first: a delete that breaks off in between leaves a count
  // the index does not match, which the next lock repairs.
  uint16_t code = 0;
  if (dirty && header_sound) {
    code = Squish_Write_Base_Header();
    if (code == 0) code = Squish_Save_Index();
    if (code == 0)
      Stamp_Index(disk_header);
    else
      index_stamped = false;
  }
  dirty = false;
  locked = false;
  index_read_under_lock = false;
  const bool unlocked = Shared_Unlock_Range(sqd, 0, 1) == 0;
  return unlocked && code == 0;
}

// --- Frames ---

uint16_t SquishMsgBase::Squish_Read_Frame_At(uint32_t pos, SquishFrameHeader& frame) {
  const int64_t size = Data_Size();
  if (size < 0) return kSquishDamaged;
  if (pos < header_len || static_cast<int64_t>(pos) + frame_header_len > size) return kSquishDamaged;
  uint8_t bytes[kSquishFrameHeaderSize];
  uint32_t done = 0;
  uint16_t code = Read_At(pos, bytes, sizeof bytes, done);
  if (code != 0) return code;
  SquishFrameHeader f;
  if (!Squish_Frame_Decode(std::span<const uint8_t>(bytes, done), f)) return kSquishDamaged;
  if (f.signature != kSquishFrameSignature ||
      static_cast<int64_t>(pos) + frame_header_len + f.frame_length > size)
    return kSquishDamaged;
  if (f.frame_type != kSquishFrameFree &&
      (f.msg_length < kSquishMsgHeaderSize || f.msg_length > f.frame_length ||
       f.control_length > f.msg_length - kSquishMsgHeaderSize))
    return kSquishDamaged;
  frame = f;
  return 0;
}

uint16_t SquishMsgBase::Squish_Write_Frame_At(uint32_t pos, const SquishFrameHeader& frame) {
  uint8_t bytes[kSquishFrameHeaderSize];
  Squish_Frame_Encode(frame, bytes);
  return Write_At(pos, bytes, sizeof bytes);
}

uint16_t SquishMsgBase::Squish_Unlink_Frame(const SquishFrameHeader& frame) {
  SquishFrameHeader other;
  if (frame.prev != 0) {
    uint16_t code = Squish_Read_Frame_At(frame.prev, other);
    if (code != 0) return code;
    other.next = frame.next;
    if ((code = Squish_Write_Frame_At(frame.prev, other)) != 0) return code;
  }
  if (frame.next != 0) {
    uint16_t code = Squish_Read_Frame_At(frame.next, other);
    if (code != 0) return code;
    other.prev = frame.prev;
    if ((code = Squish_Write_Frame_At(frame.next, other)) != 0) return code;
  }
  return 0;
}

uint16_t SquishMsgBase::Squish_Link_Frame(uint32_t pos, uint32_t prev, SquishFrameHeader& frame) {
  if (prev != 0) {
    SquishFrameHeader other;
    uint16_t code = Squish_Read_Frame_At(prev, other);
    if (code != 0) return code;
    other.next = pos;
    if ((code = Squish_Write_Frame_At(prev, other)) != 0) return code;
  }
  frame.prev = prev;
  return 0;
}

void SquishMsgBase::Squish_Load_Free_List() {
  free_list.clear();
  std::set<uint32_t> seen;
  uint32_t pos = base_header.first_free;
  while (pos != 0 && free_list.size() < kSquishFreeCache && seen.insert(pos).second) {
    SquishFrameHeader f;
    if (Squish_Read_Frame_At(pos, f) != 0 || f.frame_type != kSquishFrameFree) break;
    free_list.emplace_back(pos, f.frame_length);
    pos = f.next;
  }
  free_list_loaded = true;
}

void SquishMsgBase::Drop_Cached_Free(uint32_t pos) {
  for (auto& e : free_list)
    if (e.first == pos) e = {0, 0};
}

void SquishMsgBase::Squish_Find_Free_Frame(uint32_t& pos, uint32_t& length) {
  if (!free_list_loaded) Squish_Load_Free_List();
  const uint32_t needed = length;
  std::size_t best = free_list.size();
  for (std::size_t i = 0; i < free_list.size(); ++i) {
    const auto& e = free_list[i];
    if (e.first == 0 || e.second <= needed) continue;
    if (best == free_list.size() || e.second < free_list[best].second) best = i;
  }
  if (best == free_list.size()) {
    pos = base_header.end_frame;
    length = 0;
    return;
  }
  pos = free_list[best].first;
  length = free_list[best].second;
}

// --- Message headers and texts ---

uint16_t SquishMsgBase::Squish_Read_Msg_Header(uint32_t pos) {
  uint8_t bytes[kSquishMsgHeaderSize];
  uint32_t done = 0;
  uint16_t code = Read_At(static_cast<int64_t>(pos) + frame_header_len, bytes, sizeof bytes, done);
  if (code != 0) return code;
  SquishMsgHeader h;
  if (!Squish_Msg_Header_Decode(std::span<const uint8_t>(bytes, done), h)) return kSquishDamaged;
  msg = h;
  return 0;
}

uint16_t SquishMsgBase::Squish_Write_Msg_Header(uint32_t pos) {
  uint8_t bytes[kSquishMsgHeaderSize];
  Squish_Msg_Header_Encode(msg, bytes);
  return Write_At(static_cast<int64_t>(pos) + frame_header_len, bytes, sizeof bytes);
}

uint16_t SquishMsgBase::Squish_Write_Text(uint32_t pos) {
  if (text_buffer.empty()) return 0;
  return Write_At(static_cast<int64_t>(pos) + frame_header_len + kSquishMsgHeaderSize, text_buffer.data(),
                  static_cast<uint32_t>(text_buffer.size()));
}

void SquishMsgBase::Squish_Read_Text(uint32_t pos) {
  text.clear();
  text_pos = 0;
  text_done = false;
  line_flag = 0;
  if (load_error != 0 || pos == 0) {
    text_done = true;
    return;
  }
  const uint32_t length = current_frame.msg_length - kSquishMsgHeaderSize;
  std::string bytes(length, '\0');
  uint32_t done = 0;
  if (length > 0 && Read_At(static_cast<int64_t>(pos) + frame_header_len + kSquishMsgHeaderSize, bytes.data(),
                            length, done) != 0)
    done = 0;
  bytes.resize(done);
  // Kludges other programs keep in the control information come first, one
  // line each.
  const std::string_view control =
      std::string_view(bytes).substr(0, std::min<std::size_t>(current_frame.control_length, done));
  std::size_t at = 0;
  while (at < control.size()) {
    std::size_t end = control.find('\x01', at + 1);
    if (end == std::string_view::npos) end = control.size();
    std::string_view entry = control.substr(at, end - at);
    while (!entry.empty() && entry.front() == '\x01') entry.remove_prefix(1);
    if (std::size_t nul = entry.find('\0'); nul != std::string_view::npos) entry = entry.substr(0, nul);
    if (!entry.empty()) {
      text += '\x01';
      for (char c : entry) text += (c == '\r' || c == '\n') ? ' ' : c;
      text += '\r';
    }
    at = end;
  }
  std::string_view body = std::string_view(bytes).substr(control.size());
  if (std::size_t nul = body.find('\0'); nul != std::string_view::npos) body = body.substr(0, nul);
  text += body;
}

char SquishMsgBase::Read_Char() {
  if (text_pos < 0 || static_cast<std::size_t>(text_pos) >= text.size()) {
    text_done = true;
    return 0;
  }
  return text[static_cast<std::size_t>(text_pos++)];
}

// --- Index ---

int64_t SquishMsgBase::Squish_Frame_Of_Current() const {
  if (current_position < 1 || static_cast<std::size_t>(current_position) > index_records.size()) return -1;
  return index_records[static_cast<std::size_t>(current_position - 1)].offset;
}

uint32_t SquishMsgBase::Squish_Hash_Of_Current() const {
  if (current_position < 1 || static_cast<std::size_t>(current_position) > index_records.size()) return 0;
  return index_records[static_cast<std::size_t>(current_position - 1)].hash;
}

uint32_t SquishMsgBase::Squish_Max_Id() const {
  uint32_t high = 0;
  for (const auto& r : index_records) high = std::max(high, r.id);
  return high;
}

int32_t SquishMsgBase::Get_Number() {
  if (current_position < 1 || static_cast<std::size_t>(current_position) > index_records.size()) return -1;
  const uint32_t id = index_records[static_cast<std::size_t>(current_position - 1)].id;
  return id > 0x7FFFFFFFu ? -1 : static_cast<int32_t>(id);
}

void SquishMsgBase::Seek_First(int32_t n) {
  current_position = 1;
  // The index as it stands on disk: read again unless the header and the
  // index's size show it unchanged since it was read or written here.
  uint8_t header[kSquishBaseHeaderMax] = {};
  uint32_t done = 0;
  const bool read = sqd.Is_Open() && Read_At(0, header, header_len, done) == 0 && done == header_len;
  if (!read || !Index_Matches(header)) {
    Squish_Load_Index();
    if (read) Stamp_Index(header);
  }
  auto below = [n](const SquishIndexRecord& r) { return static_cast<int64_t>(r.id) < n; };
  if (index_sorted) {
    current_position += static_cast<int32_t>(
        std::partition_point(index_records.begin(), index_records.end(), below) - index_records.begin());
    return;
  }
  while (static_cast<std::size_t>(current_position) <= index_records.size() &&
         below(index_records[static_cast<std::size_t>(current_position - 1)]))
    ++current_position;
}

void SquishMsgBase::Load_Header() {
  load_error = 0;
  line_flag = 0;
  text.clear();
  text_done = true;
  const int64_t offset = Squish_Frame_Of_Current();
  if (offset < 0) {
    frame_offset = 0;
    return;
  }
  frame_offset = static_cast<uint32_t>(offset);
  loaded_id = index_records[static_cast<std::size_t>(current_position - 1)].id;
  SquishFrameHeader f;
  uint16_t code = Squish_Read_Frame_At(frame_offset, f);
  if (code == 0 && f.frame_type == kSquishFrameFree) code = kSquishDamaged;
  if (code == 0) {
    current_frame = f;
    code = Squish_Read_Msg_Header(frame_offset);
  }
  if (code != 0) {
    load_error = code;
    msg = SquishMsgHeader{};
  }
}

// --- Header fields ---

void SquishMsgBase::Squish_Set_Attribute(uint32_t mask, bool on) {
  if (on)
    msg.attribute |= mask;
  else
    msg.attribute &= ~mask;
}

void SquishMsgBase::Set_Dest(const NetAddress& a) {
  msg.dest[0] = a.zone;
  msg.dest[1] = a.net;
  msg.dest[2] = a.node;
  msg.dest[3] = a.point;
}

void SquishMsgBase::Set_Orig(const NetAddress& a) {
  msg.orig[0] = a.zone;
  msg.orig[1] = a.net;
  msg.orig[2] = a.node;
  msg.orig[3] = a.point;
}

void SquishMsgBase::Get_Dest(NetAddress& a) {
  a = NetAddress{msg.dest[0], msg.dest[1], msg.dest[2], msg.dest[3]};
}

void SquishMsgBase::Get_Orig(NetAddress& a) {
  a = NetAddress{msg.orig[0], msg.orig[1], msg.orig[2], msg.orig[3]};
}

PString SquishMsgBase::Get_Date() { return Msgbase_Packed_Date_Text(Swap_Words(msg.date_written)); }

PString SquishMsgBase::Get_Time() {
  return Msgbase_Packed_Time_Text(Swap_Words(msg.date_written)).substr1(1, 5);
}

// --- Writing ---

void SquishMsgBase::Start_New_Msg() {
  msg = SquishMsgHeader{};
  current_frame = SquishFrameHeader{};
  text_buffer.clear();
  const uint32_t now = Msgbase_Packed_Now();
  date_field = Msgbase_Packed_Date_Text(now).str();
  time_field = Msgbase_Packed_Time_Text(now).str().substr(0, 5);
}

uint16_t SquishMsgBase::Write_Msg() {
  text_buffer += '\0';
  {
    DateTimeRec dt;
    std::string_view d(date_field), t(time_field);
    dt.month = Field(d, 0, 2);
    dt.day = Field(d, 3, 2);
    const uint16_t yy = Field(d, 6, 2);
    dt.year = static_cast<uint16_t>(yy > 79 ? 1900 + yy : 2000 + yy);
    dt.hour = Field(t, 0, 2);
    dt.minute = Field(t, 3, 2);
    dt.second = 0;
    std::string text = Msgbase_Format_Date("DD NNN YY  ", dt).str();
    text += t.substr(0, 5);
    text += ":00";
    msg.date_text = text;
    msg.date_written = DateTime_Pack_Swapped(dt);
    DateTimeRec now;
    DateTime_Now(now);
    msg.date_arrived = DateTime_Pack_Swapped(now);
  }
  const bool took_lock = !locked;
  if (took_lock && !Lock_Base()) {
    text_buffer.clear();
    return kSquishLockFailed;
  }
  uint16_t code = header_sound && index_sound ? 0 : kSquishDamaged;
  const uint64_t needed = static_cast<uint64_t>(text_buffer.size()) + kSquishMsgHeaderSize;
  const int64_t size = Data_Size();
  if (code == 0 && (size < 0 || needed > 0x7FFFFFFFu || base_header.end_frame > size ||
                    base_header.end_frame + frame_header_len + needed > 0xFFFFFFFFu))
    code = kSquishDamaged;
  uint32_t pos = 0, length = static_cast<uint32_t>(needed);
  SquishFrameHeader reused;
  if (code == 0) {
    Squish_Find_Free_Frame(pos, length);
    if (length > 0 && (Squish_Read_Frame_At(pos, reused) != 0 || reused.frame_type != kSquishFrameFree ||
                       reused.frame_length != length)) {
      // The cache no longer fits the file: append instead.
      free_list_loaded = false;
      pos = base_header.end_frame;
      length = 0;
    }
  }
  SquishFrameHeader last;
  if (code == 0 && base_header.last_frame != 0) code = Squish_Read_Frame_At(base_header.last_frame, last);
  // In this order, each step undone when a later one fails: the frame's
  // body (nothing names it yet), its index record, the reused frame taken
  // out of the free chain, the link from the last message, the header. A
  // run killed in between leaves the index and the header apart, which
  // the next lock repairs from the chain.
  const std::size_t count = index_records.size();
  const SquishIndexRecord record{pos, base_header.next_id, Squish_Hash(msg.to.substr(0, 35))};
  bool indexed = false, unlinked = false, linked = false;
  if (code == 0) {
    SquishFrameHeader f;
    f.next = 0;
    f.prev = base_header.last_frame;
    f.frame_type = kSquishFrameMessage;
    f.control_length = 0;
    f.msg_length = static_cast<uint32_t>(needed);
    f.frame_length = length > 0 ? length : static_cast<uint32_t>(needed);
    current_frame = f;
    if (length == 0) code = Squish_Write_Frame(pos);
    if (code == 0) code = Squish_Write_Msg_Header(pos);
    if (code == 0) code = Squish_Write_Text(pos);
  }
  if (code == 0) {
    uint8_t bytes[kSquishIndexSize];
    Squish_Index_Encode(record, bytes);
    indexed = true;
    code = Shared_Write_At(sqi, static_cast<int64_t>(count * kSquishIndexSize), bytes, sizeof bytes);
  }
  SquishBaseHeader h = base_header;
  if (code == 0 && length > 0) {
    unlinked = true;
    Drop_Cached_Free(pos);
    code = Squish_Unlink_Frame(reused);
    if (h.first_free == pos) h.first_free = reused.next;
    if (h.last_free == pos) h.last_free = reused.prev;
    if (code == 0) code = Squish_Write_Frame(pos);
  }
  if (code == 0 && h.last_frame != 0) {
    linked = true;
    last.next = pos;
    code = Squish_Write_Frame_At(h.last_frame, last);
  }
  if (code == 0) {
    if (length == 0) h.end_frame = static_cast<uint32_t>(pos + frame_header_len + needed);
    if (h.last_frame == 0) h.first_frame = pos;
    h.last_frame = pos;
    h.num_msg = static_cast<uint32_t>(count + 1);
    h.next_id += 1;
    h.high_msg = h.num_msg;
    const SquishBaseHeader kept = base_header;
    base_header = h;
    code = Squish_Write_Base_Header();
    if (code != 0) base_header = kept;
  }
  if (code != 0) {
    if (linked) {
      last.next = 0;
      Squish_Write_Frame_At(base_header.last_frame, last);
    }
    if (unlinked) {
      Relink_Free(pos, reused);
      free_list_loaded = false;
    }
    if (indexed) Shared_Cut(sqi, static_cast<int64_t>(count * kSquishIndexSize));
    index_stamped = false;
  } else {
    if (!index_records.empty() && index_records.back().id >= record.id) index_sorted = false;
    index_records.push_back(record);
    index_file_size = static_cast<int64_t>(index_records.size() * kSquishIndexSize);
    // The index in memory is the one on disk under the header just written.
    Stamp_Index(disk_header);
    Squish_Enforce_Max();
    current_position = static_cast<int32_t>(index_records.size());
  }
  // The message stands once its header is written: what the unlock
  // writes besides (the deletes of the maximum) is not part of it.
  if (took_lock) Unlock_Base();
  text_buffer.clear();
  return code;
}

// --- Deleting ---

uint16_t SquishMsgBase::Squish_Kill_Id(uint32_t id) {
  const bool took_lock = !locked;
  if (took_lock && !Lock_Base()) return kSquishLockFailed;
  // The whole index is written back below: it is read under the lock
  // first, so a record another program changed in place is kept.
  if (header_sound && index_sound && !index_read_under_lock) {
    index_sound = Squish_Load_Index() == 0;
    index_read_under_lock = index_sound;
    if (index_sound) Stamp_Index(disk_header);
  }
  auto it = std::find_if(index_records.begin(), index_records.end(),
                         [&](const SquishIndexRecord& r) { return r.id == id; });
  SquishFrameHeader f;
  uint16_t code = 0;
  if (!header_sound || !index_sound) {
    code = kSquishDamaged;
  } else if (it != index_records.end() && (code = Squish_Read_Frame_At(it->offset, f)) == 0 &&
             f.frame_type != kSquishFrameFree) {
    const uint32_t pos = it->offset;
    const SquishBaseHeader before = base_header;
    dirty = true;
    {
      // The lower count first: a delete broken off after it leaves a count
      // the index does not match, which the next lock repairs.
      base_header.num_msg = static_cast<uint32_t>(index_records.size() - 1);
      if (base_header.high_msg > 0) base_header.high_msg -= 1;
      code = Squish_Write_Base_Header();
      base_header = before;
    }
    if (base_header.first_frame == pos) base_header.first_frame = f.next;
    if (base_header.last_frame == pos) base_header.last_frame = f.prev;
    if (code == 0) code = Squish_Unlink_Frame(f);
    f.frame_type = kSquishFrameFree;
    SquishFrameHeader tail;
    if (base_header.first_free == 0 || base_header.last_free == 0 ||
        Squish_Read_Frame_At(base_header.last_free, tail) != 0) {
      // An empty free chain, or one whose end cannot be read: the frame
      // starts the chain anew.
      base_header.first_free = base_header.last_free = pos;
      f.next = f.prev = 0;
    } else {
      f.next = 0;
      f.prev = base_header.last_free;
      tail.next = pos;
      if (code == 0) code = Squish_Write_Frame_At(base_header.last_free, tail);
      base_header.last_free = pos;
    }
    // The frame marked free is the delete: until then the message frame
    // stays where its index record names it, and the next lock links it
    // back into the chain.
    if (code == 0) code = Squish_Write_Frame_At(pos, f);
    if (code != 0) {
      base_header = before;
    } else {
      if (free_list_loaded) {
        auto slot =
            std::find_if(free_list.begin(), free_list.end(), [](const auto& e) { return e.first == 0; });
        if (slot != free_list.end())
          *slot = {pos, f.frame_length};
        else if (free_list.size() < kSquishFreeCache)
          free_list.emplace_back(pos, f.frame_length);
      }
      index_records.erase(it);
      index_stamped = false;
      base_header.num_msg = static_cast<uint32_t>(index_records.size());
      if (base_header.high_msg > 0) base_header.high_msg -= 1;
    }
  }
  // The index and the base header are saved when the lock goes; the
  // message is gone with its frame freed, whether or not they follow.
  if (took_lock) Unlock_Base();
  return code;
}

// --- Repair ---

bool SquishMsgBase::Squish_Consistent() {
  if (!header_sound) return true;  // refused elsewhere, never repaired
  // A frame that cannot be read for an I/O error proves nothing.
  auto bad = [](uint16_t code) { return code == kSquishDamaged; };
  const SquishBaseHeader& h = base_header;
  if (index_file_size % static_cast<int64_t>(kSquishIndexSize) != 0 || index_records.size() != h.num_msg)
    return false;
  const int64_t size = Data_Size();
  if (size < 0 || h.end_frame > size) return false;
  if ((h.first_free == 0) != (h.last_free == 0)) return false;
  SquishFrameHeader f;
  if (index_records.empty()) {
    if (h.first_frame != 0 || h.last_frame != 0) return false;
  } else {
    if (h.first_frame == 0 || index_records.back().offset != h.last_frame) return false;
    if (const uint16_t code = Squish_Read_Frame_At(h.last_frame, f); code != 0) return !bad(code);
    if (f.frame_type != kSquishFrameMessage || f.next != 0) return false;
  }
  if (h.first_free != 0) {
    if (const uint16_t code = Squish_Read_Frame_At(h.first_free, f); code != 0) return !bad(code);
    if (f.frame_type != kSquishFrameFree) return false;
  }
  if (h.last_free != 0) {
    if (const uint16_t code = Squish_Read_Frame_At(h.last_free, f); code != 0) return !bad(code);
    if (f.frame_type != kSquishFrameFree || f.next != 0) return false;
  }
  return true;
}

uint16_t SquishMsgBase::Squish_Repair() {
  SquishBaseHeader h = base_header;
  const std::size_t listed = index_records.size();
  // The messages: every message frame of the chain and of the index, in
  // the order of their ids; a frame no index record names (linked by a
  // write that broke off) gets the next id.
  std::vector<std::pair<uint32_t, SquishIndexRecord>> found;  // {id order key, record}
  std::set<uint32_t> taken;
  std::vector<uint32_t> unnamed;
  // A read that fails for an I/O error (not for damage) ends the repair
  // before anything is written: a frame it could not read is no proof.
  uint16_t failed = 0;
  auto is_message = [&](uint32_t pos, SquishFrameHeader& f) {
    if (pos == 0) return false;
    const uint16_t code = Squish_Read_Frame_At(pos, f);
    if (code != 0 && code != kSquishDamaged && failed == 0) failed = code;
    return code == 0 && f.frame_type == kSquishFrameMessage;
  };
  SquishFrameHeader f;
  for (const auto& r : index_records)
    if (!taken.count(r.offset) && is_message(r.offset, f)) {
      taken.insert(r.offset);
      found.emplace_back(r.id, r);
    }
  std::set<uint32_t> walked;
  for (uint32_t pos = h.first_frame; walked.insert(pos).second && is_message(pos, f); pos = f.next)
    if (taken.insert(pos).second) unnamed.push_back(pos);
  if (failed != 0) return failed;
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  uint32_t next_id = h.next_id;
  for (const auto& r : found) next_id = std::max(next_id, r.second.id + 1);
  const SquishMsgHeader kept = msg;  // a message being written keeps its fields
  for (uint32_t pos : unnamed) {
    uint32_t hash = 0;
    if (Squish_Read_Msg_Header(pos) == 0) hash = Squish_Hash(msg.to.substr(0, 35));
    found.emplace_back(next_id, SquishIndexRecord{pos, next_id, hash});
    ++next_id;
  }
  msg = kept;
  // The chain made to run through them in that order.
  uint64_t end = header_len;
  for (std::size_t i = 0; i < found.size(); ++i) {
    const uint32_t pos = found[i].second.offset;
    if (Squish_Read_Frame_At(pos, f) != 0) continue;
    end = std::max<uint64_t>(end, pos + frame_header_len + f.frame_length);
    const uint32_t prev = i > 0 ? found[i - 1].second.offset : 0;
    const uint32_t next = i + 1 < found.size() ? found[i + 1].second.offset : 0;
    if (f.prev != prev || f.next != next) {
      f.prev = prev;
      f.next = next;
      Squish_Write_Frame_At(pos, f);
    }
  }
  // The free chain as far as it holds free frames; the rest of its room
  // stays unused.
  uint32_t first_free = 0, last_free = 0;
  SquishFrameHeader tail;
  walked.clear();
  for (uint32_t pos = h.first_free; pos != 0 && !taken.count(pos) && walked.insert(pos).second;) {
    if (Squish_Read_Frame_At(pos, f) != 0 || f.frame_type != kSquishFrameFree) break;
    end = std::max<uint64_t>(end, pos + frame_header_len + f.frame_length);
    if (first_free == 0) first_free = pos;
    last_free = pos;
    tail = f;
    pos = f.next;
  }
  if (last_free != 0 && tail.next != 0) {
    tail.next = 0;
    Squish_Write_Frame_At(last_free, tail);
  }
  const int64_t size = Data_Size();
  if (h.end_frame < end || (size >= 0 && h.end_frame > size)) h.end_frame = static_cast<uint32_t>(end);
  h.first_frame = found.empty() ? 0 : found.front().second.offset;
  h.last_frame = found.empty() ? 0 : found.back().second.offset;
  h.first_free = first_free;
  h.last_free = last_free;
  h.num_msg = h.high_msg = static_cast<uint32_t>(found.size());
  h.next_id = next_id;
  index_records.clear();
  for (const auto& r : found) index_records.push_back(r.second);
  // The index before the header: a repair broken off is repaired again.
  index_sorted = true;
  index_stamped = false;
  uint16_t code = Squish_Save_Index();
  if (code == 0) {
    index_file_size = static_cast<int64_t>(index_records.size() * kSquishIndexSize);
    base_header = h;
    code = Squish_Write_Base_Header();
    if (code == 0) Stamp_Index(disk_header);
  }
  free_list_loaded = false;
  Log_Line("   Repaired the Squish base " + full_path + ": " + std::to_string(found.size()) +
               " messages (the index held " + std::to_string(listed) + ")" +
               (code != 0 ? ", not written: error " + std::to_string(code) : std::string()),
           '!');
  return code;
}

void SquishMsgBase::Relink_Free(uint32_t pos, const SquishFrameHeader& frame) {
  SquishFrameHeader other;
  if (frame.prev != 0 && Squish_Read_Frame_At(frame.prev, other) == 0) {
    other.next = pos;
    Squish_Write_Frame_At(frame.prev, other);
  }
  if (frame.next != 0 && Squish_Read_Frame_At(frame.next, other) == 0) {
    other.prev = pos;
    Squish_Write_Frame_At(frame.next, other);
  }
  Squish_Write_Frame_At(pos, frame);
}

void SquishMsgBase::Squish_Enforce_Max() {
  const uint32_t max = base_header.max_msg, skip = base_header.skip_msg;
  if (max == 0 || max <= skip) return;
  while (index_records.size() > max) {
    const std::size_t before = index_records.size();
    Squish_Kill_Id(index_records[skip].id);
    if (index_records.size() == before) break;  // a damaged frame stays
  }
}

}  // namespace zelnor

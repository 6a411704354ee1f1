/*
 * Keeps messages in a JAM base: headers in .jhr, text in .jdt, and in .jdx one index record per
 * message number. To write, Start_New_Msg clears the fields, the setters and Write_ methods gather
 * a message in memory or in a spill file, and Write_Msg appends it under a lock. To read, the
 * Seek_ methods walk the index, Load_Header fills the fields and builds kludge lines, and
 * Start_Text begins the text. Both directions share header, the names, the addresses and
 * line_flag, so one object handles one message at a time.
 */
#include "msgbase/jam_msg_base.h"

#include <algorithm>
#include <cstring>

#include "base/codec.h"
#include "base/date_time.h"
#include "base/log.h"
#include "base/shared_file.h"
#include "msgbase/base_files.h"
#include "msgbase/msgbase_support.h"
#include "platform/path_ops.h"

namespace zelnor {

namespace {

// Holds in both directions: Jam_Add_Subfield keeps an area below this size, and Load_Header reads
// no more than this of a header's subfields.
constexpr std::size_t kSubfieldArea = 4000;
constexpr std::size_t kSubjectMax = 100;
constexpr std::size_t kTextChunk = 4001;
constexpr std::size_t kWriteBuffer = 4000;
// Records read at once into index_window, so a walk over the base does not read the file for each
// message.
constexpr int32_t kIndexWindow = 500;
// Room for every kludge line the subfields read can give: each line adds at
// most 11 bytes to its data, each subfield has 8 bytes of head.
constexpr std::size_t kKludgePrefixMax = 2 * kSubfieldArea;
// Given when the lock could not be had, as opposed to kMsgbaseDamaged, which means it was had but
// the base is not sound.
constexpr uint16_t kLockFailed = 5;
// Message numbers and the reading position in the text are 32-bit signed values; sizes and offsets
// are worked out in 64 bits and held against this limit.
constexpr int64_t kInt32Max = 0x7FFFFFFF;
// Times a base replaced under its lock is opened again before a lock gives up.
constexpr int kReopenTries = 20;

bool Is_Sep(char c) { return c == '/' || c == '\\'; }

std::string Trim_Blanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

std::string Right_Trim(std::string_view s, char c) {
  while (!s.empty() && s.back() == c) s.remove_suffix(1);
  return std::string(s);
}

// The value of a kludge from `from` (0-based) on: leading ':' removed,
// blanks trimmed.
std::string Kludge_Value(std::string_view line, std::size_t from) {
  // A start behind the end of the line gives an empty value, where substr would throw. Only colons
  // at the front are removed, so the one inside an address such as 2:240/5 stays.
  std::string_view v = from < line.size() ? line.substr(from) : std::string_view();
  while (!v.empty() && v.front() == ':') v.remove_prefix(1);
  return Trim_Blanks(v);
}

// Made from the fields of the wall clock, as JAM dates carry no time zone.
uint32_t Wall_Now() {
  DateTimeRec now;
  DateTime_Now(now);
  return Msgbase_Wall_To_Seconds(now.second, now.minute, now.hour, now.day, now.month, now.year);
}

// Reads a number at a fixed place: from "12-17-26", position 6 and length 2 give 26. Text too
// short for the place, and values outside 16 bits, give 0.
uint16_t Field(std::string_view text, std::size_t pos, std::size_t len) {
  if (pos >= text.size()) return 0;
  int32_t v = Msgbase_Str_To_Long(text.substr(pos, len));
  return v < 0 || v > 0xFFFF ? 0 : static_cast<uint16_t>(v);
}

// The base's files stay open to every other program (read-write, deny
// none); the lock on byte 0 of .jhr keeps writers apart.
constexpr uint16_t kReadWriteDenyNone = 0x42;
// The spill file: read-write, deny all.
constexpr uint16_t kReadWriteDenyAll = 0x12;

}  // namespace

JamMsgBase::JamMsgBase() { Start_New_Msg(); }

JamMsgBase::~JamMsgBase() {
  // Close_Base knows nothing of the spill file, so an unfinished message's temporary file has to
  // be removed here.
  Drop_Spill();
  Close_Base();
}

void JamMsgBase::Set_Path(std::string_view path) { base_path = std::string(path); }

// Only the part behind the last separator is put in lower case: JAM/NETMAIL gives JAM/netmail.jhr,
// and the folders keep the case they were given.
std::string JamMsgBase::File_Name(std::string_view extension) const {
  std::size_t cut = base_path.size();
  while (cut > 0 && !Is_Sep(base_path[cut - 1])) --cut;
  std::string name = base_path.substr(0, cut);
  for (std::size_t i = cut; i < base_path.size(); ++i) name += Msgbase_Lower_Char(base_path[i]);
  name += extension;
  return name;
}

bool JamMsgBase::Base_Exists() { return Shared_File_Exists(File_Name(".jhr")); }

void JamMsgBase::Invalidate_Windows() {
  index_window.clear();
  // With an empty window and a negative start, no index or text position lies inside, so the next
  // look reads the file.
  index_start = -30;
  text_window.clear();
  window_start = -10;
}

uint16_t JamMsgBase::Read_Base_Header() {
  uint8_t bytes[kJamBaseHeaderSize];
  uint32_t done = 0;
  // Cleared first and set only at the end: a failed read leaves the last good header in memory but
  // marked as not sound, and Lock_Base refuses nested calls on it.
  base_header_sound = false;
  uint16_t code = Shared_Read_At(jhr_file, 0, bytes, sizeof bytes, done);
  if (code != 0) return code;
  // A first number above the 32-bit signed range is refused as damage, since every message number
  // is reckoned from it.
  JamBaseHeader h;
  if (!Jam_Base_Header_Decode(std::span<const uint8_t>(bytes, done), h) || h.signature != kJamSignature ||
      h.base_msg_num > static_cast<uint32_t>(kInt32Max))
    return kMsgbaseDamaged;
  base_header = h;
  base_header_sound = true;
  return 0;
}

// Resume_Base only marks the header as stale; the first method that needs it has it read again
// here.
bool JamMsgBase::Current_Base_Header() {
  if (!base_header_stale) return true;
  // Cleared before the read, so one failure does not lead to another attempt on every later call.
  base_header_stale = false;
  if (Read_Base_Header() == 0) return true;
  // Damaged since the base was taken up: opened again, as a resume that
  // read it would have done, keeping the place.
  const int32_t at = current_number;
  if (Open_Base() != 0) return false;
  current_number = at;
  return true;
}

// Expects the lock to be held and the header to have been read under it; otherwise counts another
// program wrote meanwhile would be overwritten.
uint16_t JamMsgBase::Write_Base_Header() {
  uint8_t bytes[kJamBaseHeaderSize];
  Jam_Base_Header_Encode(base_header, bytes);
  return Shared_Write_At(jhr_file, 0, bytes, sizeof bytes);
}

uint16_t JamMsgBase::Sizes(int64_t& jhr, int64_t& jdt, int64_t& jdx) {
  uint16_t code = Shared_Size(jhr_file, jhr);
  if (code == 0) code = Shared_Size(jdt_file, jdt);
  // While the lock is held no other writer adds to the index, so the size Lock_Base took is used
  // again. Write_Msg drops it after appending.
  if (code == 0 && lock_held && locked_jdx >= 0)
    jdx = locked_jdx;
  else if (code == 0)
    code = Shared_Size(jdx_file, jdx);
  return code;
}

uint16_t JamMsgBase::Open_Base() {
  // Closing first lets the same call serve as a reopen; it also drops the windows and the lock
  // counters of the files held before.
  Close_Base();
  lock_depth = 0;
  lock_held = false;
  base_header_stale = false;
  uint16_t code = Shared_Open(jhr_file, File_Name(".jhr"), kReadWriteDenyNone, OpenAction::kOpenExisting);
  if (code != 0) return code;
  code = Read_Base_Header();
  if (code == kMsgbaseDamaged) {
    // A base whose making broke off before its header was whole (a full
    // disk leaves an empty .jhr), with no message indexed: made again.
    int64_t jhr = 0;
    const int32_t jdx = Shared_File_Size(File_Name(".jdx"));
    // Made again only when .jhr is shorter than a base header and .jdx is empty or absent. A
    // full-length header with wrong contents stays an error, so a base with messages is not wiped.
    if (Shared_Size(jhr_file, jhr) == 0 && jhr < static_cast<int64_t>(kJamBaseHeaderSize) && jdx <= 0) {
      Shared_Close(jhr_file);
      Log_Line("   Made again the JAM base " + base_path + " a failed run left half made", '!');
      code = Create_Base(0, 0);
      if (code == 0)
        code = Shared_Open(jhr_file, File_Name(".jhr"), kReadWriteDenyNone, OpenAction::kOpenExisting);
      if (code == 0) code = Read_Base_Header();
    }
  }
  if (code == 0)
    code = Shared_Open(jdt_file, File_Name(".jdt"), kReadWriteDenyNone, OpenAction::kOpenExisting);
  if (code == 0)
    code = Shared_Open(jdx_file, File_Name(".jdx"), kReadWriteDenyNone, OpenAction::kOpenExisting);
  if (code == 0) {
    int64_t jhr = 0, jdt = 0, jdx = 0;
    if (const uint16_t sized = Sizes(jhr, jdt, jdx); sized != 0) {
      code = sized;
    } else if (jdx % static_cast<int64_t>(kJamIndexSize) != 0) {
      // A torn index record is cut off under the lock.
      lock_depth = 0;
      // The cutting itself is done in Lock_Base; the size is taken again to see that it worked.
      // Unlock_Base follows in either case, because a failed lock was counted too.
      if (!Lock_Base() || Sizes(jhr, jdt, jdx) != 0 || jdx % static_cast<int64_t>(kJamIndexSize) != 0)
        code = kMsgbaseDamaged;
      Unlock_Base();
    }
    if (code == 0 && jdx / static_cast<int64_t>(kJamIndexSize) + base_header.base_msg_num - 1 > kInt32Max)
      code = kMsgbaseDamaged;
  }
  if (code != 0) {
    // A base is open with all three files or not at all; the other methods rely on that.
    Shared_Close(jhr_file);
    Shared_Close(jdt_file);
    Shared_Close(jdx_file);
    return code;
  }
  Invalidate_Windows();
  current_number = 0;
  just_written = false;
  return 0;
}

uint16_t JamMsgBase::Resume_Base() {
  // If even one name now leads to another file, as after a packer replaced the base, the open
  // handles are of no use and the base is opened anew.
  for (FileRec* f : {&jhr_file, &jdt_file, &jdx_file})
    if (!Shared_Is_Same_File(*f)) return Open_Base();
  // Releases the lock however deeply it was nested: a resumed base starts without one.
  if (lock_held) Shared_Unlock_Range(jhr_file, 0, 1);
  lock_depth = 0;
  lock_held = false;
  locked_jdx = -1;
  // What another process wrote meanwhile shows in the base header (its
  // modification counter) and in the sizes, both read afresh when used:
  // under the lock for a write, and at the first look for a reader.
  base_header_stale = true;
  // own_jhr, own_jdx and own_counter are kept on purpose. Write_Msg compares them with the files
  // under the lock, so a base nobody else touched is recognised again.
  Invalidate_Windows();
  current_number = 0;
  just_written = false;
  return 0;
}

uint16_t JamMsgBase::Close_Base() {
  uint16_t first = 0;
  // All three files are closed even when one fails; the first error is the one returned.
  for (FileRec* f : {&jhr_file, &jdt_file, &jdx_file}) {
    uint16_t code = Shared_Close(*f);
    if (first == 0) first = code;
  }
  lock_depth = 0;
  lock_held = false;
  locked_jdx = -1;
  // No file has the size -1, so the next Write_Msg looks for the end of the indexed headers again.
  own_jhr = own_jdx = -1;
  Invalidate_Windows();
  return first;
}

uint16_t JamMsgBase::Create_Base(int32_t, int32_t) {
  // cut ends up just behind the last separator: 4 for "jam/shared", so "jam" is made. With 0 (no
  // folder) or 1 (the root) there is nothing to make.
  std::size_t cut = base_path.size();
  while (cut > 0 && !Is_Sep(base_path[cut - 1])) --cut;
  // Directories the base needs are made in lower case; those that exist
  // are found in any case.
  if (cut > 1) Base_Make_Directory(std::string_view(base_path).substr(0, cut - 1));
  JamBaseHeader h;
  h.date_created = Wall_Now();
  uint8_t bytes[kJamBaseHeaderSize];
  Jam_Base_Header_Encode(h, bytes);
  // The header last: a base is there once its .jhr is, and one whose
  // header a failure cut short is made again when opened.
  uint16_t code = 0;
  // The first failure ends the loop, and .jhr is then not written, so a half-made base does not
  // pass for an existing one.
  for (const char* ext : {".jlr", ".jdt", ".jdx"}) {
    if (code != 0) break;
    code = Shared_Write_Named(File_Name(ext), nullptr, 0, 0);
  }
  if (code == 0) code = Shared_Write_Named(File_Name(".jhr"), bytes, sizeof bytes, 0);
  return code;
}

bool JamMsgBase::Files_Current() {
  for (FileRec* f : {&jhr_file, &jdt_file, &jdx_file})
    if (!Shared_Is_Same_File(*f)) return false;
  return true;
}

// Returns true only with the lock held on files that their names still lead to; on false no lock
// is left behind.
bool JamMsgBase::Take_Lock() {
  for (int tries = 0;; ++tries) {
    if (!jhr_file.Is_Open() || Shared_Lock_Range(jhr_file, 0, 1) != 0) return false;
    if (Files_Current()) return true;
    // Another program (a packer) put new files in the base's place while
    // this one waited for the lock; what went into the old files now would
    // be lost. The base is opened again by its names, keeping its place,
    // and the lock taken on the new files.
    Shared_Unlock_Range(jhr_file, 0, 1);
    // Reached with the lock already released, so a base that keeps being replaced ends in a plain
    // failure after 20 reopenings.
    if (tries == kReopenTries) return false;
    // Open_Base sets the position to 0 and forgets the message just written, so they are carried
    // over by hand.
    const int32_t at = current_number;
    const bool written = just_written;
    const int32_t written_at = written_number;
    if (Open_Base() != 0) return false;
    current_number = at;
    just_written = written;
    written_number = written_at;
    // Open_Base reset the depth to 0, but the Lock_Base call that led here has already counted
    // itself once.
    lock_depth = 1;
  }
}

bool JamMsgBase::Lock_Base() {
  // Nested calls only count. Each call, a failed one included, needs its Unlock_Base. When the
  // answer is false, lock_held tells a caller why: true means the lock was had but the base is
  // damaged.
  if (lock_depth++ > 0) return lock_held && base_header_sound;
  lock_held = false;
  if (!Take_Lock()) return false;
  lock_held = true;
  base_header_stale = false;
  // Read after the lock is taken: only from then on do the counters stay as they are until this
  // process changes them.
  if (Read_Base_Header() != 0) return false;
  // An index record a write that broke off left torn: cut off.
  int64_t jdx = 0;
  if (jdx_file.Is_Open() && Shared_Size(jdx_file, jdx) == 0) {
    if (jdx % static_cast<int64_t>(kJamIndexSize) != 0) {
      // Rounded down to whole records: with records of 8 bytes, a size of 20 is cut back to 16 and
      // two records stay.
      const int64_t whole = jdx / static_cast<int64_t>(kJamIndexSize) * kJamIndexSize;
      if (Shared_Cut(jdx_file, whole) != 0) return false;
      Log_Line("   Cut back the torn index of the JAM base " + base_path + " to " +
                   std::to_string(whole / static_cast<int64_t>(kJamIndexSize)) + " messages",
               '!');
      jdx = whole;
    }
    locked_jdx = jdx;
  }
  return true;
}

bool JamMsgBase::Unlock_Base() {
  // An Unlock_Base without a lock is harmless, which matters after Open_Base or Close_Base has
  // reset the depth.
  if (lock_depth == 0) return true;
  if (--lock_depth > 0) return true;
  locked_jdx = -1;
  // The outermost call reports false when the lock was never had; there is no range to release
  // then.
  if (!lock_held) return false;
  lock_held = false;
  return Shared_Unlock_Range(jhr_file, 0, 1) == 0;
}

// --- Header fields ---

void JamMsgBase::Jam_Set_Attribute(uint32_t mask, bool on) {
  if (on)
    header.attribute |= mask;
  else
    header.attribute &= ~mask;
}

// Longer names are cut without a word. Load_Header applies the same 65 characters, so what was
// stored reads back alike.
void JamMsgBase::Set_From(std::string_view text) { from = std::string(text.substr(0, 65)); }
void JamMsgBase::Set_To(std::string_view text) { to = std::string(text.substr(0, 65)); }
void JamMsgBase::Set_Subject(std::string_view text) { subject = std::string(text.substr(0, kSubjectMax)); }
// Write_Msg picks the date apart by place, month at 0, day at 3 and year at 6, and the time with
// the hour at 0 and the minute at 3; other layouts give zeros or wrong fields.
void JamMsgBase::Set_Date(std::string_view text) { date_field = std::string(text.substr(0, 8)); }
void JamMsgBase::Set_Time(std::string_view text) { time_field = std::string(text.substr(0, 5)); }

// --- Writing ---

void JamMsgBase::Drop_Spill() {
  // Closed before it is deleted by name. The error marks are reset as well, so one message's
  // failed spill does not refuse the next; calling this without a spill file does no harm.
  if (spill.Is_Open()) Shared_Close(spill);
  if (!spill_name.empty()) Platform_Delete(spill_name);
  spill_name.clear();
  spill_count = 0;
  spill_failed = false;
  spill_error = 0;
}

// Has to come before the setters, as it clears what they set. The mail type and the position in
// the base are left alone.
void JamMsgBase::Start_New_Msg() {
  text_buffer.clear();
  Drop_Spill();
  header = JamMsgHeader{};
  kludge_subfields.clear();
  from.clear();
  to.clear();
  subject.clear();
  dest = NetAddress{};
  orig = NetAddress{};
  const uint32_t now = Msgbase_Packed_Now();
  date_field = Msgbase_Packed_Date_Text(now).str();
  time_field = Msgbase_Packed_Time_Text(now).str().substr(0, 5);
  // Counts as an open line, so a message without any text still gets a line end from Write_Msg.
  line_flag = 1;
}

void JamMsgBase::Write_String(std::string_view text) {
  // The line flag follows the last byte that is not a LF.
  const std::size_t last = text.find_last_not_of('\n');
  // "abc\r\n" gives 0, because the last byte that is not a LF is a CR; "abc" gives 1. A text of
  // LFs alone leaves the flag as it was.
  if (last != std::string_view::npos) line_flag = text[last] == '\r' ? 0 : 1;
  // Appended in pieces that fill the buffer; a full buffer spills first.
  while (!text.empty()) {
    // A spill empties the buffer even when it fails, so there is room for at least one byte
    // afterwards and the loop always ends.
    if (text_buffer.size() >= kWriteBuffer) Spill_Buffer();
    const std::size_t n = std::min(text.size(), kWriteBuffer - text_buffer.size());
    text_buffer.append(text.data(), n);
    text.remove_prefix(n);
  }
}

void JamMsgBase::Write_Char(char c) { Write_String(std::string_view(&c, 1)); }

void JamMsgBase::Spill_Buffer() {
  if (!spill.Is_Open() && !spill_failed) {
    std::size_t cut = base_path.size();
    while (cut > 0 && !Is_Sep(base_path[cut - 1])) --cut;
    const std::string dir = base_path.substr(0, cut);
    // Assumed failed until a file is open: when all 1000 names are taken the mark stays set with
    // no error code, and Write_Msg then reports 5.
    spill_failed = true;
    for (int n = 0; n < 1000; ++n) {
      std::string name = dir + "zlnrspil." + std::to_string(n);
      // Only a new file is accepted, so two processes spilling beside the same base do not share
      // one; code 80 moves on to the next number.
      uint16_t code = Shared_Open(spill, name, kReadWriteDenyAll, OpenAction::kCreateNew);
      if (code == 80) continue;
      if (code != 0) {
        spill_error = code;
        break;
      }
      spill_name = name;
      spill_failed = false;
      break;
    }
  }
  if (!spill_failed) {
    if (const uint16_t code =
            Shared_Write(spill, text_buffer.data(), static_cast<uint32_t>(text_buffer.size()));
        code == 0) {
      spill_count += static_cast<int64_t>(text_buffer.size());
    } else {
      spill_error = code;
      spill_failed = true;
    }
  }
  // Emptied after a failure too. That text is lost, but spill_failed makes Write_Msg refuse the
  // whole message instead of storing it with a gap.
  text_buffer.clear();
}

void JamMsgBase::Jam_Add_Subfield(std::vector<uint8_t>& area, uint16_t kind, std::string_view data) {
  // A subfield that does not fit is left out whole, never cut. With 3950 bytes in the area, 41
  // bytes of data and 8 of head make 3999 and fit; 42 bytes would reach 4000 and are dropped.
  if (area.size() + kJamSubfieldHeaderSize + data.size() >= kSubfieldArea) return;
  uint8_t head[kJamSubfieldHeaderSize];
  Put_Word(head, kind);
  Put_Word(head + 2, 0);
  Put_Long(head + 4, static_cast<uint32_t>(data.size()));
  area.insert(area.end(), head, head + sizeof head);
  area.insert(area.end(), data.begin(), data.end());
}

void JamMsgBase::Write_Kludge_Line(std::string_view text) {
  std::string s(text);
  // One round takes off LFs and then CRs; the second is needed for endings such as CR LF CR, where
  // the first stops at the LF.
  for (int round = 0; round < 2; ++round) {
    s = Right_Trim(s, '\n');
    s = Right_Trim(s, '\r');
  }
  if (!s.empty() && s[0] == 1) s.erase(0, 1);
  std::string_view v(s);
  // The kludge's name is the whole word before the first blank or colon:
  // REPLYADDR and REPLYTO are not REPLY, and go whole under kind 2000 like
  // every kludge this base has no subfield for.
  const std::string_view name = v.substr(0, std::min(v.find_first_of(" :"), v.size()));
  // A value longer than its subfield holds is kept whole as its kludge line.
  auto keyed = [&](uint16_t kind, std::size_t limit) {
    std::string value = Kludge_Value(v, name.size());
    // A limit of 0 means none. Refusing before the CRCs are set lets the line fall through to the
    // plain kludge at the end, with no CRC for a value that has no subfield.
    if (limit > 0 && value.size() > limit) return false;
    if (kind == JamSubfield::kMsgid) header.msgid_crc = Jam_Name_Crc(value);
    if (kind == JamSubfield::kReplyId) header.reply_crc = Jam_Name_Crc(value);
    Jam_Add_Subfield(kludge_subfields, kind, value);
    return true;
  };
  if (name == "INTL" || name == "TOPT" || name == "FMPT") return;  // the addresses are stored whole
  if (name == "PID" && keyed(JamSubfield::kPid, 40)) return;
  if (name == "MSGID" && keyed(JamSubfield::kMsgid, 100)) return;
  if (name == "REPLY" && keyed(JamSubfield::kReplyId, 100)) return;
  if (name == "PATH" && keyed(JamSubfield::kPath2D, 0)) return;
  // Via lines end up here with their name; Load_Header knows them again by the leading "Via " and
  // puts them behind the text.
  Jam_Add_Subfield(kludge_subfields, JamSubfield::kFtsKludge, Trim_Blanks(v));
}

uint16_t JamMsgBase::Write_Text(int64_t at) {
  if (spill_name.empty()) {
    if (text_buffer.empty()) return 0;
    return Shared_Write_At(jdt_file, at, text_buffer.data(), static_cast<uint32_t>(text_buffer.size()));
  }
  // The spill file still stands at its end from the writes before, so the rest of the buffer is
  // simply added; then it is copied from the start, a piece at a time, without holding the whole
  // text in memory.
  uint16_t code = Shared_Write(spill, text_buffer.data(), static_cast<uint32_t>(text_buffer.size()));
  if (code == 0) code = Shared_Seek(spill, 0);
  if (code == 0) code = Shared_Seek(jdt_file, at);
  std::vector<uint8_t> piece(kTextChunk);
  while (code == 0) {
    uint32_t done = 0;
    code = Shared_Read(spill, piece.data(), kTextChunk, done);
    // Nothing more read means the spill is copied, and code is still 0.
    if (code != 0 || done == 0) break;
    code = Shared_Write(jdt_file, piece.data(), done);
  }
  return code;
}

// Finds where the headers known to the index end. What lies beyond was left by a write that broke
// off, and Write_Msg cuts it away. Needs the lock, and returns the full size when a read fails, so
// nothing is cut on doubt.
int64_t JamMsgBase::Jam_Indexed_End(int64_t jhr, int64_t jdx) {
  const int64_t records = jdx / static_cast<int64_t>(kJamIndexSize);
  // The number the next message will get: three records in a base that starts at 1 give 4. A
  // header that already bears 4 was never indexed, and the walk below stops before it.
  const int64_t next = records + base_header.base_msg_num;
  // The header of the last record that names one; the records of deleted
  // messages name none, so the index is read backwards a block at a time.
  int64_t pos = static_cast<int64_t>(kJamBaseHeaderSize);
  constexpr int64_t kBlock = 512;
  std::vector<uint8_t> block(kBlock * kJamIndexSize);
  for (int64_t high = records; high > 0 && pos == static_cast<int64_t>(kJamBaseHeaderSize);) {
    const int64_t low = std::max<int64_t>(0, high - kBlock);
    uint32_t done = 0;
    const auto count = static_cast<uint32_t>((high - low) * static_cast<int64_t>(kJamIndexSize));
    if (Shared_Read_At(jdx_file, low * static_cast<int64_t>(kJamIndexSize), block.data(), count, done) != 0 ||
        done != count)
      return jhr;
    for (int64_t k = high - 1; k >= low; --k) {
      const JamIndexRecord rec =
          Jam_Index_Decode(&block[static_cast<std::size_t>(k - low) * kJamIndexSize]);
      if (!rec.Deleted() && rec.header_offset >= kJamBaseHeaderSize) {
        pos = rec.header_offset;
        break;
      }
    }
    high = low;
  }
  // From there on, the headers of numbers the index holds (deleted ones
  // whose records were cleared) are passed over.
  while (pos + static_cast<int64_t>(kJamMsgHeaderSize) <= jhr) {
    uint8_t bytes[kJamMsgHeaderSize];
    uint32_t done = 0;
    JamMsgHeader h;
    if (Shared_Read_At(jhr_file, pos, bytes, sizeof bytes, done) != 0) return jhr;
    if (!Jam_Msg_Header_Decode(std::span<const uint8_t>(bytes, done), h) || h.signature != kJamSignature ||
        h.msg_num < base_header.base_msg_num || static_cast<int64_t>(h.msg_num) >= next)
      break;
    pos += static_cast<int64_t>(kJamMsgHeaderSize) + h.subfield_len;
  }
  // A subfield length may lead past the end of the file; the result is never larger than the file,
  // so a cut cannot make it grow.
  return std::min(pos, jhr);
}

uint16_t JamMsgBase::Write_Msg() {
  // Closes an open last line. Done before the spill is examined, since these two bytes may
  // themselves cause a spill.
  if (line_flag == 1) {
    Write_Char('\r');
    Write_Char('\n');
  }
  if (!jhr_file.Is_Open() || !jdt_file.Is_Open() || !jdx_file.Is_Open()) {
    Drop_Spill();
    return 6;
  }
  if (spill_failed) {
    uint16_t code = spill_error != 0 ? spill_error : 5;
    Drop_Spill();
    return code;
  }
  // Works on a copy, so a failed write leaves header as it was; the finished one replaces it at
  // the end.
  JamMsgHeader h = header;
  h.signature = kJamSignature;
  h.revision = 1;
  // header may come from a loaded message: its old type and a deleted mark must not go into the
  // new one, and just the type of mail_type is set.
  h.attribute &=
      ~(JamAttribute::kTypeLocal | JamAttribute::kTypeEcho | JamAttribute::kTypeNet | JamAttribute::kDeleted);
  if (mail_type == 0) h.attribute |= JamAttribute::kTypeLocal;
  if (mail_type == 1) h.attribute |= JamAttribute::kTypeEcho;
  if (mail_type == 2) h.attribute |= JamAttribute::kTypeNet;
  h.date_processed = Wall_Now();
  {
    std::string_view d(date_field), t(time_field);
    uint16_t year = Field(d, 6, 2);
    // Two digits are split at 80: 79 becomes 2079 and 80 becomes 1980.
    year = static_cast<uint16_t>(year < 80 ? 2000 + year : 1900 + year);
    h.date_written =
        Msgbase_Wall_To_Seconds(0, Field(t, 3, 2), Field(t, 0, 2), Field(d, 3, 2), Field(d, 0, 2), year);
  }

  // The header's own subfields first, so kludges never crowd out the names.
  std::vector<uint8_t>& area = write_area;
  // The vector is a member and only emptied, so its memory is used again from message to message.
  area.clear();
  if (!to.empty()) Jam_Add_Subfield(area, JamSubfield::kReceiverName, to);
  if (!from.empty()) Jam_Add_Subfield(area, JamSubfield::kSenderName, from);
  // The subject of a file request holds the wanted names, so it is stored under the kind
  // Load_Header reads them back from.
  if (!subject.empty())
    Jam_Add_Subfield(
        area, Has(JamAttribute::kFileRequest) ? JamSubfield::kEnclosedFreq : JamSubfield::kSubject, subject);
  if (dest != NetAddress{}) Jam_Add_Subfield(area, JamSubfield::kDAddress, Msgbase_Address_Text(dest).view());
  if (orig != NetAddress{}) Jam_Add_Subfield(area, JamSubfield::kOAddress, Msgbase_Address_Text(orig).view());
  // The kludges were gathered in an area with a limit of its own; adding them one by one applies
  // the limit again to names and kludges together, and those that no longer fit are left out.
  for (std::size_t pos = 0; pos + kJamSubfieldHeaderSize <= kludge_subfields.size();) {
    const uint16_t kind = Get_Word(&kludge_subfields[pos]);
    const uint32_t len = Get_Long(&kludge_subfields[pos + 4]);
    std::string_view data(reinterpret_cast<const char*>(&kludge_subfields[pos + kJamSubfieldHeaderSize]),
                          len);
    Jam_Add_Subfield(area, kind, data);
    pos += kJamSubfieldHeaderSize + len;
  }
  h.subfield_len = static_cast<uint32_t>(area.size());

  uint16_t code = 0;
  if (!Lock_Base()) {
    // lock_held has to be read before Unlock_Base, which clears it.
    code = lock_held ? kMsgbaseDamaged : kLockFailed;
    Unlock_Base();
    Drop_Spill();
    return code;
  }
  int64_t jhr = 0, jdt = 0, jdx = 0;
  const int64_t text_len = spill_count + static_cast<int64_t>(text_buffer.size());
  if (const uint16_t sized = Sizes(jhr, jdt, jdx); sized != 0) {
    code = sized;
  } else if (jhr < static_cast<int64_t>(kJamBaseHeaderSize) ||
             jdx % static_cast<int64_t>(kJamIndexSize) != 0 ||
             jdx / static_cast<int64_t>(kJamIndexSize) + base_header.base_msg_num > kInt32Max ||
             jdt + text_len > 0xFFFFFFFFLL ||
             jhr + static_cast<int64_t>(kJamMsgHeaderSize + area.size()) > 0xFFFFFFFFLL) {
    code = kMsgbaseDamaged;
  }
  // Where sizes and counter are just as this object's last write left them, nothing unindexed can
  // lie at the end. A run of messages is thus spared the search through the index each time.
  if (code == 0 && !(jhr == own_jhr && jdx == own_jdx && base_header.mod_counter == own_counter)) {
    const int64_t end = Jam_Indexed_End(jhr, jdx);
    if (end < jhr) {
      code = Shared_Cut(jhr_file, end);
      jhr = end;
    }
  }
  // Index records are cleared on deletion but not removed, so counting them never gives a number a
  // second time: 3 records from number 1 on give 4, even if all three are deleted.
  const int32_t number =
      code == 0 ? static_cast<int32_t>(jdx / static_cast<int64_t>(kJamIndexSize) + base_header.base_msg_num)
                : 0;
  // The order is text, header, index record, base header. A reader finds a message through the
  // index alone, so until that record is written a broken-off write leaves only bytes that nothing
  // points to.
  if (code == 0) {
    h.text_offset = static_cast<uint32_t>(jdt);
    h.text_len = static_cast<uint32_t>(text_len);
    h.msg_num = static_cast<uint32_t>(number);
    code = Write_Text(jdt);
  }
  if (code == 0) {
    std::vector<uint8_t>& bytes = write_bytes;
    bytes.assign(kJamMsgHeaderSize, 0);
    Jam_Msg_Header_Encode(h, bytes.data());
    bytes.insert(bytes.end(), area.begin(), area.end());
    code = Shared_Write_At(jhr_file, jhr, bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  if (code == 0) {
    uint8_t rec[kJamIndexSize];
    Jam_Index_Encode(JamIndexRecord{Jam_Name_Crc(to), static_cast<uint32_t>(jhr)}, rec);
    code = Shared_Write_At(jdx_file, jdx, rec, sizeof rec);
  }
  if (code == 0) {
    // Put back when the write fails, so the counters in memory do not claim a message the file
    // does not have.
    const JamBaseHeader kept = base_header;
    base_header.active_msgs += 1;
    base_header.mod_counter += 1;
    code = Write_Base_Header();
    if (code != 0) base_header = kept;
  }
  if (code != 0 && lock_held) {
    // Nothing of a failed message stays behind: every file goes back to
    // the size it had.
    Shared_Cut(jdx_file, jdx);
    Shared_Cut(jhr_file, jhr);
    Shared_Cut(jdt_file, jdt);
  }
  // A caller holding the lock around several messages has the index's
  // size taken again.
  locked_jdx = -1;
  own_jhr = own_jdx = -1;
  if (code == 0) {
    // write_bytes still holds the header with its subfields, so this is the size .jhr has now.
    own_jhr = jhr + static_cast<int64_t>(write_bytes.size());
    own_jdx = jdx + static_cast<int64_t>(kJamIndexSize);
    own_counter = base_header.mod_counter;
  }
  Unlock_Base();
  // Text and spill are gone after a failure too; a caller that tries again has to write the text
  // anew.
  Drop_Spill();
  text_buffer.clear();
  if (code == 0) {
    header = h;
    just_written = true;
    written_number = number;
  }
  return code;
}

// --- Moving over the index ---

int32_t JamMsgBase::Get_High_Number() {
  // The highest number follows from the size of the index, not from the count of active messages,
  // which leaves out deleted ones. With the index closed the result is one below the first number,
  // so every walk ends at once.
  Current_Base_Header();
  int64_t size = 0;
  if (!jdx_file.Is_Open() || Shared_Size(jdx_file, size) != 0)
    return static_cast<int32_t>(base_header.base_msg_num) - 1;
  int64_t high = size / static_cast<int64_t>(kJamIndexSize) + base_header.base_msg_num - 1;
  return static_cast<int32_t>(std::min(high, kInt32Max));
}

uint16_t JamMsgBase::Jam_Load_Index_Window(int32_t k) {
  index_window.clear();
  // Starts up to 30 records before the wanted one, so short steps back stay inside: 100 loads 70
  // to 569, and 10 loads from 0.
  index_start = std::max(k - 30, 0);
  std::vector<uint8_t> bytes(static_cast<std::size_t>(kIndexWindow) * kJamIndexSize);
  uint32_t done = 0;
  uint16_t code =
      Shared_Read_At(jdx_file, static_cast<int64_t>(index_start) * static_cast<int64_t>(kJamIndexSize),
                     bytes.data(), static_cast<uint32_t>(bytes.size()), done);
  if (code != 0) return code;
  // Near the end of the file fewer bytes come back; only whole records are taken, and the caller
  // has to check that its own is among them.
  for (uint32_t i = 0; i + kJamIndexSize <= done; i += kJamIndexSize)
    index_window.push_back(Jam_Index_Decode(&bytes[i]));
  return 0;
}

uint16_t JamMsgBase::Jam_Locate_Index(JamIndexRecord& record) {
  Current_Base_Header();
  // Numbers count from base_msg_num, records from 0: in a base that starts at 1, message 4 is
  // record 3.
  const int64_t k = static_cast<int64_t>(current_number) - base_header.base_msg_num;
  if (k < 0 || k > kInt32Max) return kMsgbaseDamaged;
  const int32_t kk = static_cast<int32_t>(k);
  if (kk < index_start || kk >= index_start + static_cast<int32_t>(index_window.size())) {
    if (const uint16_t code = Jam_Load_Index_Window(kk); code != 0) return code;
    if (kk >= index_start + static_cast<int32_t>(index_window.size())) return kMsgbaseDamaged;
  }
  // Inside the window the file is not read, so a record another program changed is seen only after
  // the window is loaded again.
  record = index_window[static_cast<std::size_t>(kk - index_start)];
  return 0;
}

void JamMsgBase::Set_Position(int32_t position) {
  // Not checked against the base; Seek_Found tells whether the number exists.
  current_number = position;
  just_written = false;
}

void JamMsgBase::Seek_First(int32_t n) {
  Current_Base_Header();
  just_written = false;
  // Placed one before the wanted number, so that Seek_Next steps onto it or onto the next one not
  // deleted: 1 in a base from 1 on starts at 0. Anything lower starts at the first message.
  const int64_t lowest = static_cast<int64_t>(base_header.base_msg_num) - 1;
  int64_t start = static_cast<int64_t>(n) - 1;
  current_number = static_cast<int32_t>(std::max(start, lowest));
  Seek_Next();
}

void JamMsgBase::Seek_Next() {
  just_written = false;
  const int32_t high = Get_High_Number();
  // Once past the end the position stays there, so repeated calls cannot run it up without limit.
  if (current_number > high) return;
  ++current_number;
  while (current_number <= high) {
    JamIndexRecord rec;
    // Stops at a record that cannot be read as well as at a live one, so that Load_Header reports
    // the error and the message is not passed over in silence.
    if (Jam_Locate_Index(rec) != 0 || !rec.Deleted()) break;
    ++current_number;
  }
}

bool JamMsgBase::Seek_Found() {
  Current_Base_Header();
  return current_number >= static_cast<int64_t>(base_header.base_msg_num) &&
         current_number <= Get_High_Number();
}

// --- Reading a header ---

void JamMsgBase::Jam_Add_Kludge_Text(std::string_view prefix, std::string_view data, bool trailer) {
  std::string& to = trailer ? kludge_trailer : kludge_prefix;
  // Only whole lines: a line cut by the limit would run on into the first
  // line of the text and take it into the kludge.
  std::string line = "\x01";
  line += prefix;
  // Line ends and NULs inside the data become blanks; otherwise one subfield could give several
  // lines and the rest would be read as text.
  for (char c : data) line += (c == '\r' || c == '\n' || c == 0) ? ' ' : c;
  line += '\r';
  if (to.size() + line.size() <= kKludgePrefixMax) to += line;
}

void JamMsgBase::Jam_Enclosed_Subject(const std::vector<std::string>& files) {
  // A subject that holds exactly the names already (as a tosser writes a
  // file attach) is taken as it is.
  std::vector<std::string_view> words;
  for (std::size_t at = 0; at < subject.size();) {
    // Without another blank, find gives npos and the end of the subject is taken. Empty pieces
    // between two blanks are not counted as names.
    const std::size_t end = std::min(subject.find(' ', at), subject.size());
    if (end > at) words.emplace_back(std::string_view(subject).substr(at, end - at));
    at = end + 1;
  }
  if (std::equal(words.begin(), words.end(), files.begin(), files.end())) return;
  subject.clear();
  bool full = false;  // once one does not fit, the rest are left out too: the order stays
  for (const std::string& file : files) {
    // One place is kept for the blank between names: at 90 characters a name of up to 9 fits. In a
    // full subject this subtraction wraps, which is why the size is tested first in the next line.
    const std::size_t room = kSubjectMax - subject.size() - (subject.empty() ? 0 : 1);
    full = full || subject.size() >= kSubjectMax || file.size() > room;
    if (full) {
      std::string text = "   JAM message ";
      text += std::to_string(current_number);
      text += ": enclosed file not in the subject: ";
      text += file;
      Log_Line(text, '!');
      continue;
    }
    if (!subject.empty()) subject += ' ';
    subject += file;
  }
}

void JamMsgBase::Load_Header() {
  // Everything a former message left is cleared first, so a load that fails does not show its
  // names or kludges. A position outside the base returns with load_error 0; ask Seek_Found
  // before.
  just_written = false;
  load_error = 0;
  line_flag = 0;
  from.clear();
  to.clear();
  subject.clear();
  kludge_prefix.clear();
  kludge_trailer.clear();
  if (!Seek_Found()) return;
  JamIndexRecord rec;
  if (const uint16_t code = Jam_Locate_Index(rec); code != 0) {
    load_error = code;
    return;
  }
  // No error: the index no longer says where the header lies, so only the deleted mark is given
  // and callers have to ask Is_Deleted.
  if (rec.Deleted()) {
    header = JamMsgHeader{};
    header.attribute = JamAttribute::kDeleted;
    return;
  }
  int64_t jhr = 0, jdt = 0, jdx = 0;
  if (const uint16_t sized = Sizes(jhr, jdt, jdx); sized != 0) {
    load_error = sized;
    return;
  }
  const int64_t offset = rec.header_offset;
  // Offsets come from the file and are checked in 64 bits before anything is read, so that a large
  // one cannot wrap around to a valid place.
  if (offset < static_cast<int64_t>(kJamBaseHeaderSize) ||
      offset + static_cast<int64_t>(kJamMsgHeaderSize) > jhr) {
    load_error = kMsgbaseDamaged;
    return;
  }
  uint8_t fixed[kJamMsgHeaderSize];
  uint32_t done = 0;
  uint16_t code = Shared_Read_At(jhr_file, offset, fixed, sizeof fixed, done);
  JamMsgHeader h;
  if (code != 0 || !Jam_Msg_Header_Decode(std::span<const uint8_t>(fixed, done), h)) {
    load_error = code != 0 ? code : kMsgbaseDamaged;
    return;
  }
  const int64_t sub_len = h.subfield_len;
  // The header and its subfields have to lie inside .jhr and the text inside .jdt. The last test
  // leaves room for the kludge lines before and after the text, as the reading position is kept in
  // 32 bits.
  if (h.signature != kJamSignature || offset + static_cast<int64_t>(kJamMsgHeaderSize) + sub_len > jhr ||
      static_cast<int64_t>(h.text_offset) + h.text_len > jdt ||
      static_cast<int64_t>(h.text_offset) + h.text_len + 2 * kKludgePrefixMax > kInt32Max) {
    load_error = kMsgbaseDamaged;
    return;
  }
  // A longer area is not an error: its first 4000 bytes are used, and the flag for damage at the
  // end is raised only when the area was read whole.
  const uint32_t area_len = static_cast<uint32_t>(std::min<int64_t>(sub_len, kSubfieldArea));
  std::vector<uint8_t> area(area_len);
  code =
      Shared_Read_At(jhr_file, offset + static_cast<int64_t>(kJamMsgHeaderSize), area.data(), area_len, done);
  if (code != 0 || done != area_len) {
    load_error = code != 0 ? code : kMsgbaseDamaged;
    return;
  }

  // Taken over only once all checks have passed; a load that fails before this leaves header with
  // the message loaded earlier.
  header = h;
  dest = NetAddress{};
  orig = NetAddress{};
  // Lets Delete_Msg tell whether the header in memory belongs to the message it deletes.
  loaded_offset = offset;
  // Subfields: within the part read, each taken whole; one that runs past
  // the declared length marks the header damaged.
  std::vector<std::string> enclosed;  // the files attached or requested, in order
  ByteReader r(area);
  while (r.remaining() >= kJamSubfieldHeaderSize) {
    const std::size_t start = r.position();
    const uint16_t kind = r.Word();
    r.Word();
    const uint32_t len = r.Long();
    // Held against the declared length, not the part read, and in 64 bits: a length near the top
    // of 32 bits is refused instead of wrapping. All fields gathered so far are then dropped.
    if (static_cast<int64_t>(start) + static_cast<int64_t>(kJamSubfieldHeaderSize) + len > sub_len) {
      load_error = kMsgbaseDamaged;
      kludge_prefix.clear();
      kludge_trailer.clear();
      from.clear();
      to.clear();
      subject.clear();
      return;
    }
    // Shorter than len only for a subfield that crosses the limit of the part read; its beginning
    // is still used, and the loop ends after it.
    const std::size_t avail = std::min<std::size_t>(len, r.remaining());
    std::span<const uint8_t> bytes = r.Bytes(avail);
    std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    switch (kind) {
      case JamSubfield::kOAddress:
      case JamSubfield::kDAddress: {
        NetAddress a;
        // Text that is no address gives an empty address rather than failing the whole message.
        if (!Msgbase_Text_To_Address(data.substr(0, 128), NetAddress{}, a)) a = NetAddress{};
        (kind == JamSubfield::kOAddress ? orig : dest) = a;
        break;
      }
      case JamSubfield::kSenderName:
        from = std::string(data.substr(0, 65));
        break;
      case JamSubfield::kReceiverName:
        to = std::string(data.substr(0, 65));
        break;
      case JamSubfield::kSubject:
        subject = std::string(data.substr(0, kSubjectMax));
        break;
      case JamSubfield::kEnclosedFile:
        // Names count only when the message's attribute says files are attached; they are gathered
        // here and compared with the subject after the loop, as the subject may come later.
        if (Has(JamAttribute::kFileAttach)) enclosed.emplace_back(data);
        break;
      case JamSubfield::kEnclosedFreq:
        if (Has(JamAttribute::kFileRequest)) enclosed.emplace_back(data);
        break;
      case JamSubfield::kMsgid:
        Jam_Add_Kludge_Text("MSGID: ", data);
        break;
      case JamSubfield::kReplyId:
        Jam_Add_Kludge_Text("REPLY: ", data);
        break;
      case JamSubfield::kPid:
        Jam_Add_Kludge_Text("PID: ", data);
        break;
      case JamSubfield::kTrace:
        // Kept for after the text, like SEEN-BY and PATH, while the other kludges go before it.
        Jam_Add_Kludge_Text("Via ", data, true);
        break;
      case JamSubfield::kFtsKludge:
        Jam_Add_Kludge_Text("", data, data.substr(0, 4) == "Via ");
        break;
      case JamSubfield::kSeenBy2D:
        Jam_Add_Kludge_Text("SEEN-BY: ", data, true);
        break;
      case JamSubfield::kPath2D:
        Jam_Add_Kludge_Text("PATH: ", data, true);
        break;
      case JamSubfield::kFlags:
        Jam_Add_Kludge_Text("FLAGS: ", data);
        break;
      default:
        break;
    }
    if (avail < len) break;  // the rest lies beyond the part read
  }
  if (r.remaining() > 0 && area_len == sub_len) {
    // A subfield head cut by the end of the area.
    load_error = kMsgbaseDamaged;
    return;
  }

  if (!enclosed.empty()) Jam_Enclosed_Subject(enclosed);

  if (!kludge_trailer.empty() && h.text_len > 0) {
    // The trailer starts a line of its own, also after a text whose last
    // line has no CR.
    uint8_t tail[2] = {0, 0};
    const uint32_t want = h.text_len >= 2 ? 2 : 1;
    Shared_Read_At(jdt_file, static_cast<int64_t>(h.text_offset) + h.text_len - want, tail, want, done);
    const uint8_t last = tail[want - 1];
    // A CR or a CR LF ends a line, a LF alone does not: "abc\r\n" needs nothing, while "abc" and
    // "abc\n" get a CR in front of the trailer.
    const bool line_ended = last == '\r' || (last == '\n' && want == 2 && tail[0] == '\r');
    if (!line_ended) kludge_trailer.insert(0, 1, '\r');
  }

  DateTimeRec dt;
  Msgbase_Seconds_To_Wall(h.date_written, dt);
  date_field = Msgbase_Format_Date("MM-DD-YY", dt).str();
  time_field = Msgbase_Format_Date("HH:II", dt).str();
  // A blank in front of a one-digit hour becomes a zero, so the time keeps its five places.
  if (!time_field.empty() && time_field[0] == ' ') time_field[0] = '0';
}

// --- Reading the text ---

void JamMsgBase::Start_Text() {
  line_flag = 0;
  // One position runs over three pieces. With 30 bytes of kludges before, a text of 20 bytes at
  // offset 500 and 10 bytes of trailer, it goes from -30 to -1, then 500 to 519, then 520 to 529;
  // body_end is 519 and text_end 529.
  body_end = static_cast<int64_t>(header.text_offset) + header.text_len - 1;
  text_end = body_end + static_cast<int64_t>(kludge_trailer.size());
  text_pos = kludge_prefix.empty() ? static_cast<int32_t>(header.text_offset)
                                   : -static_cast<int32_t>(kludge_prefix.size());
}

bool JamMsgBase::Text_End() {
  // Negative positions are still in the leading kludges. With neither text nor kludges, text_end
  // lies one before the start, so this is true at once.
  return text_pos >= 0 && (text_pos < static_cast<int64_t>(header.text_offset) || text_pos > text_end);
}

char JamMsgBase::Read_Char() {
  if (text_pos < 0) {
    // Counted from the front of the prefix: with 30 bytes, position -30 is byte 0 and -1 is byte
    // 29.
    const int64_t i = static_cast<int64_t>(kludge_prefix.size()) + text_pos;
    char c = i >= 0 && i < static_cast<int64_t>(kludge_prefix.size())
                 ? kludge_prefix[static_cast<std::size_t>(i)]
                 : 0;
    ++text_pos;
    // Behind the last byte of the prefix the position leaps to the text's place in .jdt; without
    // this it would go on from 0 and read other messages' text.
    if (text_pos == 0) text_pos = static_cast<int32_t>(header.text_offset);
    return c;
  }
  // The 0 given at the end cannot be told from a NUL in the text, so callers have to ask Text_End.
  if (Text_End()) return 0;
  if (text_pos > body_end) {
    const int64_t i = text_pos - body_end - 1;
    ++text_pos;
    return kludge_trailer[static_cast<std::size_t>(i)];
  }
  if (text_pos < window_start || text_pos >= window_start + static_cast<int64_t>(text_window.size())) {
    // Starts up to 80 bytes back, so stepping back a little does not read the file again.
    window_start = std::max<int64_t>(text_pos - 80, 0);
    text_window.assign(kTextChunk, 0);
    uint32_t done = 0;
    const uint16_t code = Shared_Read_At(jdt_file, window_start, text_window.data(), kTextChunk, done);
    // A failed read leaves an empty window; the characters then come out as 0.
    text_window.resize(code == 0 ? done : 0);
  }
  const int64_t i = text_pos - window_start;
  // Moved on before the check below, so that reading still reaches the end when the file gives
  // nothing.
  ++text_pos;
  if (i < 0 || i >= static_cast<int64_t>(text_window.size())) return 0;
  return static_cast<char>(text_window[static_cast<std::size_t>(i)]);
}

// --- Deleting ---

bool JamMsgBase::Jam_Rewrite_Header(const JamMsgHeader& header, uint32_t offset) {
  // Writes only the fixed part over the old one; the subfields behind it stay, so subfield_len in
  // the header has to remain what it was. The unlock is needed even when the lock failed.
  bool ok = Lock_Base();
  if (ok) {
    uint8_t bytes[kJamMsgHeaderSize];
    Jam_Msg_Header_Encode(header, bytes);
    ok = Shared_Write_At(jhr_file, offset, bytes, sizeof bytes) == 0;
  }
  Unlock_Base();
  return ok;
}

uint16_t JamMsgBase::Delete_Msg() {
  uint16_t code = 0;
  if (!Lock_Base()) {
    // Separates a lock that was not to be had from one held on a damaged base, as Write_Msg does.
    code = lock_held ? kMsgbaseDamaged : kLockFailed;
  } else {
    // The index record and the header are read again under the lock: what
    // stands in memory may be another message's, or stale.
    const int64_t k = static_cast<int64_t>(current_number) - base_header.base_msg_num;
    int64_t jhr = 0, jdt = 0, jdx = 0;
    uint8_t raw[kJamIndexSize];
    uint32_t done = 0;
    if (!Seek_Found() || k < 0) code = kMsgbaseDamaged;
    if (code == 0) code = Sizes(jhr, jdt, jdx);
    // The record has to lie whole inside the index: record 3 needs 4 records' worth of bytes.
    if (code == 0 && (k + 1) * static_cast<int64_t>(kJamIndexSize) > jdx) code = kMsgbaseDamaged;
    if (code == 0)
      code = Shared_Read_At(jdx_file, k * static_cast<int64_t>(kJamIndexSize), raw, sizeof raw, done);
    if (code == 0 && done != sizeof raw) code = kMsgbaseDamaged;
    if (code == 0) {
      const JamIndexRecord rec = Jam_Index_Decode(raw);
      bool marked = false;
      uint8_t fixed[kJamMsgHeaderSize];
      JamMsgHeader h;
      // For a record already cleared nothing is read or written and the result is 0, so deleting
      // twice is no error and does not lower the count twice.
      if (!rec.Deleted()) {
        if (static_cast<int64_t>(rec.header_offset) < static_cast<int64_t>(kJamBaseHeaderSize) ||
            static_cast<int64_t>(rec.header_offset) + static_cast<int64_t>(kJamMsgHeaderSize) > jhr)
          code = kMsgbaseDamaged;
        if (code == 0) code = Shared_Read_At(jhr_file, rec.header_offset, fixed, sizeof fixed, done);
        if (code == 0 && (!Jam_Msg_Header_Decode(std::span<const uint8_t>(fixed, done), h) ||
                          h.signature != kJamSignature))
          code = kMsgbaseDamaged;
      }
      if (code == 0 && !rec.Deleted() && (h.attribute & JamAttribute::kDeleted) == 0) {
        // The header is marked first and the index record cleared second, with the bytes read
        // before kept in fixed to undo the first step. Header, subfields and text stay in their
        // files, and the record keeps its slot, so no other message changes its number.
        h.attribute |= JamAttribute::kDeleted;
        uint8_t bytes[kJamMsgHeaderSize];
        Jam_Msg_Header_Encode(h, bytes);
        code = Shared_Write_At(jhr_file, rec.header_offset, bytes, sizeof bytes);
        if (code == 0) {
          uint8_t out[kJamIndexSize];
          Jam_Index_Encode(JamIndexRecord{}, out);
          code = Shared_Write_At(jdx_file, k * static_cast<int64_t>(kJamIndexSize), out, sizeof out);
          // Half a delete is none: the header is put back as it was.
          if (code != 0) Shared_Write_At(jhr_file, rec.header_offset, fixed, sizeof fixed);
        }
        if (code == 0) {
          marked = true;
          // A count that is already 0 in the file is left there; as an unsigned number it would
          // wrap to a huge one.
          if (base_header.active_msgs > 0) base_header.active_msgs -= 1;
          // Also tells this object's next Write_Msg that the base is no longer as its last write
          // left it, so the end of the indexed headers is looked up again.
          base_header.mod_counter += 1;
          // The message is gone whether or not its count follows.
          Write_Base_Header();
          if (loaded_offset == rec.header_offset) header.attribute |= JamAttribute::kDeleted;
        }
      }
      // The window learns what the file now holds.
      if (k >= index_start && k < index_start + static_cast<int64_t>(index_window.size())) {
        // Without this, Seek_Next would still stop at the deleted message. If nothing was deleted
        // here, the record just read replaces the one in memory, which may be older.
        index_window[static_cast<std::size_t>(k - index_start)] = marked ? JamIndexRecord{} : rec;
      }
    }
  }
  Unlock_Base();
  return code;
}

}  // namespace zelnor

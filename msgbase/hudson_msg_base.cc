/*
 * Keeps messages as parallel records: record k of the header file, of the index and of the
 * to-index describe the same message, and the header names the run of text blocks that holds its
 * body. A message to be written is collected in memory from Start_New_Msg on and goes to the files
 * in Write_Msg. Reading runs from Seek_First or Set_Position through Load_Header and Start_Text to
 * Read_Char. Both directions share one header member, so loading a message overwrites the fields
 * of one being composed. Writing and deleting work under Lock_Base, which reads the counters again
 * and repairs files that disagree.
 */
#include "msgbase/hudson_msg_base.h"

#include <algorithm>
#include <cstring>

#include "base/codec.h"
#include "base/log.h"
#include "base/shared_file.h"
#include "msgbase/base_files.h"
#include "msgbase/msgbase_support.h"

namespace zelnor {

namespace {

constexpr const char* kInfoName = "msginfo.bbs";
constexpr const char* kIdxName = "msgidx.bbs";
constexpr const char* kToIdxName = "msgtoidx.bbs";
constexpr const char* kHdrName = "msghdr.bbs";
constexpr const char* kTxtName = "msgtxt.bbs";

// The base's files stay open to every other program (read-write, deny
// none); the lock on byte 406 of msginfo.bbs keeps writers apart.
constexpr uint16_t kReadWriteDenyNone = 0x42;
// Times a base replaced under its lock is opened again before a lock gives up.
constexpr int kReopenTries = 20;

// A closed file and a failed size query both give -1, so a caller that compares with an expected
// size needs no separate error test.
int64_t Size_Of(FileRec& f) {
  int64_t size = 0;
  if (!f.Is_Open() || Shared_Size(f, size) != 0) return -1;
  return size;
}

// Cuts the named file back to `size`, when it is longer.
void Cut_Named(const std::string& name, int64_t size) {
  // Used to undo an append to an export list. Failures are passed over, since the caller is
  // already returning an error of its own.
  FileRec f;
  if (Shared_Open(f, name, kReadWriteDenyNone, OpenAction::kOpenExisting) != 0) return;
  int64_t now = 0;
  if (Shared_Size(f, now) == 0 && now > size) Shared_Cut(f, size);
  Shared_Close(f);
}

}  // namespace

// Without this the setters and Write_Char would start from a header that lacks the placeholder
// texts.
HudsonMsgBase::HudsonMsgBase() { Start_New_Msg(); }

// Closing also gives up a lock still held and writes counters still pending.
HudsonMsgBase::~HudsonMsgBase() { Close_Base(); }

// The board number and the directory travel in one string: "007/msgs" gives board 7 and a base
// path made from "/msgs". A number outside 0 to 65535 is clamped to the nearer end.
void HudsonMsgBase::Set_Path(std::string_view path) {
  std::string_view digits = path.substr(0, 3);
  board = static_cast<uint16_t>(std::clamp(Msgbase_Str_To_Long(digits), 0, 0xFFFF));
  base_path = Msgbase_With_Backslash(path.size() > 3 ? path.substr(3) : std::string_view()).str();
  // Paths longer than a PString are kept whole.
  if (path.size() > 3 && base_path.size() < path.size() - 3) {
    // A result shorter than the input shows that the conversion cut the path, so it is taken from
    // the argument again. At least one character follows the digits here, so back() is defined.
    base_path = std::string(path.substr(3));
    if (base_path.back() != '/' && base_path.back() != '\\') base_path += '/';
  }
}

std::string HudsonMsgBase::File_Name(std::string_view name) const { return base_path + std::string(name); }

// --- Files ---

int HudsonMsgBase::Hudson_Check_Files() {
  // msginfo.bbs sets the expectation, 0 for present and 1 for absent. The first of the other four
  // that disagrees turns the state to 2, and it stays there: with msginfo.bbs absent and
  // msghdr.bbs present the answer is damaged, not missing.
  int state = Shared_File_Exists(File_Name(kInfoName)) ? 0 : 1;
  for (const char* name : {kHdrName, kTxtName, kIdxName, kToIdxName}) {
    const bool exists = Shared_File_Exists(File_Name(name));
    if (state == 0 && !exists) state = 2;
    if (state == 1 && exists) state = 2;
  }
  const int64_t info = Shared_File_Size(File_Name(kInfoName));
  if (state != 0 || info != static_cast<int64_t>(kHudsonInfoSize)) {
    // Made only in part by a run that failed (msginfo.bbs written last),
    // with no message in it: made again.
    bool empty = true;
    for (const char* name : {kHdrName, kTxtName, kIdxName, kToIdxName})
      if (Shared_File_Size(File_Name(name)) > 0) empty = false;
    // Answering 1 makes Open_Base create the files again. It is given only when none of the four
    // data files holds a byte, so no message can be lost by it.
    if (empty) return 1;
    if (state != 0) return state;
  }
  const int64_t hdr = Shared_File_Size(File_Name(kHdrName));
  const int64_t idx = Shared_File_Size(File_Name(kIdxName));
  const int64_t toidx = Shared_File_Size(File_Name(kToIdxName));
  const int64_t txt = Shared_File_Size(File_Name(kTxtName));
  // Reached with a wrong size when at least one data file has content: that is damage to be
  // repaired, not a base to be created.
  if (info != static_cast<int64_t>(kHudsonInfoSize)) return 2;
  if (hdr % kHudsonHeaderSize != 0 || idx % kHudsonIdxSize != 0 || toidx % kHudsonToIdxSize != 0 ||
      txt % kHudsonBlockSize != 0)
    return 2;
  const int64_t n = hdr / kHudsonHeaderSize;
  // Position is the sole link between the three files, so their record counts must be equal; 3
  // headers beside 2 index records is a damaged base.
  if (idx / static_cast<int64_t>(kHudsonIdxSize) != n || toidx / static_cast<int64_t>(kHudsonToIdxSize) != n)
    return 2;
  return 0;
}

// The two numbers the interface passes have no use in this format. The first error is kept and
// returned, but the remaining files are still attempted.
uint16_t HudsonMsgBase::Create_Base(int32_t, int32_t) {
  uint16_t result = 0;
  std::string dir = base_path;
  while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  if (!Base_Make_Directory(dir)) result = kHudsonNoBase;
  for (const char* name : {kIdxName, kToIdxName, kHdrName, kTxtName}) {
    const uint16_t code = Shared_Write_Named(File_Name(name), nullptr, 0, 0);
    if (result == 0) result = code;
  }
  HudsonInfo info;
  uint8_t bytes[kHudsonInfoSize];
  Hudson_Info_Encode(info, bytes);
  // Written last so that a run broken off earlier leaves no complete msginfo.bbs, which is how
  // Hudson_Check_Files recognises a base made only in part.
  const uint16_t code = Shared_Write_Named(File_Name(kInfoName), bytes, sizeof bytes, 0);
  if (result == 0) result = code;
  return result;
}

// Does nothing on a base already open. A base found damaged is not refused at once: its files are
// opened and the lock gets the chance to repair them.
uint16_t HudsonMsgBase::Open_Base() {
  if (is_open) return 0;
  int state = Hudson_Check_Files();
  // Create_Base ignores both arguments. Should it fail, the state stays 1 and the open ends on the
  // next line.
  if (state == 1 && Create_Base(100, 100) == 0) state = 0;
  if (state == 1) return kHudsonNoBase;
  uint16_t result = 0;
  FileRec* files[] = {&idx_file, &toidx_file, &txt_file, &hdr_file, &info_file};
  const char* names[] = {kIdxName, kToIdxName, kTxtName, kHdrName, kInfoName};
  for (int i = 0; i < 5 && result == 0; ++i) {
    const uint16_t code =
        Shared_Open(*files[i], File_Name(names[i]), kReadWriteDenyNone, OpenAction::kOpenExisting);
    // When the check has already found damage, an open that fails is reported as damage, most
    // likely a missing file, and not by its own code.
    if (code != 0) result = state == 2 ? kHudsonDamaged : code;
  }
  int64_t headers = 0, blocks = 0;
  if (result == 0 &&
      (Size_Of(info_file) != static_cast<int64_t>(kHudsonInfoSize) || !Record_Counts(headers, blocks))) {
    // Another program's write in progress makes the sizes disagree for a
    // moment: they are compared again under the lock.
    is_open = true;
    // Take_Lock refuses a base that is not marked open, hence the flag set just before. Lock_Base
    // repairs the files where it can, and the sizes are then compared once more to see whether
    // that worked.
    if (!Lock_Base()) {
      result = kHudsonLockFailed;
    } else if (!info_sound || Size_Of(info_file) != static_cast<int64_t>(kHudsonInfoSize) ||
               !Record_Counts(headers, blocks)) {
      result = kHudsonDamaged;
    }
    // Also reached when the lock failed; Unlock_Base then finds nothing held and does nothing.
    Unlock_Base();
    is_open = false;
  }
  if (result == 0 && Read_Info() != 0) result = kHudsonNoBase;
  if (result != 0) {
    // All five are closed, whichever step failed, so a failed open leaves no handle behind.
    for (FileRec* f : files) Shared_Close(*f);
    return result;
  }
  is_open = true;
  // No message is selected yet: Seek_Found answers false until a seek or Set_Position finds a
  // record.
  no_more = true;
  header_index = 0;
  current_number = 0;
  return 0;
}

// Saves the cost of a full open between messages. The open handles are kept only while they still
// belong to the files the names lead to; otherwise writes would go into files nobody reads any
// more.
uint16_t HudsonMsgBase::Resume_Base() {
  for (FileRec* f : {&idx_file, &toidx_file, &txt_file, &hdr_file, &info_file}) {
    if (!Shared_Is_Same_File(*f)) {
      Close_Base();
      return Open_Base();
    }
  }
  // A lock left over from the previous message is given up here, which also writes its pending
  // counters before they are read again below.
  if (locked) Unlock_Base();
  // The counters afresh and the sizes looked at, as an open does; sizes
  // that disagree (another program's write under way, or one broken off)
  // go through the open's look under the lock.
  int64_t headers = 0, blocks = 0;
  if (Size_Of(info_file) != static_cast<int64_t>(kHudsonInfoSize) || !Record_Counts(headers, blocks) ||
      Read_Info() != 0) {
    Close_Base();
    return Open_Base();
  }
  no_more = true;
  header_index = 0;
  current_number = 0;
  return 0;
}

uint16_t HudsonMsgBase::Close_Base() {
  if (locked) Unlock_Base();
  uint16_t first = 0;
  for (FileRec* f : {&idx_file, &toidx_file, &txt_file, &hdr_file, &info_file}) {
    const uint16_t code = Shared_Close(*f);
    if (first == 0) first = code;
  }
  is_open = false;
  return first;
}

// An I/O error keeps its own code, while bytes the decoder rejects give kHudsonDamaged. Lock_Base
// depends on the difference: it recounts after the second but leaves the files alone after the
// first.
uint16_t HudsonMsgBase::Read_Info() {
  uint8_t bytes[kHudsonInfoSize];
  uint32_t done = 0;
  uint16_t code = Shared_Read_At(info_file, 0, bytes, sizeof bytes, done);
  if (code == 0 && !Hudson_Info_Decode(std::span<const uint8_t>(bytes, done), info_record))
    code = kHudsonDamaged;
  return code;
}

// The record fills bytes 0 to 405, so this write stays clear of the lock byte at offset 406.
uint16_t HudsonMsgBase::Write_Info() {
  uint8_t bytes[kHudsonInfoSize];
  Hudson_Info_Encode(info_record, bytes);
  return Shared_Write_At(info_file, 0, bytes, sizeof bytes);
}

// The two results may be used only after a true answer: a failed size query leaves them unset, and
// a broken layout can leave counts that do not match the index files.
bool HudsonMsgBase::Record_Counts(int64_t& headers, int64_t& blocks) {
  const int64_t hdr = Size_Of(hdr_file), idx = Size_Of(idx_file), toidx = Size_Of(toidx_file),
                txt = Size_Of(txt_file);
  if (hdr < 0 || idx < 0 || toidx < 0 || txt < 0) return false;
  headers = hdr / static_cast<int64_t>(kHudsonHeaderSize);
  blocks = txt / static_cast<int64_t>(kHudsonBlockSize);
  // Comparing the index sizes with an exact product catches a partial record as well as a wrong
  // count.
  return hdr % kHudsonHeaderSize == 0 && txt % kHudsonBlockSize == 0 &&
         idx == headers * static_cast<int64_t>(kHudsonIdxSize) &&
         toidx == headers * static_cast<int64_t>(kHudsonToIdxSize);
}

// Write_Msg appends with plain sequential writes, so the four data files must stand at their ends
// first. msginfo.bbs is left out because it is rewritten in place.
uint16_t HudsonMsgBase::Hudson_Seek_Ends() {
  for (FileRec* f : {&idx_file, &toidx_file, &txt_file, &hdr_file}) {
    const int64_t size = Size_Of(*f);
    if (size < 0) return kHudsonDamaged;
    if (const uint16_t code = Shared_Seek(*f, size); code != 0) return code;
  }
  return 0;
}

// The text file is not moved, since its position depends on the first_block in the header and not
// on k. The cast comes before the multiplication so that the offset is computed in 64 bits.
uint16_t HudsonMsgBase::Hudson_Seek_Record(int32_t k) {
  if (k < 0) return kHudsonDamaged;
  if (uint16_t code = Shared_Seek(idx_file, static_cast<int64_t>(k) * kHudsonIdxSize); code != 0) return code;
  if (uint16_t code = Shared_Seek(toidx_file, static_cast<int64_t>(k) * kHudsonToIdxSize); code != 0)
    return code;
  return Shared_Seek(hdr_file, static_cast<int64_t>(k) * kHudsonHeaderSize);
}

// An unset path, a closed file and a failed size query all count as 0 records, so the answer alone
// does not prove an empty base.
int32_t HudsonMsgBase::Hudson_Index_Count() {
  if (base_path.empty()) return 0;
  const int64_t size = Size_Of(idx_file);
  return size < 0 ? 0 : static_cast<int32_t>(size / static_cast<int64_t>(kHudsonIdxSize));
}

// The entry is the zero-based position of the header, not the message number. Offsets are rounded
// up to a whole entry: a list of 4 bytes continues at 4, one of 5 bytes at 6.
uint16_t HudsonMsgBase::Hudson_Append_Export(uint16_t k, std::string_view name) {
  const std::string file = File_Name(name);
  int32_t size = Shared_File_Size(file);
  if (size < 0) size = 0;
  uint8_t bytes[2];
  Put_Word(bytes, k);
  // A list cut inside an entry is continued at the next whole entry.
  return Shared_Write_Named(file, bytes, sizeof bytes, (size + 1) / 2 * 2);
}

// --- Locking ---

bool HudsonMsgBase::Take_Lock() {
  for (int tries = 0;; ++tries) {
    // The locked byte lies just behind the record, so the lock does not cover the counters
    // themselves.
    if (!is_open || Shared_Lock_Range(info_file, static_cast<int64_t>(kHudsonInfoSize), 1) != 0) return false;
    bool current = true;
    // The comparison has to follow the lock: made earlier, a packer could still replace the files
    // during the wait. It is skipped while reopening, because Open_Base may itself ask for the
    // lock and would otherwise start another round inside this one.
    for (FileRec* f : {&idx_file, &toidx_file, &txt_file, &hdr_file, &info_file})
      if (current && !reopening && !Shared_Is_Same_File(*f)) current = false;
    if (current) return true;
    // Another program (a packer) put new files in the base's place while
    // this one waited for the lock; what went into the old files now would
    // be lost. The base is opened again by its names, keeping its place,
    // and the lock taken on the new files.
    Shared_Unlock_Range(info_file, static_cast<int64_t>(kHudsonInfoSize), 1);
    // Tries 0 to 19 open the base again; if the files are stale on the 21st look as well, the call
    // gives up with the lock already released.
    if (tries == kReopenTries) return false;
    // Open_Base resets the position, and a caller in the middle of a scan must not notice the
    // change of files.
    const int32_t at_header = header_index, at_number = current_number, at_last = last_number;
    const int32_t at_start = index_start, at_pos = index_pos;
    const bool at_end = no_more;
    std::vector<HudsonIdx> at_window = window;
    // Besides closing the old files this clears is_open, without which Open_Base would return at
    // once. No lock is recorded as held at this point, so nothing is written.
    Close_Base();
    reopening = true;
    const uint16_t code = Open_Base();
    reopening = false;
    // The base stays closed after this, and later attempts to lock it fail until it is opened
    // again.
    if (code != 0) return false;
    header_index = at_header;
    current_number = at_number;
    last_number = at_last;
    index_start = at_start;
    index_pos = at_pos;
    no_more = at_end;
    window = std::move(at_window);
  }
}

// The lock is not counted: a second call while it is held returns true, and one Unlock_Base gives
// it up. True means only that the lock is held; whether the counters can be used stands in
// info_sound, which callers must test before changing anything.
bool HudsonMsgBase::Lock_Base() {
  if (locked) return true;
  if (!Take_Lock()) return false;
  locked = true;
  info_dirty = false;
  // Other programs may have added messages since the last read, so numbers must not be handed out
  // from the counters in memory.
  const uint16_t read = Read_Info();
  info_sound = read == 0;
  if (read == kHudsonDamaged) {
    // A torn msginfo.bbs is counted afresh from the index.
    info_record = HudsonInfo{};
    // The record is cleared first because the repair starts from the highest number found in it,
    // and a torn one gives no usable start.
    info_sound = Hudson_Repair() == 0;
  } else if (info_sound && !Hudson_Consistent()) {
    info_sound = Hudson_Repair() == 0;
  }
  return true;
}

// Compares just the last index record with the counters, so the cost does not grow with the base.
// If the highest number is 41 and the last record says 42, a writer stopped between the index and
// msginfo.bbs, and the answer is false.
bool HudsonMsgBase::Hudson_Consistent() {
  int64_t headers = 0, blocks = 0;
  if (!Record_Counts(headers, blocks)) return false;
  if (headers == 0) return true;
  uint8_t bytes[kHudsonIdxSize];
  uint32_t done = 0;
  if (Shared_Read_At(idx_file, (headers - 1) * static_cast<int64_t>(kHudsonIdxSize), bytes, sizeof bytes,
                     done) != 0 ||
      done != sizeof bytes)
    return true;  // an I/O error proves nothing
  const HudsonIdx last = Hudson_Idx_Decode(bytes);
  // A deleted record carries the marker in place of its number, so there is nothing to compare and
  // it is accepted.
  return last.number == kHudsonDeletedNumber || last.number <= info_record.high;
}

// Must run with the lock held. The new content is built in memory first, and info_record is
// replaced only once the data files have been written, so a failure before that keeps the counters
// as they were.
uint16_t HudsonMsgBase::Hudson_Repair() {
  const int64_t hdr = Size_Of(hdr_file), idx = Size_Of(idx_file), toidx = Size_Of(toidx_file),
                txt = Size_Of(txt_file);
  if (hdr < 0 || idx < 0 || toidx < 0 || txt < 0) return kHudsonDamaged;
  // The headers and the text are the messages; msgidx.bbs and msgtoidx.bbs
  // only repeat what the headers say and are made again from them. Every
  // whole header stays (one whose text is short is passed over when read,
  // never cut away); only a torn header at the end goes.
  const int64_t n = hdr / static_cast<int64_t>(kHudsonHeaderSize);
  // The division drops a partial block at the end; the cut further down removes its bytes.
  const int64_t blocks = txt / static_cast<int64_t>(kHudsonBlockSize);
  std::vector<uint8_t> headers(static_cast<std::size_t>(n) * kHudsonHeaderSize);
  uint32_t done = 0;
  if (n > 0 &&
      (Shared_Read_At(hdr_file, 0, headers.data(), static_cast<uint32_t>(headers.size()), done) != 0 ||
       done != headers.size()))
    return kHudsonDamaged;
  auto header_at = [&](int64_t k) {
    HudsonHeader h;
    Hudson_Header_Decode(std::span<const uint8_t>(&headers[static_cast<std::size_t>(k) * kHudsonHeaderSize],
                                                  kHudsonHeaderSize),
                         h);
    return h;
  };
  std::vector<uint8_t> idx_bytes(static_cast<std::size_t>(n) * kHudsonIdxSize);
  std::vector<uint8_t> toidx_bytes(static_cast<std::size_t>(n) * kHudsonToIdxSize);
  // The counters from the headers: the highest number, the total and the
  // count of each board.
  HudsonInfo counted = info_record;
  // The total and the board counts start from zero, but the highest number is kept and only ever
  // raised. With 50 recorded and 47 the highest live header it stays 50, so numbers of deleted
  // messages are not given out again.
  counted.total = 0;
  for (auto& c : counted.board_count) c = 0;
  for (int64_t k = 0; k < n; ++k) {
    const HudsonHeader h = header_at(k);
    // A deleted message keeps its slot in both index files, since leaving it out would shift the
    // records behind it away from their headers.
    const bool deleted = (h.msg_attr & HudsonAttribute::kDeleted) != 0;
    Hudson_Idx_Encode(HudsonIdx{deleted ? kHudsonDeletedNumber : h.number, h.board},
                      &idx_bytes[static_cast<std::size_t>(k) * kHudsonIdxSize]);
    Hudson_ToIdx_Encode(deleted ? std::string_view("* Deleted *") : std::string_view(h.to),
                        &toidx_bytes[static_cast<std::size_t>(k) * kHudsonToIdxSize]);
    if (deleted) continue;
    counted.high = std::max(counted.high, h.number);
    counted.total += 1;
    // Boards are numbered from 1 and the array from 0, so board 12 is counted in element 11. Board
    // 0 goes into the total alone.
    if (h.board >= 1 && h.board <= kHudsonBoards) counted.board_count[h.board - 1] += 1;
  }
  // The index files first, each written whole before it is cut.
  uint16_t code = Shared_Write_At(idx_file, 0, idx_bytes.data(), static_cast<uint32_t>(idx_bytes.size()));
  // A file that was too short has been extended by the write; the cut is for one that held surplus
  // records.
  if (code == 0 && idx != static_cast<int64_t>(idx_bytes.size()))
    code = Shared_Cut(idx_file, static_cast<int64_t>(idx_bytes.size()));
  if (code == 0)
    code = Shared_Write_At(toidx_file, 0, toidx_bytes.data(), static_cast<uint32_t>(toidx_bytes.size()));
  if (code == 0 && toidx != static_cast<int64_t>(toidx_bytes.size()))
    code = Shared_Cut(toidx_file, static_cast<int64_t>(toidx_bytes.size()));
  if (code == 0 && hdr != n * static_cast<int64_t>(kHudsonHeaderSize))
    code = Shared_Cut(hdr_file, n * static_cast<int64_t>(kHudsonHeaderSize));
  // The next message names its first block by number, so the text file must end on a block
  // boundary before anything is appended.
  if (code == 0 && txt % static_cast<int64_t>(kHudsonBlockSize) != 0)
    code = Shared_Cut(txt_file, blocks * static_cast<int64_t>(kHudsonBlockSize));
  if (code == 0) {
    // The counters follow the files they describe, so a repair broken off earlier does not leave
    // msginfo.bbs counting records that were not yet written.
    info_record = counted;
    code = Write_Info();
  }
  if (code == 0 && Size_Of(info_file) > static_cast<int64_t>(kHudsonInfoSize))
    code = Shared_Cut(info_file, kHudsonInfoSize);
  // idx still holds the size from before the repair, so the line shows both the old and the new
  // number of index records. It is logged for a failed repair too, with the error code.
  Log_Line("   Repaired the Hudson base " + base_path + ": " + std::to_string(n) +
               " messages, the index made again from the headers (it held " +
               std::to_string(idx / static_cast<int64_t>(kHudsonIdxSize)) + ")" +
               (code != 0 ? ", not written: error " + std::to_string(code) : std::string()),
           '!');
  return code;
}

// Pending counters go out while the lock is still held; written afterwards, they could overwrite
// those of a program that had locked the base in between.
bool HudsonMsgBase::Unlock_Base() {
  if (!locked) return true;
  if (info_dirty) Write_Info();
  info_dirty = false;
  locked = false;
  return Shared_Unlock_Range(info_file, static_cast<int64_t>(kHudsonInfoSize), 1) == 0;
}

// --- Header fields ---

void HudsonMsgBase::Msg_Attr(uint8_t mask, bool on) {
  header.msg_attr = static_cast<uint8_t>(on ? header.msg_attr | mask : header.msg_attr & ~mask);
}

void HudsonMsgBase::Net_Attr(uint8_t mask, bool on) {
  header.net_attr = static_cast<uint8_t>(on ? header.net_attr | mask : header.net_attr & ~mask);
}

// The point has no place in the header and is kept beside it. For netmail it also goes into the
// text at once: point 5 writes byte 1, "TOPT 5" and a CR. The mail type must therefore be set
// before this call, and this call made before the body is written.
void HudsonMsgBase::Set_Dest(const NetAddress& a) {
  header.dest_zone = static_cast<uint8_t>(a.zone);
  header.dest_net = a.net;
  header.dest_node = a.node;
  dest_point = a.point;
  if (a.point != 0 && mail_type == 2) {
    // Remembered without byte 1 and CR, the form in which Write_Kludge_Line compares.
    point_lines.push_back("TOPT " + Msgbase_Long_To_Str(a.point).str());
    Hudson_Write_Line("\x01" + point_lines.back());
  }
}

// Works as Set_Dest does, with an FMPT line for the sender's point.
void HudsonMsgBase::Set_Orig(const NetAddress& a) {
  header.orig_zone = static_cast<uint8_t>(a.zone);
  header.orig_net = a.net;
  header.orig_node = a.node;
  orig_point = a.point;
  if (a.point != 0 && mail_type == 2) {
    point_lines.push_back("FMPT " + Msgbase_Long_To_Str(a.point).str());
    Hudson_Write_Line("\x01" + point_lines.back());
  }
}

// After Load_Header the point is 0 even for a netmail to a point, because the loader clears it and
// does not search the text for a TOPT line.
void HudsonMsgBase::Get_Dest(NetAddress& a) {
  a = NetAddress{header.dest_zone, header.dest_net, header.dest_node, dest_point};
}

void HudsonMsgBase::Get_Orig(NetAddress& a) {
  a = NetAddress{header.orig_zone, header.orig_net, header.orig_node, orig_point};
}

// Padding makes sure that positions 2 and 5 exist before the separators are forced: "1/02/95"
// becomes "01/02/95" and then "01-02-95".
void HudsonMsgBase::Set_Date(std::string_view text) {
  std::string s = Msgbase_Pad_Left(text, '0', 8).str();
  s[2] = '-';
  s[5] = '-';
  header.date = s;
}

// "9:05" is padded to "09:05"; any other separator at position 2 is replaced by the colon.
void HudsonMsgBase::Set_Time(std::string_view text) {
  std::string s = Msgbase_Pad_Left(text, '0', 5).str();
  s[2] = ':';
  header.time = s;
}

// --- Writing ---

void HudsonMsgBase::Start_New_Msg() {
  // The board and the mail type are not reset, so they carry over from one message to the next.
  header = HudsonHeader{};
  header.time = "00:00";
  header.date = "00-00-00";
  header.to = header.from = header.subject = "* Blank *";
  echoed = false;
  orig_point = dest_point = 0;
  text_blocks.assign(1, std::string());
  point_lines.clear();
  // An empty text counts as ended, so Write_Msg adds no CR to it.
  ends_with_cr = true;
  too_long = false;
}

void HudsonMsgBase::Write_Kludge_Line(std::string_view text) {
  std::string_view bare = text;
  // Byte 1 and the line end are stripped for the comparison only; a line that is not a repeat is
  // passed on as it came. After a point 5 has been set, "TOPT 5" is dropped but "TOPT 6" still
  // goes through.
  if (!bare.empty() && bare.front() == 1) bare.remove_prefix(1);
  while (!bare.empty() && (bare.back() == '\r' || bare.back() == '\n')) bare.remove_suffix(1);
  for (const std::string& line : point_lines)
    if (bare == line) return;
  MsgBase::Write_Kludge_Line(text);
}

void HudsonMsgBase::Hudson_Write_Line(std::string_view text) {
  Write_String(text);
  Write_Char('\r');
}

void HudsonMsgBase::Write_String(std::string_view text) {
  for (char c : text) Write_Char(c);
}

void HudsonMsgBase::Write_Char(char c) {
  if (text_blocks.empty()) text_blocks.emplace_back();
  // A block's length is stored in one byte, so 255 characters fill it and the next one opens a new
  // block. With 64 blocks a text holds 16320 characters; one more sets too_long and is dropped,
  // and Write_Msg then refuses the message.
  if (text_blocks.back().size() >= 255) {
    if (text_blocks.size() >= kHudsonMaxBlocks) {
      too_long = true;
      return;
    }
    text_blocks.emplace_back();
  }
  // A line feed leaves the flag alone, so a text ending in CR LF counts as ended.
  if (c == '\r')
    ends_with_cr = true;
  else if (c != '\n')
    ends_with_cr = false;
  text_blocks.back() += c;
}

uint16_t HudsonMsgBase::Write_Msg() {
  // This comes before the length test because the added CR can itself be one too many: 16320
  // characters without a final CR are refused.
  if (!ends_with_cr) Write_Char('\r');
  if (too_long) return kHudsonTextTooLong;
  if (!is_open) return kHudsonNoBase;
  header.block_count = static_cast<uint16_t>(text_blocks.size());
  // These bits are worked out again from the mail type and the echo flag, so values left from a
  // loaded header do not survive.
  const uint8_t bits = HudsonAttribute::kNetExport | HudsonAttribute::kNetmail | HudsonAttribute::kEchoExport;
  header.msg_attr = static_cast<uint8_t>(header.msg_attr & ~bits);
  if (mail_type == 1 && echoed) header.msg_attr |= HudsonAttribute::kEchoExport;
  if (mail_type == 2) {
    header.msg_attr |= HudsonAttribute::kNetmail;
    if (echoed) header.msg_attr |= HudsonAttribute::kNetExport;
  }
  header.board = static_cast<uint8_t>(board);
  header.times_read = 0;

  // A caller that already holds the lock keeps it, which allows several messages to be written
  // under one lock.
  const bool took_lock = !locked;
  if (took_lock && !Lock_Base()) return kHudsonLockFailed;
  // Lock_Base also returns true when the counters could not be read or repaired; nothing may be
  // appended then.
  uint16_t result = info_sound ? 0 : kHudsonNoBase;
  int64_t headers = 0, blocks = 0;
  // A copy for the undo below, taken after the lock has refreshed the counters.
  const HudsonInfo kept = info_record;
  if (result == 0 && !Record_Counts(headers, blocks)) result = kHudsonDamaged;
  // Block, message and record numbers are stored in 16 bits. A highest number of 65535 would wrap
  // to 0 when raised, and starting no message beyond block 65280 leaves room for its 64 blocks.
  if (result == 0 && (blocks > static_cast<int64_t>(kHudsonMaxTextBlocks) || info_record.high == 0xFFFF ||
                      headers >= 0xFFFF))
    result = kHudsonFull;
  if (result == 0) result = Hudson_Seek_Ends();
  bool stored = false;
  if (result == 0) {
    // Blocks are numbered from 0, so with 120 blocks in the file the new text starts at block 120.
    header.first_block = static_cast<uint16_t>(blocks);
    info_record.high += 1;
    header.number = info_record.high;
    info_record.total += 1;
    if (board >= 1 && board <= kHudsonBoards) info_record.board_count[board - 1] += 1;
    uint8_t hdr[kHudsonHeaderSize];
    Hudson_Header_Encode(header, hdr);
    uint8_t to[kHudsonToIdxSize];
    Hudson_ToIdx_Encode(header.to, to);
    uint8_t idx[kHudsonIdxSize];
    Hudson_Idx_Encode(HudsonIdx{header.number, static_cast<uint8_t>(board)}, idx);
    // A block is its length byte followed by the characters, with zeros filling the rest. A text
    // of 300 characters gives one block of length 255 and one of length 45.
    std::vector<uint8_t> text(text_blocks.size() * kHudsonBlockSize, 0);
    for (std::size_t b = 0; b < text_blocks.size(); ++b) {
      text[b * kHudsonBlockSize] = static_cast<uint8_t>(text_blocks[b].size());
      std::memcpy(&text[b * kHudsonBlockSize + 1], text_blocks[b].data(), text_blocks[b].size());
    }
    // The text first and the index record last: a reader that finds the
    // record finds the header and the text it names. The export list next,
    // and msginfo.bbs, which counts the message, last: a failure undoes
    // every step, and a run killed before the count leaves a base the next
    // lock repairs.
    const char* exports = echoed && (mail_type == 1 || mail_type == 2)
                              ? (mail_type == 1 ? "echomail.bbs" : "netmail.bbs")
                              : nullptr;
    // Taken before anything is written, so that the undo knows how far to cut the list back; a
    // list that did not exist is cut to 0.
    const int32_t export_size = exports != nullptr ? Shared_File_Size(File_Name(exports)) : -1;
    result = Shared_Write(txt_file, text.data(), static_cast<uint32_t>(text.size()));
    if (result == 0) result = Shared_Write(hdr_file, hdr, sizeof hdr);
    if (result == 0) result = Shared_Write(toidx_file, to, sizeof to);
    if (result == 0) result = Shared_Write(idx_file, idx, sizeof idx);
    if (result == 0) {
      result = exports != nullptr ? Hudson_Append_Export(static_cast<uint16_t>(headers), exports) : 0;
      if (result == 0) result = Write_Info();
      stored = result == 0;
    }
    if (!stored) {
      // Nothing of a failed message stays behind.
      Shared_Cut(hdr_file, headers * static_cast<int64_t>(kHudsonHeaderSize));
      // The counts were taken under the lock before the first write, so they mark exactly where
      // the failed message began.
      Shared_Cut(toidx_file, headers * static_cast<int64_t>(kHudsonToIdxSize));
      Shared_Cut(idx_file, headers * static_cast<int64_t>(kHudsonIdxSize));
      Shared_Cut(txt_file, blocks * static_cast<int64_t>(kHudsonBlockSize));
      if (exports != nullptr) Cut_Named(File_Name(exports), std::max(export_size, 0));
      // The old counters are also written out, since a failed Write_Info may have left part of the
      // new ones in the file.
      info_record = kept;
      Write_Info();
    }
  }
  // The message stands once msginfo.bbs counts it; the unlock adds nothing.
  if (took_lock) Unlock_Base();
  if (stored) {
    // The position moves to the new message only on success, so Get_Number then returns its
    // number; after a failure it stays where it was.
    header_index = static_cast<int32_t>(headers);
    current_number = header.number;
  }
  return result;
}

// --- Seeking ---

uint16_t HudsonMsgBase::Hudson_Load_Index_Window(uint16_t count) {
  // Cleared before the read, so an error leaves an empty window, which Seek_Next and Set_Position
  // take for the end of the index.
  window.clear();
  std::vector<uint8_t> bytes(static_cast<std::size_t>(count) * kHudsonIdxSize);
  uint32_t done = 0;
  const uint16_t code = Shared_Read_At(idx_file, static_cast<int64_t>(index_start) * kHudsonIdxSize,
                                       bytes.data(), static_cast<uint32_t>(bytes.size()), done);
  if (code != 0) return kHudsonIndexNotRead;
  // Only whole records are decoded, and near the end the window is simply shorter: with 260
  // records, a read from 250 gives 10.
  for (uint32_t i = 0; i + kHudsonIdxSize <= done; i += kHudsonIdxSize)
    window.push_back(Hudson_Idx_Decode(&bytes[i]));
  return 0;
}

// Finds the first message of the board numbered n or higher. Seek_Next accepts numbers above
// last_number, so starting with n = 10 sets it to 9. Position 0 means before the first record, as
// index_pos counts from 1.
void HudsonMsgBase::Seek_First(int32_t n) {
  index_start = 0;
  index_pos = 0;
  no_more = false;
  Hudson_Load_Index_Window(kHudsonIndexWindow);
  last_number = n - 1;
  Seek_Next();
}

void HudsonMsgBase::Seek_Next() {
  if (!is_open) {
    no_more = true;
    return;
  }
  for (;;) {
    ++index_pos;
    // Past the end of the window the next one is loaded: at position 251 of a window of 250,
    // index_start moves from 0 to 250 and the position goes back to 1.
    if (index_pos > static_cast<int32_t>(window.size())) {
      index_start += static_cast<int32_t>(window.size());
      Hudson_Load_Index_Window(kHudsonIndexWindow);
      index_pos = 1;
      // The end of the index and a failed read look the same here. header_index and current_number
      // keep the last message found.
      if (window.empty()) {
        no_more = true;
        return;
      }
    }
    const HudsonIdx& r = window[static_cast<std::size_t>(index_pos - 1)];
    // Records come in file order, and one whose number is not above the last one found is passed
    // over, as are deleted records and those of other boards.
    if (r.number > last_number && r.number != kHudsonDeletedNumber && r.board == board) {
      last_number = r.number;
      current_number = r.number;
      // Turns the window position into a zero-based record number: start 250 and position 3 give
      // 250 + 3 - 1 = 252.
      header_index = index_start + index_pos - 1;
      no_more = false;
      return;
    }
  }
}

// The position is stored even when the base is closed or the value is out of range; Load_Header
// rejects a bad one later.
void HudsonMsgBase::Set_Position(int32_t position) {
  header_index = position;
  if (!is_open || position < 0) return;
  // The window begins at the chosen record and not at a fixed boundary, so a following Seek_Next
  // goes on with the record after it. The board is not tested here.
  index_start = position;
  Hudson_Load_Index_Window(kHudsonIndexWindow);
  index_pos = 1;
  if (window.empty()) {
    no_more = true;
    return;
  }
  no_more = false;
  const HudsonIdx& r = window[0];
  // On a deleted record the earlier numbers stay, because the marker is no message number and
  // would upset the comparison in Seek_Next.
  if (r.number != kHudsonDeletedNumber) {
    current_number = r.number;
    last_number = r.number;
  }
}

// --- Reading ---

void HudsonMsgBase::Load_Header() {
  load_error = 0;
  line_flag = 0;
  orig_point = dest_point = 0;
  text.clear();
  // Text_End answers true until Start_Text has been called for the new message.
  text_done = true;
  // Without the lock another program may be half way through a write:
  // only the header file and the text file are asked.
  const int64_t headers = Size_Of(hdr_file) / static_cast<int64_t>(kHudsonHeaderSize);
  const int64_t blocks = Size_Of(txt_file) / static_cast<int64_t>(kHudsonBlockSize);
  if (headers < 0 || blocks < 0 || header_index < 0 || header_index >= headers) {
    load_error = kHudsonDamaged;
    return;
  }
  uint8_t bytes[kHudsonHeaderSize];
  uint32_t done = 0;
  uint16_t code = Hudson_Seek_Record(header_index);
  if (code == 0)
    code = Shared_Read_At(hdr_file, static_cast<int64_t>(header_index) * kHudsonHeaderSize, bytes,
                          sizeof bytes, done);
  HudsonHeader h;
  if (code == 0 && !Hudson_Header_Decode(std::span<const uint8_t>(bytes, done), h)) code = kHudsonDamaged;
  // The text must lie wholly within the file: with 103 blocks, a header naming 4 blocks from block
  // 100 on is refused. The sum is made in 64 bits so it cannot wrap.
  if (code == 0 && static_cast<int64_t>(h.first_block) + h.block_count > blocks) code = kHudsonShortText;
  if (code != 0) {
    load_error = code;
    // Blanked so that the getters do not go on returning the fields of the message loaded before.
    header = HudsonHeader{};
    return;
  }
  header = h;
}

// Needs a preceding Load_Header, whose block numbers it follows. The text is read into memory in
// one go, so Read_Char and the text position work without touching the file.
void HudsonMsgBase::Start_Text() {
  line_flag = 0;
  text.clear();
  text_pos = 0;
  text_done = false;
  if (load_error != 0) {
    text_done = true;
    return;
  }
  // The whole text, however many blocks another program gave it.
  std::vector<uint8_t> bytes(static_cast<std::size_t>(header.block_count) * kHudsonBlockSize);
  uint32_t done = 0;
  if (Shared_Seek(txt_file, static_cast<int64_t>(header.first_block) * kHudsonBlockSize) != 0) {
    text_done = true;
    return;
  }
  // A failed read leaves an empty text, and the first Read_Char then reports the end.
  if (!bytes.empty() && Shared_Read(txt_file, bytes.data(), static_cast<uint32_t>(bytes.size()), done) != 0)
    done = 0;
  // The blocks are joined without their length bytes and padding, so lengths of 255 and 45 give
  // one text of 300 characters.
  for (std::size_t b = 0; b + kHudsonBlockSize <= done; b += kHudsonBlockSize)
    text.append(reinterpret_cast<const char*>(&bytes[b + 1]), std::min<std::size_t>(bytes[b], 255));
}

// The end is reported by the read after the last character, not by the last one itself. A caller
// must test Text_End after each read and discard the 0 that came with it.
char HudsonMsgBase::Read_Char() {
  if (text_pos < 0 || static_cast<std::size_t>(text_pos) >= text.size()) {
    text_done = true;
    return 0;
  }
  return text[static_cast<std::size_t>(text_pos++)];
}

// --- Deleting ---

uint16_t HudsonMsgBase::Delete_Msg() {
  if (!Lock_Base()) return kHudsonLockFailed;
  int64_t headers = 0, blocks = 0;
  uint8_t bytes[kHudsonHeaderSize];
  uint32_t done = 0;
  HudsonHeader h;
  // Holding the lock is not enough; without usable counters the base is left unchanged.
  uint16_t code = info_sound ? 0 : kHudsonDamaged;
  if (code == 0 && (!Record_Counts(headers, blocks) || header_index < 0 || header_index >= headers))
    code = kHudsonDamaged;
  if (code == 0) code = Hudson_Seek_Record(header_index);
  if (code == 0)
    code = Shared_Read_At(hdr_file, static_cast<int64_t>(header_index) * kHudsonHeaderSize, bytes,
                          sizeof bytes, done);
  if (code == 0 && !Hudson_Header_Decode(std::span<const uint8_t>(bytes, done), h)) code = kHudsonDamaged;
  if (code == 0) {
    // A message deleted a second time must not be taken off the counters again.
    const bool was_deleted = (h.msg_attr & HudsonAttribute::kDeleted) != 0;
    h.msg_attr |= HudsonAttribute::kDeleted;
    uint8_t marked[kHudsonHeaderSize];
    std::copy(std::begin(bytes), std::end(bytes), std::begin(marked));
    // The attribute byte is changed in a copy of the raw record instead of encoding the header
    // anew, so the other bytes stay exactly as they were read.
    marked[24] = h.msg_attr;
    uint8_t to[kHudsonToIdxSize];
    Hudson_ToIdx_Encode("* Deleted *", to);
    uint8_t idx[kHudsonIdxSize];
    // The record keeps its board and its place; the marker number makes Seek_Next pass over it.
    Hudson_Idx_Encode(HudsonIdx{kHudsonDeletedNumber, h.board}, idx);
    // The index decides what readers find: written last, and a failure
    // before it puts the header back, so the message is wholly there or
    // wholly gone.
    code = Shared_Write_At(hdr_file, static_cast<int64_t>(header_index) * kHudsonHeaderSize, marked,
                           sizeof marked);
    if (code == 0)
      code =
          Shared_Write_At(toidx_file, static_cast<int64_t>(header_index) * kHudsonToIdxSize, to, sizeof to);
    if (code == 0)
      code = Shared_Write_At(idx_file, static_cast<int64_t>(header_index) * kHudsonIdxSize, idx, sizeof idx);
    // The raw bytes read at the start are written back, which takes the deleted mark off again. A
    // message that was already marked needs no such step.
    if (code != 0 && !was_deleted)
      Shared_Write_At(hdr_file, static_cast<int64_t>(header_index) * kHudsonHeaderSize, bytes, sizeof bytes);
    if (code == 0 && !was_deleted) {
      // The counters are unsigned, so without the test a count already at 0 would wrap. The
      // highest number is not lowered, so the deleted number is not given out again.
      if (info_record.total > 0) info_record.total -= 1;
      if (h.board >= 1 && h.board <= kHudsonBoards && info_record.board_count[h.board - 1] > 0)
        info_record.board_count[h.board - 1] -= 1;
      // The counters are written by Unlock_Base, still under the lock.
      info_dirty = true;
    }
    // The header in memory may belong to another message than header_index names, so it is marked
    // only when the numbers agree; Is_Deleted then answers correctly without another load.
    if (code == 0 && header.number == h.number) header.msg_attr |= HudsonAttribute::kDeleted;
  }
  Unlock_Base();
  return code;
}

}  // namespace zelnor

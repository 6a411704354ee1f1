/*
 * Writes, reads and replays the renumbering journal. A run calls Begin, then Try and Result around
 * each rename, then End; Finish removes the journal and Close keeps it. After a kill,
 * Renumber_Journal_Read collects the records up to the first torn one, and Renumber_Journal_Replay
 * applies them to the saved bytes in memory. Writing those bytes back to the lastread files is
 * left to the caller.
 */
#include "messages/renumber_journal.h"

#include <cstring>

#include "base/codec.h"
#include "base/file_ops.h"
#include "platform/file_io.h"
#include "platform/path_ops.h"
#include "platform/result_codes.h"

namespace zelnor {

namespace {

constexpr char kHead[] = "ZRNJ";
constexpr char kHeadEnd[] = "ZRNE";
// The network's "Access denied".
constexpr uint16_t kNetworkAccessDenied = 65;
constexpr uint16_t kReadFault = 30;
// The largest lastread file that takes part.
constexpr std::size_t kLargestLastread = 0xFFFE;

}  // namespace

// With from 4, below 8 and to 3, the words 3, 5, 9 become 3, 3, 9. An empty range (below not above
// from) changes nothing. The limits are wider than a word so that below can be 0x10000.
void Lastread_Map_Words(std::vector<uint8_t>& bytes, int32_t from, int32_t below, int32_t to) {
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const int32_t w = Get_Word(&bytes[i]);
    if (w >= from && w < below) Put_Word(&bytes[i], static_cast<uint16_t>(to));
  }
}

bool Renumber_Retry_Code(uint16_t code) {
  return code == os2::kAccessDenied || code == kNetworkAccessDenied || code == os2::kFileExists;
}

uint16_t Renumber_Journal_Read(std::string_view name, RenumberJournal& journal, bool& whole) {
  journal = RenumberJournal{};
  whole = false;
  int fd = -1;
  uint16_t code =
      Result_Code(Platform_Open(name, OpenReadDenyNone | kOpenPlainOnly, OpenAction::kOpenExisting, fd));
  if (code != 0) return code;
  FileRec f;
  f.handle = fd;
  f.name = PString(name);
  std::vector<uint8_t> data;
  int64_t size = 0;
  code = File_Size(f, size);
  if (code == 0) {
    data.resize(static_cast<std::size_t>(size));
    uint32_t done = 0;
    if (size > 0) code = Block_Read(f, data.data(), static_cast<uint32_t>(size), done);
    // A short read is reported as an error, so that it is not taken for a journal torn by a kill.
    if (code == 0 && done != size) code = kReadFault;
  }
  uint16_t closed = 0;
  File_Close(f, name, closed);
  if (code != 0) return code;

  std::size_t at = 0;
  // Each step forward is preceded by a check of left(), so at never passes the end and this
  // subtraction cannot wrap.
  auto left = [&] { return data.size() - at; };
  if (left() < 5 || std::memcmp(data.data(), kHead, 4) != 0) return 0;
  at = 4;
  const uint8_t count = data[at++];
  for (uint8_t i = 0; i < count; ++i) {
    if (left() < 3) return 0;
    JournalLastread file;
    file.which = data[at];
    const std::size_t bytes = Get_Word(&data[at + 1]);
    at += 3;
    if (bytes > kLargestLastread || left() < bytes) return 0;
    file.bytes.assign(data.begin() + static_cast<std::ptrdiff_t>(at),
                      data.begin() + static_cast<std::ptrdiff_t>(at + bytes));
    at += bytes;
    journal.files.push_back(std::move(file));
  }
  if (left() < 4 || std::memcmp(&data[at], kHeadEnd, 4) != 0) {
    journal.files.clear();
    return 0;
  }
  at += 4;
  // From here on the journal is usable however its records end. Callers must test whole, since the
  // returns above also answer 0.
  whole = true;
  while (left() > 0) {
    const char kind = static_cast<char>(data[at]);
    if (kind == 'T' && left() >= 9) {
      RenumberJournal::Try t;
      t.old_number = static_cast<int32_t>(Get_Long(&data[at + 1]));
      t.new_number = static_cast<int32_t>(Get_Long(&data[at + 5]));
      journal.tries.push_back(t);
      at += 9;
    } else if (kind == 'R' && left() >= 3 && !journal.tries.empty() && !journal.tries.back().has_result) {
      // A result holds no numbers and belongs to the try just before it. One without an open try
      // ends the reading.
      journal.tries.back().has_result = true;
      journal.tries.back().code = Get_Word(&data[at + 1]);
      at += 3;
    } else if (kind == 'E' && left() >= 5) {
      journal.ended = true;
      journal.next = static_cast<int32_t>(Get_Long(&data[at + 1]));
      at += 5;
    } else {
      break;  // torn at the end
    }
  }
  return 0;
}

// Each step moves the words lying between the last number given out and the message now being
// renamed. Say 5 and 8 become 1 and 2: the first try turns words 1 to 4 into 0, the second turns 2
// to 7 into 1, which takes 5 to its new number, and the end record with next 3 turns 8 and above
// into 2.
void Renumber_Journal_Replay(RenumberJournal& journal, const std::function<bool(int32_t, int32_t)>& renamed) {
  auto map = [&](int32_t from, int32_t below, int32_t to) {
    for (JournalLastread& f : journal.files) Lastread_Map_Words(f.bytes, from, below, to);
  };
  for (const RenumberJournal::Try& t : journal.tries) {
    uint16_t code = t.code;
    if (!t.has_result) {
      // Killed around the rename: the folder tells whether it happened.
      if (!renamed(t.old_number, t.new_number)) return;
      code = 0;
    }
    // Any other failure stopped the run, so nothing after it was mapped.
    if (code != 0 && !Renumber_Retry_Code(code)) return;
    // A taken number is passed over: old 8 refused at 2 gives next 3, and words 3 to 7 become 2.
    const int32_t next = code != 0 ? t.new_number + 1 : t.new_number;
    map(next, t.old_number, next - 1);
    // The run was killed at this try, so there is nothing later to replay.
    if (!t.has_result) return;
  }
  if (journal.ended) map(journal.next, 0x10000, journal.next - 1);
}

uint16_t RenumberJournalWriter::Begin(std::string_view name, const std::vector<JournalLastread>& files) {
  int fd = -1;
  uint16_t code =
      Result_Code(Platform_Open(name, OpenReadWriteDenyAll | kOpenPlainOnly, OpenAction::kCreateNew, fd));
  if (code != 0) return code;
  // Set only once the file has been created here, so Finish cannot delete a journal that already
  // existed and made the open fail.
  path = std::string(name);
  file.handle = fd;
  file.name = PString(name);
  std::vector<uint8_t> head(kHead, kHead + 4);
  // The count is one byte and each size one word: pass at most 255 files, none larger than
  // kLargestLastread, or the journal will not read back.
  head.push_back(static_cast<uint8_t>(files.size()));
  for (const JournalLastread& f : files) {
    head.push_back(f.which);
    uint8_t size[2];
    Put_Word(size, static_cast<uint16_t>(f.bytes.size()));
    head.insert(head.end(), size, size + 2);
    head.insert(head.end(), f.bytes.begin(), f.bytes.end());
  }
  head.insert(head.end(), kHeadEnd, kHeadEnd + 4);
  code = Append(head.data(), static_cast<uint32_t>(head.size()));
  // Removes the partly written file; the caller gets the write's code, not that of the cleanup.
  if (code != 0) Finish();
  return code;
}

uint16_t RenumberJournalWriter::Append(const uint8_t* bytes, uint32_t count) {
  if (!file.Is_Open()) return os2::kInvalidHandle;
  return Block_Write(file, bytes, count);
}

uint16_t RenumberJournalWriter::Try(int32_t old_number, int32_t new_number) {
  uint8_t record[9] = {'T'};
  Put_Long(record + 1, static_cast<uint32_t>(old_number));
  Put_Long(record + 5, static_cast<uint32_t>(new_number));
  return Append(record, sizeof record);
}

uint16_t RenumberJournalWriter::Result(uint16_t code) {
  uint8_t record[3] = {'R'};
  Put_Word(record + 1, code);
  return Append(record, sizeof record);
}

uint16_t RenumberJournalWriter::End(int32_t next) {
  uint8_t record[5] = {'E'};
  Put_Long(record + 1, static_cast<uint32_t>(next));
  return Append(record, sizeof record);
}

uint16_t RenumberJournalWriter::Close() {
  if (!file.Is_Open()) return 0;
  const uint16_t code = Result_Code(Platform_Close(file.handle));
  // Reset even when the close failed, so the handle is not closed twice. path stays, and a later
  // Finish can still delete the file.
  file.handle = -1;
  return code;
}

uint16_t RenumberJournalWriter::Finish() {
  const uint16_t code = Close();
  if (path.empty()) return code;
  const uint16_t deleted = Result_Code(Platform_Delete(path));
  path.clear();
  // The close's code takes precedence over that of the delete, which is attempted either way.
  return code != 0 ? code : deleted;
}

}  // namespace zelnor

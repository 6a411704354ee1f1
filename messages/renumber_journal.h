// The journal of a renumbering: what lets the next run put every reader's
// lastread word back on its message when a run was killed between its
// renames and the writing of the lastread files.
//
// The journal is `renumber.jnl` in the folder. It holds, written before
// the first rename, the bytes of every lastread file that takes part as
// they were; then a record of each rename as it happens. The next run
// replays the records over those bytes, exactly as the killed run mapped
// the words, and so finds the words that name the messages in the folder
// as the kill left it.
//
// Layout (little-endian): "ZRNJ", a byte with the count of files, for each
// a byte naming it (0 LASTREAD, 1 LASTREAD.BBS), a word with its size and
// its bytes; then "ZRNE", which makes the head whole. Records follow: 'T'
// with the old and the new number (two longs) before a rename is tried,
// 'R' with the rename's result code (a word) after it, 'E' with the next
// new number (a long) once the walk is done. A record torn at the end
// counts as not written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_access.h"

namespace zelnor {

inline constexpr const char* kRenumberJournalName = "renumber.jnl";

// The bytes of one lastread file: 16-bit words, an odd byte kept as it is.
struct JournalLastread {
  uint8_t which = 0;  // 0 LASTREAD, 1 LASTREAD.BBS
  std::vector<uint8_t> bytes;
};

// Every word w of `bytes` with from <= w < below becomes `to`.
void Lastread_Map_Words(std::vector<uint8_t>& bytes, int32_t from, int32_t below, int32_t to);

// Whether a rename that answered `code` lets the renumbering go on with
// the next number (the number is taken: 5, 65, 80).
bool Renumber_Retry_Code(uint16_t code);

// A journal as read back.
struct RenumberJournal {
  struct Try {
    int32_t old_number = 0, new_number = 0;
    bool has_result = false;
    uint16_t code = 0;
  };
  std::vector<JournalLastread> files;
  std::vector<Try> tries;
  bool ended = false;
  int32_t next = 0;
};

// Reads the journal `name` (a plain file, no link followed): 0 and the
// journal, the code of a failed open or read, or 0 with `whole` false when
// its head was never written whole (the run that made it renamed nothing).
uint16_t Renumber_Journal_Read(std::string_view name, RenumberJournal& journal, bool& whole);

// Maps the words of the journal's files as the killed run mapped them, up
// to its last rename the folder shows: `renamed(old, new)` answers for a
// try whose result was not written whether the message now stands under
// the new number.
void Renumber_Journal_Replay(RenumberJournal& journal, const std::function<bool(int32_t, int32_t)>& renamed);

// Writes a journal. Each call answers 0 or the code of the failed step.
class RenumberJournalWriter {
 public:
  // Makes the file new (never over an existing one, never through a link)
  // and writes the head.
  uint16_t Begin(std::string_view name, const std::vector<JournalLastread>& files);
  uint16_t Try(int32_t old_number, int32_t new_number);
  uint16_t Result(uint16_t code);
  uint16_t End(int32_t next);
  // Closes and deletes the journal: 0 or the failing code.
  uint16_t Finish();
  // Closes the journal and keeps it, for the next run.
  uint16_t Close();
  bool Is_Open() const { return file.Is_Open(); }

 private:
  uint16_t Append(const uint8_t* bytes, uint32_t count);

  FileRec file;
  std::string path;
};

}  // namespace zelnor

/*
 * Appends the text of each message to a file, as a transaction around one open file. Begin_Write
 * opens it and notes its size, Write_Textline wraps lines and passes the pieces through
 * Text_Write_Textline into `pending`, and End_Write_New flushes and closes, or calls Undo_Message
 * if a write failed. `failed` stays set from the first error until the next Begin_Write, so a
 * message cannot go on after a gap. Stored messages are remembered with their sizes before and
 * after, from which Take_Back can cut them out again.
 */
#include "messages/text_area.h"

#include <set>
#include <string>

#include "base/error_codes.h"
#include "base/file_info.h"
#include "base/file_ops.h"
#include "base/globals.h"
#include "base/keywords.h"
#include "base/log.h"
#include "base/numbers.h"
#include "base/path_join.h"
#include "base/strings.h"
#include "core/config_reader.h"
#include "core/message.h"
#include "platform/dir_search.h"
#include "platform/file_io.h"
#include "platform/result_codes.h"

namespace zelnor {

namespace {

// The write error of a piece; it has no table text of its own.
constexpr uint16_t kErrorTextWrite = 101;
constexpr std::size_t kPendingLimit = 2048;
// Taken back only while the message they were stored for is treated.
constexpr std::size_t kStoredKept = 256;

// Changes ASCII letters only. Create_Numbered compares names in this form, so an existing "1.TXT"
// also blocks "1.txt".
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

TextArea::~TextArea() = default;

// The three parts put together give the path again: "out/log.txt" becomes "out/", "log" and
// ".txt". Without a dot the whole rest is the name and the extension is empty; dots in the
// directory do not count.
void TextArea::Split_Name(std::string_view path, std::string_view& dir, std::string_view& name,
                          std::string_view& ext) {
  const std::size_t sep = path.find_last_of("/\\");
  const std::size_t name_start = sep == std::string_view::npos ? 0 : sep + 1;
  dir = path.substr(0, name_start);
  std::string_view rest = path.substr(name_start);
  const std::size_t dot = rest.rfind('.');
  name = rest.substr(0, dot);
  ext = dot == std::string_view::npos ? std::string_view() : rest.substr(dot);
}

// The order of the reads follows the statement: the file word comes first, then what Area_Init
// takes, then the width. The width is optional, and without one `wrap_width` stays 0.
bool TextArea::Text_Area_Init(uint16_t statement_code, Statement* scope) {
  wrap_width = 0;
  cr_written = false;
  column = 0;
  PString file;
  const NameWord got = CurrentReader == nullptr ? NameWord::kNone : Read_Name_Word(file, 254, true);
  if (got != NameWord::kRead) {
    if (got == NameWord::kNone) Report_Error(kErrorPathMissing, Keyword_Name(statement_code, kKindStatement));
    return false;
  }
  file_name = file;
  if (!Area_Init(statement_code, scope)) return false;
  int16_t width = 0;
  bool at_end = false;
  if (CurrentReader->GetNumber(width, at_end)) wrap_width = static_cast<uint16_t>(width);
  CurrentReader->NextStatement();
  return true;
}

// A file still open here belongs to a message that was never ended, so its part is taken out
// before the base class finishes.
void TextArea::Done() {
  if (open_file.Is_Open()) Undo_Message();
  MessageArea::Done();
}

bool TextArea::Create_Numbered(std::string_view dir, std::string_view ext) {
  // One listing gives every name in use; candidates are then tried with an
  // exclusive create, so a name another copy takes meanwhile is passed over.
  PString mask;
  if (!Path_Join_Reported({dir, "*", ext}, mask)) return false;
  std::set<std::string> taken;
  DirSearch search;
  // If the listing fails, `taken` stays empty and the exclusive create alone keeps existing files
  // from being overwritten.
  if (search.First(mask.view(), kListEveryEntry) == 0)
    for (const FoundEntry& e : search.Entries()) taken.insert(Lower(e.name));
  const std::string lower_ext = Lower(ext);
  for (int32_t n = 1; n <= kTextAreaNumberLimit; ++n) {
    const std::string candidate = std::string(Int_To_Str(n).view()) + lower_ext;
    if (taken.count(Lower(candidate)) != 0) continue;
    PString path;
    if (!Path_Join_Reported({dir, candidate}, path)) return false;
    int fd = -1;
    uint16_t code = Platform_Open(path.view(), OpenReadWriteDenyWrite, OpenAction::kCreateNew, fd);
    if (code == os2::kFileExists) continue;  // taken since the listing
    if (code != 0) {
      Report_Error(Result_Code(code), path.view());
      return false;
    }
    open_file.handle = fd;
    open_file.name = path;
    written_name = New_Str(path.view());
    made_new = true;
    return true;
  }
  PString detail = " in TEXTAREA ";
  detail += Get_Name().view();
  Report_Error(kErrorMsgNumberTooHigh, detail.view());
  return false;
}

bool TextArea::Begin_Write(Message&) {
  // A message begun but not ended is undone first; the resets below would otherwise lose the size
  // needed to cut it off.
  if (open_file.Is_Open()) Undo_Message();
  cr_written = false;
  column = 0;
  pending.clear();
  failed = false;
  made_new = false;
  start_size = 0;
  Dispose_Str(written_name);
  std::string_view dir, name, ext;
  Split_Name(file_name.view(), dir, name, ext);
  // Only a name part of exactly "#" asks for numbered files; "a#.txt" is an ordinary name.
  if (name == "#") return Create_Numbered(dir, ext);
  // A file found in any case is written; a new one gets a lower-case name.
  // The file is named in the configuration alone: a link there is the
  // sysop's, and is written through.
  const PString target = New_Name_Case(file_name.view());
  if (!File_Open_Wait(open_file, target.view(),
                      static_cast<uint16_t>(OpenReadWriteDenyWrite | kOpenFollowLink)))
    return false;
  // The end as found once the file is held: no other writer moves it now.
  uint16_t code = File_Size(open_file, start_size);
  if (code == 0) code = File_Seek(open_file, start_size);
  if (code != 0) {
    Report_Error(code, target.view());
    File_Close(open_file, target.view());
    return false;
  }
  written_name = New_Str(target.view());
  return true;
}

// The buffer is emptied even when the write fails, so a retry would leave a gap. Callers must set
// `failed` on false, which leads to the undo.
bool TextArea::Flush_Pending() {
  if (pending.empty()) return true;
  const uint16_t code = Block_Write(open_file, pending.data(), static_cast<uint32_t>(pending.size()));
  pending.clear();
  return code == 0;
}

bool TextArea::Write_Bytes(std::string_view bytes) {
  if (failed || !open_file.Is_Open()) return false;
  pending.append(bytes);
  // Below the limit the bytes only wait in memory, so true does not mean they are in the file; the
  // last of them are written by End_Write_New.
  if (pending.size() >= kPendingLimit && !Flush_Pending()) {
    failed = true;
    Report_Error(kErrorTextWrite, "TEXT_Write_textline");
    return false;
  }
  return true;
}

bool TextArea::Text_Write_Textline(std::string_view piece) {
  // The LF behind the last CR is already written, so one that opens this piece is dropped. The
  // flag holds for one piece only, even an empty one.
  if (cr_written) {
    if (!piece.empty() && piece.front() == '\n') piece.remove_prefix(1);
    cr_written = false;
  }
  if (!Write_Bytes(piece)) return false;
  if (!piece.empty() && static_cast<unsigned char>(piece.back()) == 0x0D) {
    if (!Write_Bytes("\n")) return false;
    cr_written = true;
  }
  // Searches backwards for the last line end in the piece and counts what follows: "ab\rcd" gives
  // 2, and a piece ending in CR gives 0.
  for (std::size_t i = piece.size(); i > 0; --i) {
    if (Is_Line_End(static_cast<unsigned char>(piece[i - 1]))) {
      column = static_cast<uint16_t>(piece.size() - i);
      break;
    }
  }
  return true;
}

bool TextArea::Write_Textline(std::string_view line) {
  // Leaving out a control line counts as success, so the caller does not take it for a failed
  // write.
  if (!line.empty() && line.front() == '\x01') return true;
  if (wrap_width == 0 || line.size() + column <= wrap_width) return Text_Write_Textline(line);
  bool ok = true;
  std::string_view rest = line;
  do {
    if (column >= wrap_width) {
      // Nothing fits behind what the line before left: end that line first.
      ok = Text_Write_Textline("\r") && ok;
      column = 0;
      // Goes to the loop's test, not its top: a rest that now fits on a line leaves the loop and
      // is written below.
      continue;
    }
    std::size_t room = wrap_width - column;
    if (room > rest.size()) room = rest.size();
    std::size_t cut = room;   // characters kept in the piece
    std::size_t skip = room;  // characters taken from rest
    // Looks back for the last blank that fits and drops it. With width 10 and column 0, "hello
    // world foo\r" gives "hello\r", and the 10 characters "world foo\r" remain. Without a blank
    // the piece is cut hard at `room`, so a long word is split and the loop still moves on.
    for (std::size_t i = room; i >= 1; --i) {
      if (Is_Blank(static_cast<unsigned char>(rest[i - 1]))) {
        cut = i - 1;
        skip = i;
        break;
      }
    }
    std::string piece(rest.substr(0, cut));
    piece += '\r';
    ok = Text_Write_Textline(piece) && ok;
    rest.remove_prefix(skip);
    column = 0;
  } while (rest.size() > wrap_width);
  return Text_Write_Textline(rest) && ok;
}

void TextArea::Undo_Message() {
  // Dropped first, so that bytes still waiting cannot reach the file after the cut.
  pending.clear();
  if (made_new) {
    File_Close(open_file, written_name.view());
    File_Delete_Wait(written_name.view());
  } else {
    // The seek sets the place where File_Truncate cuts, so the truncation runs only if the seek
    // worked.
    uint16_t code = File_Seek(open_file, start_size);
    if (code == 0) code = File_Truncate(open_file);
    if (code != 0) Report_Error(code, written_name.view());
    File_Close(open_file, written_name.view());
  }
  made_new = false;
}

bool TextArea::End_Write_New(Message&) {
  bool stored = false;
  if (open_file.Is_Open()) {
    if (!failed && !write_failed && !Flush_Pending()) {
      failed = true;
      Report_Error(kErrorTextWrite, "TEXT_Write_textline");
    }
    int64_t size_after = -1;
    // A size that cannot be read does not fail the message; it is stored, but without an entry for
    // Take_Back.
    if (!failed && !write_failed && File_Size(open_file, size_after) != 0) size_after = -1;
    if (failed || write_failed) {
      Undo_Message();
    } else if (File_Close(open_file, written_name.view())) {
      if (size_after >= 0) {
        kept_messages[++stored_count] =
            Stored{std::string(written_name.view()), start_size, size_after, made_new};
        // Numbers only rise and the map is sorted by them, so the first entry is the oldest:
        // storing the 257th drops number 1.
        if (kept_messages.size() > kStoredKept) kept_messages.erase(kept_messages.begin());
        last_added = StoredCopy{this, stored_count, static_cast<uint64_t>(size_after)};
      }
      PString text = "   written to file : ";
      text += written_name.view();
      text += "  in Area : ";
      text += Get_Name().view();
      Log_Line(text.view(), 'W');
      stored = true;
    }
  }
  made_new = false;
  Dispose_Str(written_name);
  return stored;
}

bool TextArea::Take_Back(const StoredCopy& copy) {
  auto found = kept_messages.find(copy.number);
  if (copy.area != this || found == kept_messages.end()) return false;
  // Copied because the erase destroys the entry. It goes before the file is opened, so each
  // message gets one attempt, whatever the outcome.
  const Stored was = found->second;
  kept_messages.erase(found);
  FileRec f;
  if (!File_Open_Wait(f, was.path, OpenReadWriteDenyWrite)) return false;
  int64_t size = 0;
  uint16_t code = File_Size(f, size);
  // Written to since: what stands behind the old end is not this message
  // alone.
  if (code == 0 && size != was.size_after) code = os2::kFileNotFound;
  if (code == 0 && !was.made_new) code = File_Truncate_At(f, was.size_before);
  const bool closed = File_Close(f, was.path);
  if (code != 0) {
    Report_Error(code, was.path);
    return false;
  }
  if (!closed) return false;
  // A file made for the message is not truncated but deleted, and only once it is closed.
  if (was.made_new && !File_Delete_Wait(was.path)) return false;
  PString text = "   Message taken back from ";
  text += was.path;
  Log_Line(text.view(), '!');
  return true;
}

}  // namespace zelnor

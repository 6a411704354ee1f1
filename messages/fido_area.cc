#include "messages/fido_area.h"

#include "base/error_codes.h"
#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <string>

#include "base/file_access.h"
#include "base/file_info.h"
#include "base/file_ops.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "base/keywords.h"
#include "base/log.h"
#include "base/numbers.h"
#include "base/path_join.h"
#include "base/strings.h"
#include "core/config_reader.h"
#include "core/message.h"
#include "messages/msg_header.h"
#include "messages/scan_mark.h"
#include "platform/dir_search.h"
#include "platform/file_io.h"
#include "platform/file_stat.h"
#include "platform/path_ops.h"
#include "platform/result_codes.h"

namespace zelnor {

namespace {

constexpr uint16_t kAllEntries = kListEveryEntry;  // hidden, system and directories too
constexpr uint16_t kNormalFiles = kListNormalFiles;
constexpr uint16_t kNoMoreFiles = os2::kNoMoreFiles;
constexpr uint16_t kNoneMatched = os2::kFileNotFound;
// A temporary file this old that nobody holds is left over from a run that
// broke off.
constexpr int64_t kLeftoverAgeNs = int64_t{5} * 60 * 1000000000;
// A file shorter than a header is taken as damaged only when nobody can
// still be writing it.
constexpr int64_t kShortFileAgeNs = int64_t{60} * 1000000000;

// A file is newer than since when its packed stamp, compared as a signed
// value, is greater; since 0 takes every file.
bool Is_Newer(uint32_t stamp, uint32_t since) {
  return since == 0 || static_cast<int32_t>(stamp) > static_cast<int32_t>(since);
}

// One listing of the folder: the entries and the code it ended with (18 the
// normal end, 2 nothing matched, another code an error).
struct Listing {
  std::vector<FoundEntry> entries;
  uint16_t end_code = kNoMoreFiles;
};

// kSearchFresh reads the folder even when the cached listing is current: the
// start of a walk, a rescan and the free-number search see every file that
// other programs added before them. The block listings of the walk use the
// cache, which reads the folder again whenever another program changed it.
// A walk without a time limit needs only the names (kSearchNamesOnly).
Listing List(std::string_view mask, uint16_t attributes, unsigned flags = 0) {
  Listing l;
  DirSearch search;
  uint16_t code = search.First(mask, attributes, flags);
  if (code != 0) {
    l.end_code = code;
    return l;
  }
  l.entries = search.Take_Entries();
  return l;
}

}  // namespace

void Log_Not_Plain_File(std::string_view path) {
  // Once a run for each name: a folder scanned again and again would
  // otherwise repeat the line at every pass.
  static std::set<std::string, std::less<>> reported;
  if (!reported.insert(std::string(path)).second) return;
  PString text = "Not a plain file, skipped : ";
  text += path;
  Log_Line(text.view(), '!');
}

int32_t Fido_Name_Number(std::string_view name) {
  std::size_t dot = name.find('.');
  std::string_view part = name.substr(0, dot);
  // A leading dot (a hidden file on Linux), a sign or any other character
  // gives no number; more than 8 digits is past the limit, whatever value
  // the digits would wrap to.
  if (part.empty() || part.size() > 8) return 0;
  int32_t n = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

FidoArea::~FidoArea() = default;

bool FidoArea::Message_Path(int32_t n, PString& path) const {
  return Path_Join_Reported({directory.view(), Int_To_Str(n).view(), ".msg"}, path);
}

bool FidoArea::Fido_Area_Init(uint16_t statement_code, Statement* scope) {
  open_file.reset();
  listed = false;
  scan_stack.clear();
  map_stale = true;
  map_block = kNoBlock;
  search_attributes = kNormalFiles;
  highest_number = 0;
  next_free_number = 1;
  current_number = 0;
  PString dir;
  const NameWord got = CurrentReader == nullptr ? NameWord::kNone : Read_Name_Word(dir, 254, true);
  if (got != NameWord::kRead) {
    if (got == NameWord::kNone) Report_Error(kErrorPathMissing, Keyword_Name(statement_code, kKindStatement));
    return false;
  }
  Add_Backslash(dir);
  directory = dir;
  if (!DebugRun && !Check_Path(directory.view())) return false;
  if (!Area_Init(statement_code, scope)) return false;
  CurrentReader->NextStatement();
  return true;
}

void FidoArea::Done() {
  Close_Open_File();
  Release_Hold();
  MessageArea::Done();
}

uint16_t FidoArea::Close_Open_File() {
  read_size = -1;
  uint16_t err = 0;
  if (open_file) {
    if (claim_reads && claim_fd >= 0 && read_file.handle == claim_fd) {
      // The descriptor stays as the message's claim; it reads no more.
      Platform_Claim_Reads_No_More(claim_fd);
      read_file.handle = -1;
    }
    open_file->Done(err);
    open_file.reset();
  }
  return err;
}

bool FidoArea::Find_Free_Number() {
  listed = true;
  next_free_number = 0;
  PString mask;
  if (!Path_Join_Reported({directory.view(), "*.MSG"}, mask)) {
    next_free_number = 1;
    return false;
  }
  DirSearch search;
  const uint16_t code =
      search.Each(mask.view(), kAllEntries, kSearchFresh | kSearchNamesOnly, [&](const FoundEntry& e) {
        int32_t n = Fido_Name_Number(e.name);
        if (n > next_free_number) next_free_number = n;
      });
  if (code != 0) {
    next_free_number = 1;
    if (code != kNoneMatched && code != kNoMoreFiles) Report_Error(code, mask.view());
    return false;
  }
  next_free_number += 1;
  return true;
}

int FidoArea::Walk_Listing_Flags(uint32_t since) const {
  // Without a time limit only the names count: no stat per entry. A
  // stamped scan needs each entry's exact change time.
  return since == 0 && scan_mark == nullptr ? kSearchNamesOnly : 0;
}

bool FidoArea::Begin_Scan() {
  if (scan_stack.empty()) written_in_scan.clear();
  scan_stack.push_back(current_number);
  return true;
}

void FidoArea::End_Scan() {
  Release_Hold();
  if (scan_stack.empty()) return;
  current_number = scan_stack.back();
  scan_stack.pop_back();
}

bool FidoArea::First_Message(uint32_t since) {
  // A free-number search made here has just read the folder afresh; the
  // walk's own listing then takes it from the cache.
  bool just_read = false;
  if (!listed) {
    Find_Free_Number();
    just_read = true;
  }
  Remove_Leftover_Temp_Files();
  highest_number = 0;
  map_block = kNoBlock;
  PString mask;
  if (!Path_Join_Reported({directory.view(), "*.MSG"}, mask)) {
    current_number = 0;
    return false;
  }
  const unsigned flags = (just_read ? 0 : kSearchFresh) | Walk_Listing_Flags(since);
  int32_t lowest = 0x7FFFFFFF;
  auto take = [&](const FoundEntry& e) {
    if (!Offered(e, since)) return;
    int32_t n = Fido_Name_Number(e.name);
    if (n <= 0) return;
    if (n < lowest) lowest = n;
    if (n > highest_number) highest_number = n;
  };
  uint16_t end_code = kNoMoreFiles;
  if ((flags & kSearchNamesOnly) != 0) {
    // Only the numbers are kept (a folder may hold hundreds of thousands of
    // messages); the names are listed once more only when a number has
    // several files.
    std::vector<int32_t> numbers;
    DirSearch search;
    end_code = search.Each(mask.view(), search_attributes, flags, [&](const FoundEntry& e) {
      take(e);
      const int32_t n = Fido_Name_Number(e.name);
      if (n > 0) numbers.push_back(n);
    });
    std::sort(numbers.begin(), numbers.end());
    if (std::adjacent_find(numbers.begin(), numbers.end()) != numbers.end()) {
      numbers = {};
      Note_Several_Names(List(mask.view(), search_attributes, flags & ~kSearchFresh).entries);
    }
  } else {
    Listing l = List(mask.view(), search_attributes, flags);
    Note_Several_Names(l.entries);
    for (const FoundEntry& e : l.entries) take(e);
    end_code = l.end_code;
  }
  if (lowest == 0x7FFFFFFF) {
    current_number = 0;
    if (end_code != kNoneMatched && end_code != kNoMoreFiles && end_code != 0)
      Report_Error(end_code, mask.view());
    return false;
  }
  current_number = lowest;
  return true;
}

bool FidoArea::Scan_Block(int32_t n, uint32_t since) {
  map_block = n / 1000;
  if (map_stale) {
    for (bool& p : presence_map) p = false;
  }
  map_stale = false;
  bool marked = false;
  PString mask;
  if (!Path_Join({directory.view(), map_block != 0 ? Int_To_Str(map_block).view() : "", "???.MSG"}, mask))
    return false;  // the walk's first listing reported the folder
  Listing l = List(mask.view(), search_attributes, Walk_Listing_Flags(since));
  for (const FoundEntry& e : l.entries) {
    if (!Offered(e, since)) continue;
    int32_t m = Fido_Name_Number(e.name);
    if (m <= 0 || m / 1000 != map_block) continue;
    presence_map[m % 1000] = true;
    map_stale = true;
    marked = true;
  }
  return marked;
}

bool FidoArea::Next_Message(uint32_t since) {
  Release_Claim();
  if (!listed) Find_Free_Number();
  for (;;) {
    if (current_number >= highest_number || current_number >= kFidoNumberLimit) {
      folder.Release();  // the walk ends here
      return false;
    }
    Next_Number();
    if (current_number / 1000 != map_block) {
      // Blocks without a newer message are passed over: one listing of the
      // whole folder finds the next number that exists at all.
      while (current_number <= kFidoNumberLimit && !Scan_Block(current_number, since) &&
             current_number <= highest_number) {
        const int32_t base = (map_block + 1) * 1000;
        PString mask;
        if (!Path_Join({directory.view(), "*.MSG"}, mask)) {
          folder.Release();
          return false;
        }
        Listing l = List(mask.view(), search_attributes, kSearchNamesOnly);
        int32_t next = kFidoNumberLimit;
        for (const FoundEntry& e : l.entries) {
          int32_t n = Fido_Name_Number(e.name);
          if (n >= base && n < next) next = n;
        }
        // Files that vanish between listings must not hold the walk in
        // place: without progress the map of this block decides.
        if (next <= current_number) break;
        current_number = next;
      }
    }
    if (current_number >= 0 && current_number / 1000 == map_block && presence_map[current_number % 1000])
      return true;
  }
}

bool FidoArea::Rescan(uint32_t since) {
  Release_Claim();
  const int32_t kept = current_number;
  First_Message(since);
  current_number = kept;
  map_block = kNoBlock;
  return kept < highest_number;
}

bool FidoArea::Open_For_Reading(std::string_view path) {
  auto stream = std::make_unique<FileReadStream>();
  bool not_plain = false;
  if (!stream->FileStream_Open(32768, path, OpenReadDenyNone | kOpenPlainOnly, 0, false, &not_plain)) {
    if (not_plain) Log_Not_Plain_File(path);
    return false;
  }
  open_file = std::move(stream);
  return true;
}

void FidoArea::Release_Claim() {
  if (claim_reads && claim_fd >= 0 && read_file.handle == claim_fd) {
    // Still read through: the claim goes when the file is closed.
    claim_fd = -1;
  } else {
    Platform_Claim_Release(claim_fd);
  }
  claim_reads = false;
  claimed.path.clear();
}

void FidoArea::Release_Hold() {
  Release_Claim();
  folder.Release();
}

bool FidoArea::Hold_Folder() {
  auto attempt = [&]() -> uint16_t { return folder.Share(directory.view()); };
  bool gave_up = false;
  const uint16_t code = Lock_Wait_Loop(attempt, false, directory.view(), gave_up);
  // Only a renumbering elsewhere keeps the folder; a folder that cannot be
  // held otherwise is left to the open of its message to report.
  if (code != os2::kLockViolation) return true;
  PString detail = Int_To_Str(code);
  detail += "  Opening ";
  detail += directory;
  Show_Error(code, detail.view());
  return false;
}

bool FidoArea::Open_Message(Message& message) {
  if (!listed) Find_Free_Number();
  Close_Open_File();
  Release_Claim();
  PString path;
  if (!Message_Path(current_number, path)) return false;
  if (!Hold_Folder()) return false;
  // The open finds the file (in any case) and looks at what it opened: a
  // plain file is read, and a read-only one reads as locked. A file that
  // is gone is no message. A file another copy holds or has claimed is
  // waited for and opened again after: that copy may have replaced or
  // removed it. Anything else (a link, a directory) takes the way below,
  // which reports.
  int fd = -1;
  auto attempt = [&]() -> uint16_t {
    for (int round = 0; round < 8; ++round) {
      // Claimed on the descriptor it is read through; a file that lost its
      // name before the claim is opened again.
      uint16_t code = Platform_Open_Claimed(path.view(), fd, claimed);
      if (code == 0 || !claimed.gone) return code;
    }
    return os2::kSharingViolation;  // it keeps changing: waited for as held
  };
  bool gave_up = false;
  uint16_t code = Lock_Wait_Loop(attempt, false, path.view(), gave_up);
  if (code == os2::kFileNotFound || code == os2::kPathNotFound) return false;
  if (gave_up) {
    Show_Error(code, (Int_To_Str(code) + " " + " Opening " + path).view());
    return false;
  }
  if (code == 0) {
    uint16_t attributes = 0;
    int64_t size = -1;
    if (Platform_File_Attributes(fd, attributes, &size) != 0) size = -1;
    if ((attributes & kFileReadOnly) != 0) message.attributes.add(kAttrLOK);
    read_file.handle = fd;
    read_file.name = path;
    auto stream = std::make_unique<FileReadStream>();
    if (!stream->FileStream_Attach(32768, read_file, path.view(), false, 0)) {
      File_Close(read_file, path.view());
      return false;
    }
    open_file = std::move(stream);
    read_size = size;
    claim_fd = fd;
    claim_reads = true;
    return true;
  }
  claimed.path.clear();
  if (!Open_Message_Searched(message, path)) return false;
  code = Platform_Claim_File(open_file->Handle(), path.view(), claim_fd);
  if (code == 0) return true;
  Close_Open_File();
  if (code != os2::kFileNotFound) Report_Error(code, path.view());
  return false;
}

bool FidoArea::Open_Message_Searched(Message& message, const PString& path) {
  // One search answers both questions: is the file read-only (the last
  // match decides, as File_Attr does), and is there a plain file to read.
  DirSearch search;
  if (search.First(path.view(), kAllEntries) != 0) return false;
  if (search.Entries().back().attributes & kFileReadOnly) message.attributes.add(kAttrLOK);
  bool plain = false;
  for (const FoundEntry& e : search.Entries())
    if ((e.attributes & kAllEntries & ~kNormalFiles) == 0) plain = true;
  if (!plain) return false;
  return Open_For_Reading(path.view());
}

bool FidoArea::Close_Message(Message&) {
  Close_Open_File();
  return true;
}

bool FidoArea::Delete_Message(Message&) {
  // A folder that was never listed has no current message.
  if (!listed) return false;
  PString path;
  if (!Message_Path(current_number, path)) return false;
  File_Set_Attr_Wait(path.view(), kFileArchive);
  return File_Delete_Wait(path.view());
}

bool FidoArea::Read_Header(Message& message) {
  if (!open_file) return false;
  uint8_t bytes[kMsgHeaderSize];
  uint16_t done = 0;
  if (!open_file->Buffered_Read(bytes, kMsgHeaderSize, done) || done < kMsgHeaderSize) {
    PString path;
    Message_Path(current_number, path);  // it fitted when the file was opened
    // Only a file that really is shorter than a header is deleted; a read
    // error (the stream has reported it) leaves the message where it is.
    DirSearch search;
    if (search.First(path.view(), kNormalFiles) == 0 &&
        (search.Entry().size >= static_cast<int64_t>(kMsgHeaderSize) ||
         Short_File_Young(path.view(), search.Entry()))) {
      Close_Open_File();
      return false;
    }
    PString text = "Messageheader short deleting : ";
    text += path;
    Log_Line(text.view(), '!');
    Close_Open_File();
    File_Delete_Wait(path.view());
    return false;
  }
  MsgHeader header;
  Msg_Header_Decode(bytes, header);
  Msg_Header_To_Message(header, message);
  return true;
}

bool FidoArea::Read_Textline(PString& line) {
  if (!open_file) return false;
  // A line is never empty: NUL bytes at its start are passed over, and the
  // text goes on behind a NUL to the end of the file.
  bool saw_nul = false;
  for (;;) {
    // Read up to the size the file had when it was opened, the text ends
    // there: no read asks for more only to hear of the end.
    if (read_size >= 0 && open_file->Buffered_Position() >= read_size) return false;
    if (open_file->Buffered_Read_Line(line, saw_nul)) return true;
    if (!saw_nul) return false;
  }
}

bool FidoArea::Offered(const FoundEntry& entry, uint32_t since) const {
  if (!written_in_scan.empty() && written_in_scan.count(Fido_Name_Number(entry.name)) != 0) return false;
  if (scan_mark == nullptr) return Is_Newer(entry.time, since);
  return scan_mark->Offer(Fido_Name_Number(entry.name), entry.changed_ns);
}

bool FidoArea::Current_Change_Time(int64_t& ns) {
  FileTimes times;
  PString path;
  if (!Message_Path(current_number, path) || Platform_File_Times(path.view(), times) != 0) return false;
  ns = times.changed_ns;
  return true;
}

void FidoArea::Remove_Leftover_Temp_Files() {
  if (leftovers_checked) return;
  leftovers_checked = true;
  PString mask = directory;
  mask += "ZLNRTMP.*";
  Listing l = List(mask.view(), kNormalFiles);
  const int64_t now = Platform_Real_Time_Ns();
  for (const FoundEntry& e : l.entries) {
    if (e.name.size() <= 8) continue;
    std::string_view ext = std::string_view(e.name).substr(8);
    if (ext.empty() || ext.size() > 3 || ext.find_first_not_of("0123456789") != std::string_view::npos)
      continue;
    if (now - e.modified_ns < kLeftoverAgeNs) continue;
    PString path = directory;
    path += std::string_view(e.name);
    // A file another copy still holds stays: the test open fails at once,
    // without the lock waits of a delete.
    int fd = -1;
    if (Platform_Open(path.view(), OpenReadWriteDenyAll | kOpenPlainOnly, OpenAction::kOpenExisting, fd) != 0)
      continue;
    Platform_Close(fd);
    if (Platform_Delete(path.view()) != 0) continue;
    PString text = "Leftover temporary file removed : ";
    text += path;
    Log_Line(text.view(), '!');
  }
}

void FidoArea::Note_Several_Names(const std::vector<FoundEntry>& entries) {
  static std::set<std::string> reported;
  // The numbers with their place in the listing, sorted: the names of one
  // number lie side by side, in listing order.
  std::vector<std::pair<int32_t, uint32_t>> numbers;
  numbers.reserve(entries.size());
  for (uint32_t i = 0; i < entries.size(); ++i) {
    int32_t n = Fido_Name_Number(entries[i].name);
    if (n > 0) numbers.emplace_back(n, i);
  }
  std::sort(numbers.begin(), numbers.end());
  for (std::size_t i = 0; i < numbers.size();) {
    std::size_t end = i + 1;
    while (end < numbers.size() && numbers[end].first == numbers[i].first) ++end;
    const std::size_t first = i;
    i = end;
    if (end - first < 2) continue;
    const int32_t n = numbers[first].first;
    std::vector<std::string_view> list;
    for (std::size_t k = first; k < end; ++k) list.push_back(entries[numbers[k].second].name);
    PString text = "Several files for message ";
    text += Int_To_Str(n);
    text += " in ";
    text += directory;
    text += " :";
    for (std::string_view name : list) {
      text += ' ';
      text += name;
    }
    if (!reported.insert(std::string(text.view())).second) continue;
    Log_Line(text.view(), '!');
  }
}

bool FidoArea::Short_File_Young(std::string_view path, const FoundEntry& entry) {
  if (Platform_Real_Time_Ns() - entry.modified_ns >= kShortFileAgeNs) return false;
  PString text = "Messageheader short, may still be written, skipped : ";
  text += path;
  Log_Line(text.view(), '!');
  ++left_for_later;
  return true;
}

}  // namespace zelnor

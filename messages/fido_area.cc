#include "messages/fido_area.h"

#include "base/file_access.h"
#include "base/file_info.h"
#include "base/file_ops.h"
#include "base/globals.h"
#include "base/keywords.h"
#include "base/log.h"
#include "base/numbers.h"
#include "base/strings.h"
#include "engine/config_reader.h"
#include "messages/area_kinds.h"
#include "messages/message.h"
#include "messages/msg_header.h"
#include "platform/dir_search.h"

namespace zelnor {

namespace {

constexpr uint16_t kAllEntries = 0x37;  // hidden, system and directories too
constexpr uint16_t kNormalFiles = 0x21;
constexpr uint16_t kNoMoreFiles = 18;
constexpr uint16_t kNoneMatched = 2;
constexpr uint16_t kAttrLok = 22;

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
  l.entries = search.Entries();
  return l;
}

}  // namespace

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

PString FidoArea::Message_Path(int32_t n) const {
  PString path = Directory;
  path += Int_To_Str(n);
  path += ".msg";
  return path;
}

bool FidoArea::Fido_Area_Init(uint16_t statement_code, Statement* scope) {
  OpenFile.reset();
  Listed = false;
  ScanStack.clear();
  MapStale = true;
  MapBlock = kNoBlock;
  SearchAttributes = kNormalFiles;
  HighestNumber = 0;
  NextFreeNumber = 1;
  current_number = 0;
  PString dir;
  if (CurrentReader == nullptr || !CurrentReader->GetWord(dir, 254)) {
    Report_Error(341, Keyword_Name(statement_code, kKindStatement));
    return false;
  }
  Add_Backslash(dir);
  Directory = dir;
  if (!DebugRun && !Check_Path(Directory.view())) return false;
  if (!Area_Init(statement_code, scope)) return false;
  CurrentReader->NextStatement();
  return true;
}

void FidoArea::Done() {
  Close_Open_File();
  MessageArea::Done();
}

uint16_t FidoArea::Close_Open_File() {
  uint16_t err = 0;
  if (OpenFile) {
    OpenFile->Done(err);
    OpenFile.reset();
  }
  return err;
}

bool FidoArea::Find_Free_Number() {
  Listed = true;
  NextFreeNumber = 0;
  PString mask = Directory;
  mask += "*.MSG";
  Listing l = List(mask.view(), kAllEntries, kSearchFresh | kSearchNamesOnly);
  if (l.entries.empty()) {
    NextFreeNumber = 1;
    if (l.end_code != kNoneMatched && l.end_code != kNoMoreFiles) Report_Error(l.end_code, mask.view());
    return false;
  }
  for (const FoundEntry& e : l.entries) {
    int32_t n = Fido_Name_Number(e.name);
    if (n > NextFreeNumber) NextFreeNumber = n;
  }
  NextFreeNumber += 1;
  return true;
}

bool FidoArea::Begin_Scan() {
  ScanStack.push_back(current_number);
  return true;
}

void FidoArea::End_Scan() {
  if (ScanStack.empty()) return;
  current_number = ScanStack.back();
  ScanStack.pop_back();
}

bool FidoArea::First_Message(uint32_t since) {
  // A free-number search made here has just read the folder afresh; the
  // walk's own listing then takes it from the cache.
  bool just_read = false;
  if (!Listed) {
    Find_Free_Number();
    just_read = true;
  }
  HighestNumber = 0;
  MapBlock = kNoBlock;
  PString mask = Directory;
  mask += "*.MSG";
  Listing l = List(mask.view(), SearchAttributes,
                   (just_read ? 0 : kSearchFresh) | (since == 0 ? kSearchNamesOnly : 0));
  int32_t lowest = 0x7FFFFFFF;
  for (const FoundEntry& e : l.entries) {
    if (!Is_Newer(e.time, since)) continue;
    int32_t n = Fido_Name_Number(e.name);
    if (n <= 0) continue;
    if (n < lowest) lowest = n;
    if (n > HighestNumber) HighestNumber = n;
  }
  if (lowest == 0x7FFFFFFF) {
    current_number = 0;
    if (l.end_code != kNoneMatched && l.end_code != kNoMoreFiles) Report_Error(l.end_code, mask.view());
    return false;
  }
  current_number = lowest;
  return true;
}

bool FidoArea::Scan_Block(int32_t n, uint32_t since) {
  MapBlock = n / 1000;
  PString mask = Directory;
  if (MapBlock != 0) mask += Int_To_Str(MapBlock);
  mask += "???.MSG";
  if (MapStale) {
    for (bool& p : PresenceMap) p = false;
  }
  MapStale = false;
  bool marked = false;
  Listing l = List(mask.view(), SearchAttributes, since == 0 ? kSearchNamesOnly : 0);
  for (const FoundEntry& e : l.entries) {
    if (!Is_Newer(e.time, since)) continue;
    int32_t m = Fido_Name_Number(e.name);
    if (m <= 0 || m / 1000 != MapBlock) continue;
    PresenceMap[m % 1000] = true;
    MapStale = true;
    marked = true;
  }
  return marked;
}

bool FidoArea::Next_Message(uint32_t since) {
  if (!Listed) Find_Free_Number();
  for (;;) {
    if (current_number >= HighestNumber || current_number >= kFidoNumberLimit) return false;
    Next_Number();
    if (current_number / 1000 != MapBlock) {
      // Blocks without a newer message are passed over: one listing of the
      // whole folder finds the next number that exists at all.
      while (current_number <= kFidoNumberLimit && !Scan_Block(current_number, since) &&
             current_number <= HighestNumber) {
        const int32_t base = (MapBlock + 1) * 1000;
        PString mask = Directory;
        mask += "*.MSG";
        Listing l = List(mask.view(), SearchAttributes, kSearchNamesOnly);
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
    if (current_number >= 0 && current_number / 1000 == MapBlock && PresenceMap[current_number % 1000])
      return true;
  }
}

bool FidoArea::Rescan(uint32_t since) {
  const int32_t kept = current_number;
  First_Message(since);
  current_number = kept;
  MapBlock = kNoBlock;
  return kept < HighestNumber;
}

bool FidoArea::Open_For_Reading(std::string_view path) {
  auto stream = std::make_unique<FileReadStream>();
  if (!stream->FileStream_Open(32768, path, OpenReadDenyNone, 0, false)) return false;
  OpenFile = std::move(stream);
  return true;
}

bool FidoArea::Open_Message(Message& message) {
  if (!Listed) Find_Free_Number();
  Close_Open_File();
  PString path = Message_Path(current_number);
  // One search answers both questions: is the file read-only (the last
  // match decides, as File_Attr does), and is there a plain file to read.
  DirSearch search;
  if (search.First(path.view(), kAllEntries) != 0) return false;
  if (search.Entries().back().attributes & 0x01) message.Attributes.add(kAttrLok);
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
  if (!Listed) return false;
  PString path = Message_Path(current_number);
  File_Set_Attr_Wait(path.view(), 0x20);
  return File_Delete_Wait(path.view());
}

bool FidoArea::Read_Header(Message& message) {
  if (!OpenFile) return false;
  uint8_t bytes[kMsgHeaderSize];
  uint16_t done = 0;
  if (!OpenFile->Buffered_Read(bytes, kMsgHeaderSize, done) || done < kMsgHeaderSize) {
    PString path = Message_Path(current_number);
    // Only a file that really is shorter than a header is deleted; a read
    // error (the stream has reported it) leaves the message where it is.
    DirSearch search;
    if (search.First(path.view(), kNormalFiles) == 0 &&
        search.Entry().size >= static_cast<int64_t>(kMsgHeaderSize)) {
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
  if (!OpenFile) return false;
  // A line is never empty: NUL bytes at its start are passed over, and the
  // text goes on behind a NUL to the end of the file.
  bool saw_nul = false;
  for (;;) {
    if (OpenFile->Buffered_Read_Line(line, saw_nul)) return true;
    if (!saw_nul) return false;
  }
}

Statement* New_Fido_Area() { return new FidoArea(); }

bool Fido_Area_Init(Statement& self, uint16_t code, Statement* scope) {
  return static_cast<FidoArea&>(self).Fido_Area_Init(code, scope);
}

}  // namespace zelnor

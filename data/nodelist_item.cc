/*
 * Turns one item line into a usable set of nodelists. Init reads the words, settles the files and
 * their time stamps, compares them with what NODEINC recorded, compiles when they differ, and
 * loads NODEIDX into `records`. The steps work through the item's fields: `files` comes first and
 * its order must hold, since an index record names its file by position, and a step that fails
 * sets `disabled`, which holds back the later ones. Register links a usable item into the global
 * list and Done takes it out again. Once a directory is known Init returns true even for a failed
 * set, so `disabled` carries the outcome.
 */
#include "data/nodelist_item.h"

#include <string_view>

#include "base/file_access.h"
#include "base/file_info.h"
#include "base/file_ops.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "base/log.h"
#include "base/numbers.h"
#include "base/streams.h"
#include "base/strings.h"
#include "base/tokeniser.h"
#include "core/config_reader.h"
#include "core/statement_module.h"
#include "data/nodelist_lookup.h"
#include "platform/console.h"
#include "platform/dir_search.h"

namespace zelnor {

namespace {

// One size serves both the index being written and each nodelist being read.
constexpr uint16_t kCompileBuffer = 32768;
// Plain files: read-only, hidden, system and archive, no directories.
constexpr uint16_t kPlainFiles = 0x27;

// The size of the file the name finds; false when it finds none.
bool Size_Of(std::string_view path, int64_t& size) {
  // First gives 0 for a match, and only that first match is looked at, so the callers here pass a
  // full name without wildcards.
  DirSearch search;
  if (search.First(path, kPlainFiles) != 0) return false;
  size = search.Entry().size;
  return true;
}

// A file of length 0 exists too; callers that need content test the size themselves.
bool Exists(std::string_view path) {
  int64_t size = 0;
  return Size_Of(path, size);
}

// Reads a whole small file opened deny-none into `bytes`. Reports read
// errors (the I/O code, or 348 when fewer bytes came) with the path. False
// when it could not be opened (the open reported it) or read.
enum class ReadResult { kOk, kNotOpened, kFailed };
// `bytes` holds whole units of `count_unit` only, while `size` keeps the real length so that a
// caller can notice a torn tail: 71 bytes with a unit of 10 give 70 bytes read and a size of 71.
ReadResult Read_Whole(std::string_view path, std::size_t count_unit, std::vector<uint8_t>& bytes,
                      int64_t& size) {
  FileRec f;
  if (!File_Open_Wait(f, path, OpenReadDenyNone)) return ReadResult::kNotOpened;
  size = File_Size(f);
  // A negative size counts as 0, since the cast would turn it into a huge length.
  std::size_t want = static_cast<std::size_t>(size < 0 ? 0 : size) / count_unit * count_unit;
  bytes.assign(want, 0);
  uint32_t done = 0;
  // When not even one unit fits nothing is read, `code` and `done` stay 0, and the result is kOk
  // with empty `bytes`.
  uint16_t code = want > 0 ? Block_Read(f, bytes.data(), static_cast<uint32_t>(want), done) : 0;
  // Closed before the outcome is judged, so that the error returns below need no close of their
  // own.
  File_Close(f, path);
  if (code != 0) {
    Show_Error(code, path);
    return ReadResult::kFailed;
  }
  if (done != want) {
    Show_Error(348, path);
    return ReadResult::kFailed;
  }
  return ReadResult::kOk;
}

// A name's extension is all digits and not empty; `value` is its number.
bool Numeric_Extension(std::string_view ext, uint32_t& value) {
  // Nine digits reach at most 999999999, which fits 32 bits; a tenth could overflow the sum below.
  if (ext.empty() || ext.size() > 9) return false;
  value = 0;
  for (char c : ext) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  return true;
}

}  // namespace

NodelistItem::NodelistItem() { kind = kStmtNODELIST; }

// An index file found in any case is used; a new one is made in lower case.
PString NodelistItem::Index_Path() const {
  PString path = directory;
  path += "NODEIDX.";
  path += extension;
  return New_Name_Case(path.view());
}

PString NodelistItem::Include_Path() const {
  PString path = directory;
  path += "NODEINC.";
  path += extension;
  return New_Name_Case(path.view());
}

// False is kept for a line that cannot be read. The later steps report for themselves and set
// `disabled`, which is why the flag is tested again before each of them.
bool NodelistItem::Init() {
  records.clear();
  files.clear();
  policy = kAbort;
  disabled = false;
  // Called here because a virtual call in the base constructor would not reach Nodelist4DItem's
  // version.
  Set_4D();

  if (!CurrentReader->GetWord(extension, 3)) return false;
  int16_t zone = 0;
  bool at_end = false;
  // A word that is no number stays unread for Read_Name_Word, and `default_zone` keeps its value:
  // on a new item `ZLN IGNORE dir` gives zone 0 and policy kIgnore.
  if (CurrentReader->GetNumber(zone, at_end)) default_zone = static_cast<uint16_t>(zone);
  PString word;
  const NameWord got = Read_Name_Word(word, 254);
  if (got == NameWord::kTooLong) return false;
  if (got == NameWord::kNone) return true;  // no directory: an item that finds nothing
  bool policy_given = true;
  // The word is tried as a policy first and is the directory otherwise, so a directory spelled
  // like a policy word is read as the policy.
  if (Str_Equal_Nocase(word, "ABORT")) {
    policy = kAbort;
  } else if (Str_Equal_Nocase(word, "IGNORE")) {
    policy = kIgnore;
  } else if (Str_Equal_Nocase(word, "DISABLE")) {
    policy = kDisable;
  } else {
    policy_given = false;
  }
  if (policy_given && !Get_Whole_Word(word, 254)) return false;
  directory = word;
  Add_Backslash(directory);

  Nodelist_Build_File_List();
  if (!disabled) {
    // The check can disable the item itself, hence the second test of the flag before compiling.
    bool current = Nodelist_Index_Check();
    if (!disabled && (!current || ForceNodelistCompile)) {
      if (names_from_line)
        Nodelist_Compile();
      else
        disabled = true;  // a list taken from the index cannot rebuild it
    }
  }
  // False stands for one case only, records that do not fit `files`; other failures return true
  // with `disabled` set.
  if (!disabled && !Nodelist_Index_Load()) {
    // The index on disk belongs to another file list.
    if (names_from_line) {
      // One rebuild is tried. If the fresh index does not fit either, the item is given up instead
      // of being compiled again and again.
      Nodelist_Compile();
      if (!disabled && !Nodelist_Index_Load()) disabled = true;
    } else {
      Show_Error(2003, "Nodeidx out of date");
      disabled = true;
    }
  }
  if (!disabled) Register();

  if (disabled) {
    switch (policy) {
      // Only kAbort raises ErrorFlag; the other policies just report.
      case kAbort:
        Show_Error(2003, "Aborting");
        ErrorFlag = true;
        break;
      case kDisable:
        Show_Error(2003, "Nodelist disabled");
        break;
      default:
        Show_Error(2003, "Nodelist ignored");
        break;
    }
  }
  return true;
}

void NodelistItem::Nodelist_Build_File_List() {
  uint16_t count = 0;
  names_from_line = CurrentReader->CountWords(count) && count > 0;
  if (names_from_line)
    Build_List_From_Line(count);
  else
    Build_List_From_Include();
}

void NodelistItem::Build_List_From_Line(uint16_t count) {
  // One entry for each word in line order; the position plus 1 becomes the file number in the
  // index.
  files.assign(count, NodelistFileRecord{});
  for (NodelistFileRecord& entry : files) {
    PString name;
    if (!CurrentReader->GetWord(name, kNodelistMaxName)) {
      // An unreadable word ends the scan, whereas a file not found further down lets it go on, so
      // that one run reports each missing file.
      Show_Error(1001, "in Nodelist compile");
      Show_Error(2003, name);
      disabled = true;
      return;
    }
    std::string_view v = name.view();
    if (v.find_first_of("/\\:") != std::string_view::npos) {
      Show_Error(349, "NN");
      disabled = true;
      return;
    }
    // The last two characters decide: `NODELIST.#` is a pattern, `NODELIST.100` a plain name.
    bool day_numbered = v.size() >= 2 && v.substr(v.size() - 2) == ".#";
    bool any_numbered = v.size() >= 2 && v.substr(v.size() - 2) == ".*";
    if (day_numbered || any_numbered) {
      PString shown(v.substr(0, v.size() - 1));
      shown += '*';
      if (!Search_Day_Numbered(name, entry)) continue;  // reported
      if (entry.stamp == 0) {
        Show_Error(2003, shown);
        disabled = true;
      }
      continue;
    }
    entry.name = name;
    PString path = directory;
    path += name;
    entry.stamp = File_Time(path);
    // A stamp of 0 marks a file that was not found.
    if (entry.stamp == 0) {
      Show_Error(2003, name);
      disabled = true;
    }
  }
}

// The newest numbered file of the name's base name: by time stamp, a later
// candidate winning only when strictly newer. With ".#" the number must lie
// between 1 and 366. Names longer than 12 characters are passed over. False
// when the search itself failed (reported, Disabled); otherwise the entry
// holds the winner, or a stamp of 0 when no candidate qualified.
bool NodelistItem::Search_Day_Numbered(const PString& name, NodelistFileRecord& entry) {
  std::string_view v = name.view();
  bool day_numbered = v.back() == '#';
  // Drops the dot and the sign: `NODELIST.#` leaves the 8 characters of `NODELIST`, so a candidate
  // must have its dot at index 8.
  std::string_view base = v.substr(0, v.size() - 2);
  PString shown(v.substr(0, v.size() - 1));
  shown += '*';
  PString mask = directory;
  mask += shown;

  entry = NodelistFileRecord{};
  DirSearch search;
  uint16_t code = search.First(mask, kPlainFiles);
  // The search names the directory it looked in.
  if (code == 2) {
    Show_Error(2, mask);
    Show_Error(2003, shown);
    disabled = true;
    return false;
  }
  while (code == 0) {
    const FoundEntry& found = search.Entry();
    PString upper = Str_Upper(found.name);
    std::string_view n = upper.view();
    uint32_t number = 0;
    // The length test comes before n[base.size()] so that this index exists and something follows
    // the dot. For base `NODELIST`, `NODELIST.107` passes with 12 > 9 and gives 107, while
    // `NODELIST.TXT` fails on its letters.
    if (found.name.size() <= kNodelistMaxName && n.size() > base.size() + 1 &&
        Str_Equal_Nocase(n.substr(0, base.size()), base) && n[base.size()] == '.' &&
        Numeric_Extension(n.substr(base.size() + 1), number) &&
        (!day_numbered || (number >= 1 && number <= 366)) && found.time > entry.stamp) {
      entry.name = upper;
      entry.stamp = found.time;
    }
    code = search.Next();
  }
  // 18 is the DOS code for no more files, the normal end of a search. Any other code fails the
  // search, even if a candidate had already been taken.
  if (code != 18) {
    Show_Error(code, mask);
    Show_Error(2003, shown);
    disabled = true;
    return false;
  }
  return true;
}

// A NODEINC that is absent or cannot be opened leaves `files` empty but the item enabled; the
// index check then has nothing to compare and Nodelist_Index_Load decides.
void NodelistItem::Build_List_From_Include() {
  PString path = Include_Path();
  if (!Exists(path)) return;
  std::vector<uint8_t> bytes;
  int64_t size = 0;
  switch (Read_Whole(path, NodelistFileRecord::kSize, bytes, size)) {
    case ReadResult::kNotOpened:
      return;
    case ReadResult::kFailed:
      disabled = true;
      return;
    case ReadResult::kOk:
      break;
  }
  std::size_t count = bytes.size() / NodelistFileRecord::kSize;
  // A file shorter than one record ends up here as well, since Read_Whole drops the partial unit.
  if (count == 0) {
    Show_Error(2003, path);
    disabled = true;
    return;
  }
  if (count > kNodelistMaxFiles) {
    // File numbers are one byte: such a list cannot be indexed whole.
    PString detail = path;
    detail += " more than 255 files";
    Show_Error(2003, detail);
    disabled = true;
    return;
  }
  if (!Nodelist_Decode_Files(bytes, files)) {
    files.clear();
    Show_Error(13, path);
    disabled = true;
  }
}

bool NodelistItem::Nodelist_Index_Check() {
  // Here `files` holds the stamps of the last compile, so each is compared with the file on disk
  // now. A difference disables the item, because a list from NODEINC may not be rebuilt.
  if (!names_from_line) {
    for (const NodelistFileRecord& entry : files) {
      PString path = directory;
      path += entry.name;
      if (File_Time(path) != entry.stamp) {
        Show_Error(2003, "Nodeidx out of date");
        disabled = true;
        return false;
      }
    }
    return true;
  }
  int64_t size = 0;
  // From here on false disables nothing; it only asks Init to compile.
  if (!Size_Of(Index_Path(), size) || size == 0) return false;
  PString include = Include_Path();
  if (!Size_Of(include, size) || size != static_cast<int64_t>(files.size() * NodelistFileRecord::kSize))
    return false;
  std::vector<uint8_t> bytes;
  if (Read_Whole(include, NodelistFileRecord::kSize, bytes, size) != ReadResult::kOk) return false;
  std::vector<NodelistFileRecord> stored;
  if (!Nodelist_Decode_Files(bytes, stored) || stored.size() != files.size()) return false;
  // Order counts as much as content: the same names in another order would make the file numbers
  // in the index point to the wrong lists.
  for (std::size_t i = 0; i < files.size(); ++i)
    if (!(stored[i] == files[i])) return false;
  return true;
}

void NodelistItem::Nodelist_Compile() {
  PString include = Include_Path();
  PString index = Index_Path();
  // The list of files goes first and comes back last, so that an index
  // that could not be written whole never counts as current.
  if (Exists(include) && !File_Delete_Wait(include)) {
    disabled = true;
    return;
  }
  FileWriteStream out;
  if (!out.FileStream_Create(kCompileBuffer, index, OpenWriteDenyAll)) {
    disabled = true;
    return;
  }

  bool ok = true;
  for (std::size_t i = 0; i < files.size() && ok; ++i) {
    PString path = directory;
    path += files[i].name;
    Console_Line_End();
    Console_Write("Compiling Nodelist : ");
    Console_Write(path);
    Console_Line_End();
    PString logged = "Compiling Nodelist : ";
    logged += path;
    Log_Line(logged, '#');

    FileReadStream in;
    if (!in.FileStream_Open(kCompileBuffer, path, OpenReadDenyNone, 0, false)) {
      ok = false;
      break;
    }
    // The flag is saved and cleared so that after the loop it tells of this file's reading alone.
    bool error_before = ErrorFlag;
    ErrorFlag = false;
    std::vector<uint8_t> bytes;
    for (;;) {
      // Taken before the read, so it is the start of the line, which is where a lookup has to
      // begin.
      int32_t offset = in.Buffered_Position();
      PString line;
      bool saw_nul = false;
      const bool got = in.Buffered_Read_Line(line, saw_nul);
      if (saw_nul) {
        // No nodelist line holds NUL: the rest of this one is passed over
        // and the lines after it are indexed as ever.
        Nodelist_Skip_Rest_Of_Line(in);
        PString passed = "Nodelist line with NUL passed over : ";
        passed += path;
        passed += " at offset ";
        passed += Int_To_Str(offset);
        Log_Line(passed, '!');
        continue;
      }
      if (!got) break;
      // Ordinary node lines start with a comma and comments with a semicolon; neither goes into
      // the index.
      if (line.empty() || line[0] == ',' || line[0] == ';') continue;
      NodelistIndexRecord record;
      uint16_t pos = 0;
      if (Str_Match_At_Nocase("HOST", line, 1)) {
        record.kind = kNodelistHostRecord;
        // Positions count from 1: `Host,` fills 1 to 5, so the number starts at 6, and after
        // `Region,` at 8.
        pos = 6;
      } else if (Str_Match_At_Nocase("REGION", line, 1)) {
        record.kind = kNodelistRegionRecord;
        pos = 8;
      } else if (Str_Match_At_Nocase("ZONE", line, 1)) {
        record.kind = kNodelistZoneRecord;
        pos = 6;
      } else {
        continue;
      }
      record.number = Parse_Int(line, pos);
      // File numbers start at 1, and the loader refuses 0.
      record.file = static_cast<uint8_t>(i + 1);
      record.offset = static_cast<uint32_t>(offset);
      bytes.clear();
      Nodelist_Put_Index_Record(bytes, record);
      uint16_t done = 0;
      if (!out.Buffered_Write(bytes.data(), static_cast<uint16_t>(bytes.size()), done)) {
        ok = false;
        break;
      }
      PString number = Int_To_Str(record.number);
      // Net numbers overwrite each other on one screen line through the carriage return; Region
      // and Zone lines end theirs and stay visible.
      if (record.kind == kNodelistHostRecord) {
        Console_Write("\r       Net  : ");
        Console_Write(number);
        Console_Write("       ");
      } else if (record.kind == kNodelistRegionRecord) {
        Console_Write("\r    Region  : ");
        Console_Write(number);
        Console_Write("       ");
        Console_Line_End();
      } else {
        Console_Line_End();
        Console_Write("    Zone : ");
        Console_Write(number);
        Console_Line_End();
      }
    }
    // A read error was reported by the stream (which raised the flag).
    if (ErrorFlag) ok = false;
    // Brings back a flag that was already up before this file was read.
    ErrorFlag = ErrorFlag || error_before;
    uint16_t err = 0;
    in.Done(err);
    Console_Line_End();
  }
  uint16_t err = 0;
  // An error on closing counts like a failed write, and must be known before NODEINC is written to
  // vouch for the index.
  out.Done(err);
  if (err != 0) ok = false;

  if (!ok) {
    PString logged = "Deleting IDX : ";
    logged += directory;
    logged += "NodeINC/IDX";
    logged += extension;
    Log_Line(logged, '#');
    if (Exists(include)) File_Delete_Wait(include);
    if (Exists(index)) File_Delete_Wait(index);
    disabled = true;
    return;
  }

  FileRec f;
  // The index is complete by now, so this run can go on with it; as long as NODEINC is missing,
  // the next check asks for a compile.
  if (!File_Create_Wait(f, include, OpenWriteDenyAll)) return;  // reported
  std::vector<uint8_t> bytes;
  for (const NodelistFileRecord& entry : files) Nodelist_Put_File_Record(bytes, entry);
  uint16_t code = Block_Write(f, bytes.data(), static_cast<uint32_t>(bytes.size()));
  if (code != 0) {
    Show_Error(code, include);
    disabled = true;
  }
  if (!File_Close(f, include)) disabled = true;
}

bool NodelistItem::Nodelist_Index_Load() {
  records.clear();
  PString path = Index_Path();
  if (!Exists(path)) {
    Show_Error(2, path);
    disabled = true;
    return true;
  }
  std::vector<uint8_t> bytes;
  int64_t size = 0;
  switch (Read_Whole(path, NodelistIndexRecord::kSize, bytes, size)) {
    case ReadResult::kNotOpened:
      return true;  // the open reported it; the item stays without records
    case ReadResult::kFailed:
      disabled = true;
      return true;
    case ReadResult::kOk:
      break;
  }
  if (bytes.empty()) {
    PString detail = path;
    detail += " 0 Length";
    Show_Error(2003, detail);
    disabled = true;
    return true;
  }
  // Three tests must hold: no odd bytes at the end, records that decode, and file numbers within
  // `files`. A length of 71 leaves 1 over 10 and is refused.
  if (size % static_cast<int64_t>(NodelistIndexRecord::kSize) != 0 ||
      !Nodelist_Decode_Index(bytes, records) || !Nodelist_Index_Fits(records, files.size())) {
    records.clear();
    return false;
  }
  return true;
}

// Appends at the tail, so the list keeps the order in which items became usable. The node belongs
// to the list and points to the item without owning it; Done must run before the item goes away.
void NodelistItem::Register() {
  NodelistNode* node = new NodelistNode;
  node->item = this;
  if (NodelistListTail != nullptr)
    NodelistListTail->next = node;
  else
    NodelistListHead = node;
  NodelistListTail = node;
  if (ActiveNodelists == nullptr) ActiveNodelists = node;
}

// An item that was never registered matches no node, and then only its own data is cleared.
void NodelistItem::Done() {
  NodelistNode* previous = nullptr;
  for (NodelistNode* node = NodelistListHead; node != nullptr; previous = node, node = node->next) {
    if (node->item != this) continue;
    if (previous != nullptr)
      previous->next = node->next;
    else
      NodelistListHead = node->next;
    // With a single node `previous` is null, which leaves the tail null along with the head.
    if (NodelistListTail == node) NodelistListTail = previous;
    // The active position moves on to the following node, or to null at the end, before the node
    // is deleted.
    if (ActiveNodelists == node) ActiveNodelists = node->next;
    delete node;
    break;
  }
  records.clear();
  files.clear();
  file_texts.clear();
  directory.clear();
}

DataItem* New_Nodelist_Item() { return new NodelistItem; }

DataItem* New_Nodelist4D_Item() {
  NodelistItem* item = new Nodelist4DItem;
  // The base constructor has set the plain kind, so it is replaced here.
  item->kind = kStmtNODELIST4D;
  return item;
}

bool Nodelist_Item_Init(DataItem& item) {
  NodelistItem* nodelist = Nodelist_Of(&item);
  return nodelist != nullptr && nodelist->Init();
}

NodelistItem* Nodelist_Of(DataItem* item) {
  // The kind is tested before the cast because static_cast checks nothing at run time; both kinds
  // are built on NodelistItem.
  if (item == nullptr || (item->kind != kStmtNODELIST && item->kind != kStmtNODELIST4D)) return nullptr;
  return static_cast<NodelistItem*>(item);
}

}  // namespace zelnor

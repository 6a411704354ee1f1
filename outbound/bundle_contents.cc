/*
 * Reads the file names held in a ZIP bundle from its central directory, without unpacking
 * anything, and keeps them per bundle path. Zip_Entry_Names finds the end record, loads the
 * directory it points to and collects lower-case base names. BundleNames::Of repeats that work
 * only when the bundle's size or modification time has changed, while Added enters a new name
 * without reading the archive again.
 */
#include "outbound/bundle_contents.h"

#include <algorithm>
#include <vector>

#include "base/codec.h"
#include "base/strings.h"
#include "outbound/bundle_name.h"
#include "platform/file_io.h"
#include "platform/path_ops.h"

namespace zelnor {

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;           // end of central directory
constexpr uint32_t kEntrySignature = 0x02014b50;         // a central directory entry
constexpr std::size_t kEndRecord = 22;                   // without its comment
constexpr std::size_t kEntryRecord = 46;                 // without name, extra, comment
constexpr std::size_t kEndSearch = kEndRecord + 0xFFFF;  // the longest comment
// A central directory beyond this is no bundle of ours.
constexpr uint32_t kDirectoryMax = 64u << 20;

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Loops because one read may return fewer bytes than asked; a read of zero bytes means the file
// ended early and fails the call. On failure the buffer is already resized and may be partly
// filled.
bool Read_At(int fd, int64_t at, std::vector<uint8_t>& bytes, std::size_t count) {
  bytes.resize(count);
  int64_t position = 0;
  if (Platform_Seek(fd, at, 0, position) != 0 || position != at) return false;
  std::size_t got = 0;
  while (got < count) {
    uint32_t done = 0;
    if (Platform_Read(fd, bytes.data() + got, static_cast<uint32_t>(count - got), done) != 0 || done == 0)
      return false;
    got += done;
  }
  return true;
}

}  // namespace

// Characters 9 and 10 must match a weekday code, in either case; the twelfth character may be
// anything.
bool Is_Bundle_Name(std::string_view name) {
  if (name.size() != 12 || name[8] != '.') return false;
  const std::string code = Lower(name.substr(9, 2));
  for (uint16_t day = 0; day < 7; ++day)
    if (code == Weekday_Code(day)) return true;
  return false;
}

// Names are merged into the caller's set only after the whole directory has parsed, so false
// leaves the set as it was.
bool Zip_Entry_Names(std::string_view path, std::unordered_set<std::string>& names) {
  int fd = -1;
  if (Platform_Open(path, 0x40 | kOpenNoFollow, OpenAction::kOpenExisting, fd) != 0) return false;
  bool read = false;
  std::vector<uint8_t> tail, directory;
  int64_t size = 0;
  if (Platform_File_Size(fd, size) == 0 && size >= static_cast<int64_t>(kEndRecord)) {
    const std::size_t take = static_cast<std::size_t>(std::min<int64_t>(size, kEndSearch));
    if (Read_At(fd, size - static_cast<int64_t>(take), tail, take)) {
      // The end record is the last one whose comment reaches the file's end.
      for (std::size_t at = take - kEndRecord + 1; at-- > 0;) {
        const uint8_t* end = tail.data() + at;
        // The comment length must lead exactly to the end of the file, which rules out signature
        // bytes inside a comment. With 122 bytes and no comment, the record sits at 100: 100 + 22
        // + 0 = 122.
        if (Get_Long(end) != kEndSignature || at + kEndRecord + Get_Word(end + 20) != take) continue;
        const uint16_t count = Get_Word(end + 10);
        const uint32_t length = Get_Long(end + 12);
        const uint32_t offset = Get_Long(end + 16);
        // The sum is taken in 64 bits, since two 32-bit values could wrap and pass the check.
        if (length > kDirectoryMax || static_cast<int64_t>(offset) + length > size) break;
        if (!Read_At(fd, offset, directory, length)) break;
        std::unordered_set<std::string> found;
        std::size_t pos = 0;
        uint16_t seen = 0;
        while (seen < count && pos + kEntryRecord <= directory.size()) {
          const uint8_t* entry = directory.data() + pos;
          if (Get_Long(entry) != kEntrySignature) break;
          const std::size_t name_length = Get_Word(entry + 28);
          const std::size_t extra = Get_Word(entry + 30) + static_cast<std::size_t>(Get_Word(entry + 32));
          if (pos + kEntryRecord + name_length + extra > directory.size()) break;
          std::string_view name(reinterpret_cast<const char*>(entry + kEntryRecord), name_length);
          const std::size_t slash = name.find_last_of("/\\");
          if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
          found.insert(Lower(name));
          pos += kEntryRecord + name_length + extra;
          ++seen;
        }
        if (seen != count) break;
        names.insert(found.begin(), found.end());
        read = true;
        break;
      }
    }
  }
  Platform_Close(fd);
  return read;
}

// A bundle that can't be read is kept with no names and is not tried again until its size or time
// changes.
const std::unordered_set<std::string>& BundleNames::Of(const std::string& bundle) {
  const ExactEntry now = Platform_Exact_Entry(bundle);
  Kept& k = kept[bundle];
  if (!now.plain) {
    k = Kept();
    return k.names;
  }
  if (now.size != k.size || now.modified_ns != k.modified_ns) {
    k.names.clear();
    Zip_Entry_Names(bundle, k.names);
    k.size = now.size;
    k.modified_ns = now.modified_ns;
  }
  return k.names;
}

// Call it after the bundle has been written, with its earlier names already loaded through Of: the
// new size and time mark the set as current, so Of won't read the archive for missing ones.
void BundleNames::Added(const std::string& bundle, std::string_view name) {
  const ExactEntry now = Platform_Exact_Entry(bundle);
  Kept& k = kept[bundle];
  if (!now.plain) {
    k = Kept();
    return;
  }
  k.names.insert(Lower(name));
  k.size = now.size;
  k.modified_ns = now.modified_ns;
}

}  // namespace zelnor

// The directory search: entries of one directory whose names match a mask,
// filtered by an attribute mask and listed in a stable order.
//
// Attribute bits: 0x01 read-only, 0x02 hidden, 0x04 system, 0x10 directory,
// 0x20 archive. On Linux:
//  - read-only is a regular file without the owner's write bit;
//  - hidden is a name starting with '.' ("." and ".." are not hidden);
//  - system is never set;
//  - archive is always set on files that are not directories.
// An entry is listed when its hidden, system and directory bits are all in
// the search attributes; read-only and archive entries are always listed.
// Like the system this program was made for, a search of a directory other
// than the root with the directory bit lists "." and ".." too (when the
// mask matches them).
//
// Results are sorted without regard to case (ties in byte order), as the
// case-insensitive file systems of that system listed them, so "the last
// match" is always the same entry. Searches take the names from the listing
// cache (dir_cache.h), which reads the directory again when its change time
// says that another program changed it; a fresh search reads it in any case.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelnor {

namespace attr {
constexpr uint16_t kReadOnly = 0x01;
constexpr uint16_t kHidden = 0x02;
constexpr uint16_t kSystem = 0x04;
constexpr uint16_t kDirectory = 0x10;
constexpr uint16_t kArchive = 0x20;
}  // namespace attr

struct FoundEntry {
  std::string name;  // as on disk, without the directory
  uint16_t attributes = 0;
  uint32_t time = 0;        // packed DOS local modification time
  int64_t size = 0;         // 0 for directories
  int64_t modified_ns = 0;  // the exact times (file_stat.h)
  int64_t changed_ns = 0;
};

constexpr unsigned kSearchFresh = 1;
constexpr unsigned kSearchNamesOnly = 2;

class DirSearch {
 public:
  // Starts a search for `mask` (a directory part found without regard to
  // case, and a name part with `*` and `?`; a mask ending in a separator
  // searches for the directory itself). 0 when at least one entry matched
  // (Entry() is the first), 2 when none did, 3 when the directory is missing.
  // `flags`: kSearchFresh reads the directory even when its cached listing
  // is current; kSearchNamesOnly leaves out what only a stat of each entry
  // gives (time 0, size 0, never read-only) and stats only entries whose
  // kind the listing does not know, for searches that need the names.
  uint16_t First(std::string_view mask, uint16_t search_attributes, unsigned flags = 0);
  // The next match: 0, or 18 when there are no more.
  uint16_t Next();
  const FoundEntry& Entry() const { return entries[index]; }
  // Every match of the search, in order.
  const std::vector<FoundEntry>& Entries() const { return entries; }
  // Hands every match over, leaving the search empty.
  std::vector<FoundEntry> Take_Entries() { return std::move(entries); }
  // The search of First, handing each match to `fn` as it is found (in no
  // set order) instead of keeping them: for a walk over a large folder that
  // needs each entry only once. Codes as First's; the search stays empty.
  uint16_t Each(std::string_view mask, uint16_t search_attributes, unsigned flags,
                const std::function<void(const FoundEntry&)>& fn);

 private:
  std::vector<FoundEntry> entries;
  std::size_t index = 0;
  // Keeps a match, or hands it to the sink of Each.
  void Keep(FoundEntry&& e);
  const std::function<void(const FoundEntry&)>* sink = nullptr;
  std::size_t handed = 0;
};

}  // namespace zelnor

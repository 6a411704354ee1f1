// What a bundle of the pack directory holds: the names of its entries, read
// from a zip archive's central directory without running an archiver.
// PACKPKT renames a packet whose name a bundle holds already (an archiver
// would replace that entry), and a PKTAREA never names a new packet with a
// name that a bundle waiting in its directory holds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace zelnor {

// True for a bundle's name: eight characters, ".", a weekday code ("su" ...
// "sa") and one more character, in any case ("3a8e4b08.mo0").
bool Is_Bundle_Name(std::string_view name);

// The names of the entries of the zip archive `path`, lower-cased and
// without a directory part, added to `names`. False (nothing added) when
// the file cannot be read or is no zip archive; an archive of another
// kind tells nothing about its names.
bool Zip_Entry_Names(std::string_view path, std::unordered_set<std::string>& names);

// The entry names of the bundles PACKPKT packs into during one run: each
// bundle is read once and then kept while its size and time stay what
// they were after the last look (the packets added meanwhile are noted).
class BundleNames {
 public:
  // The names `bundle` (a path) holds now; empty for a missing bundle.
  const std::unordered_set<std::string>& Of(const std::string& bundle);
  // `name` went into `bundle`: noted, with the bundle's size and time now.
  void Added(const std::string& bundle, std::string_view name);
  void Clear() { kept.clear(); }

 private:
  struct Kept {
    std::unordered_set<std::string> names;
    int64_t size = -1;
    int64_t modified_ns = 0;
  };
  std::unordered_map<std::string, Kept> kept;
};

}  // namespace zelnor

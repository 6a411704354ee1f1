// NODELIST and NODELIST4D items: a set of FidoNet nodelist files in one
// directory, with a compact index of their Zone, Region and Host lines.
//
// Reading the item's line makes sure the index (NODEIDX.<ext> and
// NODEINC.<ext>, data/nodelist_records.h) exists and is current, compiling
// it when the line names the files, and loads it into memory; a usable item
// joins NodelistList (and starts active_nodelists when that is empty). An
// item that cannot be made usable is Disabled and warns as its policy says.
// The lookups are in data/nodelist_lookup.h.
//
// Item line: ext zone [ABORT|IGNORE|DISABLE] directory {file}
// A file name ending in ".#" stands for the newest day-numbered file (by time
// stamp) of that base name, ".*" for the newest numbered one. Without names
// the list is taken from NODEINC.<ext>, which another definition keeps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/pstring.h"
#include "core/data_item.h"
#include "data/nodelist_records.h"

namespace zelnor {

class NodelistItem : public DataItem {
 public:
  enum Policy : uint32_t { kDisable = 0, kIgnore = 1, kAbort = 2 };

  NodelistItem();

  // Nodelist_Item_Init: reads the line from current_reader and builds the
  // item as described above. False only when the extension is missing, the
  // directory is missing after a policy word, or the list node cannot be
  // had; reports go to the screen and the log.
  bool Init();

  // Nodelist_Item_Match (data/nodelist_lookup.cc).
  bool Match(uint8_t mode, DataItem& key) override;
  // Frees the index and the file list, and takes the item out of the
  // nodelist lists.
  void Done() override;

  // The node's entry text and the file names, for template fields.
  PString Nodelist_Entry_Text(const NetAddress& address) override;
  PString Nodelist_File_Names() override;

  // The 4D switch: off for NODELIST, on for NODELIST4D.
  virtual void Set_4D() { is_4d = false; }

  uint16_t default_zone = 0;
  PString directory;  // ends with a separator; empty when the line gave none
  PString extension;  // at most 3 characters
  std::vector<NodelistFileRecord> files;
  std::vector<NodelistIndexRecord> records;
  // The lists' texts as the lookups read them, each once a run (by file).
  mutable std::vector<std::optional<std::string>> file_texts;
  uint32_t policy = kAbort;
  bool disabled = false;
  bool is_4d = false;

  // The path of an index file: directory + "NODEIDX." or "NODEINC." + ext.
  PString Index_Path() const;
  PString Include_Path() const;

 private:
  // The steps of Init, each on the item being built.
  void Nodelist_Build_File_List();
  void Build_List_From_Line(uint16_t count);
  void Build_List_From_Include();
  bool Search_Day_Numbered(const PString& name, NodelistFileRecord& entry);
  bool Nodelist_Index_Check();
  void Nodelist_Compile();
  // Loads NODEIDX.<ext>; false when its records do not fit the file list
  // (nothing reported yet; the item is left without records).
  bool Nodelist_Index_Load();
  void Register();

  bool names_from_line = false;
};

class Nodelist4DItem : public NodelistItem {
 public:
  void Set_4D() override { is_4d = true; }
};

// The factory's entries: a new item of the kind (its kind code set), and the
// constructor to call on it.
DataItem* New_Nodelist_Item();
DataItem* New_Nodelist4D_Item();
bool Nodelist_Item_Init(DataItem& item);

// The item of a nodelist list node, or none when the node holds another kind.
NodelistItem* Nodelist_Of(DataItem* item);

}  // namespace zelnor

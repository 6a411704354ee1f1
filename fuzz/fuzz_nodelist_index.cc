// A nodelist index kept by another definition (NODEIDX and NODEINC), read
// by an item line without file names, then asked about every net it lists.
// Input: NODEIDX, the mark "@@INC@@", NODEINC, the mark, the nodelist text
// that each file NODEINC names gets, with the time stamp NODEINC gives it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/pstring.h"
#include "config/internal_config_reader.h"
#include "data/nodelist_item.h"
#include "data/nodelist_lookup.h"
#include "data/nodelist_records.h"
#include "fuzz/fuzz_support.h"
#include "platform/file_io.h"

using namespace zelnor;

namespace {

struct ItemDone {
  void operator()(NodelistItem* item) const {
    item->Done();
    delete item;
  }
};

std::span<const uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Only plain names are written: the harness keeps to its folder. A name
// of dots alone is the folder itself (trailing dots do not count in a
// name), which no file can be written as.
bool Plain_Name(std::string_view name) {
  if (name.find_first_not_of('.') == std::string_view::npos) return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == '\0') return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::Fuzz_Start();
  std::string_view input(reinterpret_cast<const char*>(data), size), idx, rest, inc, text;
  fuzz::Fuzz_Split(input, "@@INC@@", idx, rest);
  fuzz::Fuzz_Split(rest, "@@INC@@", inc, text);

  // The decoders alone.
  std::vector<NodelistIndexRecord> records;
  std::vector<NodelistFileRecord> files;
  if (Nodelist_Decode_Index(Bytes(idx), records) && Nodelist_Decode_Files(Bytes(inc), files))
    Nodelist_Index_Fits(records, files.size());

  fuzz::Fuzz_Clear();
  fuzz::Fuzz_Write("NODEIDX.001", idx);
  fuzz::Fuzz_Write("NODEINC.001", inc);
  for (std::size_t i = 0; i < files.size() && i < 4; ++i) {
    if (!Plain_Name(files[i].name.view())) continue;
    std::string path = fuzz::Fuzz_Write(files[i].name.view(), text);
    int fd = -1;
    if (Platform_Open(path, 0x42, OpenAction::kOpenExisting, fd) == 0) {
      Platform_Set_File_Time(fd, files[i].stamp);
      Platform_Close(fd);
    }
  }

  std::unique_ptr<NodelistItem, ItemDone> item(static_cast<NodelistItem*>(New_Nodelist_Item()));
  {
    InternalConfigReader reader("001 2 DISABLE " + fuzz::Fuzz_Dir());
    Nodelist_Item_Init(*item);
    reader.NextStatement();
  }
  if (item->disabled) return 0;
  for (const NodelistIndexRecord& record : item->records) {
    for (uint16_t node : {uint16_t{0}, uint16_t{1}, uint16_t{5}}) {
      NetAddress address{item->default_zone, record.number, node, 0};
      Nodelist_Lookup(*item, address, 0);
      uint16_t region = 0, hub = 0;
      Nodelist_Region_Of_Net(address, region, *item);
      Nodelist_Hub_Of_Node(address, hub, *item);
      PString line;
      Nodelist_Entry_Text(address, line, *item);
    }
  }
  Nodelist_File_Names(*item);
  return 0;
}

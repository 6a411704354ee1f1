// Nodelist files from outside, compiled into their index by a NODELIST (or
// NODELIST4D) item and then asked about every net the index lists.
// Input: the first byte chooses 2D/4D and whether the file is split in
// two; the rest is the nodelist text (the second file after a line "\x1A").
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "base/pstring.h"
#include "config/internal_config_reader.h"
#include "data/nodelist_item.h"
#include "data/nodelist_lookup.h"
#include "fuzz/fuzz_support.h"

using namespace zelnor;

namespace {

struct ItemDone {
  void operator()(NodelistItem* item) const {
    item->Done();
    delete item;
  }
};

// Every question a lookup answers, for the address.
void Ask(const NodelistItem& item, const NetAddress& address) {
  Nodelist_Lookup(item, address, 0);
  Nodelist_Lookup(item, address, 1);
  uint16_t region = 0, hub = 0;
  Nodelist_Region_Of_Net(address, region, item);
  Nodelist_Hub_Of_Node(address, hub, item);
  PString text;
  Nodelist_Entry_Text(address, text, item);
  if (text.size() > 254) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::Fuzz_Start();
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1), first, second;
  fuzz::Fuzz_Split(text, "\x1A\r\n", first, second);
  fuzz::Fuzz_Clear();
  fuzz::Fuzz_Write("NODELIST.001", first);
  std::string line = "001 2 DISABLE " + fuzz::Fuzz_Dir() + " nodelist.001";
  if ((flags & 2) != 0) {
    fuzz::Fuzz_Write("points.001", second);
    line += " points.001";
  }
  std::unique_ptr<NodelistItem, ItemDone> item(
      static_cast<NodelistItem*>((flags & 1) != 0 ? New_Nodelist4D_Item() : New_Nodelist_Item()));
  {
    InternalConfigReader reader(line);
    Nodelist_Item_Init(*item);
    reader.NextStatement();
  }
  if (item->disabled) return 0;
  const uint16_t zone = item->default_zone;
  // Each net once, and a few of them: every lookup walks the whole index.
  std::set<uint16_t> nets;
  for (const NodelistIndexRecord& record : item->records)
    if (nets.size() < 8) nets.insert(record.number);
  for (const uint16_t net : nets) {
    for (uint16_t node : {uint16_t{0}, uint16_t{1}, uint16_t{2}, uint16_t{100}, uint16_t{65535}}) {
      Ask(*item, NetAddress{zone, net, node, 0});
      Ask(*item, NetAddress{net, net, node, 1});
    }
  }
  Nodelist_File_Names(*item);
  return 0;
}

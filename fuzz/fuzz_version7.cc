// A Version 7 nodelist pair from outside, searched as a VERSION7 item does.
// Input: two bytes (little-endian) giving the size n of the index, the n
// bytes of <base>.NDX, eight bytes of the address looked up (zone, net,
// node, point), then <base>.DAT.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "base/codec.h"
#include "config/internal_config_reader.h"
#include "core/data_item.h"
#include "data/nodelist_version7.h"
#include "fuzz/fuzz_support.h"

using namespace zelnor;

namespace {

class AddressKey : public DataItem {
 public:
  explicit AddressKey(NetAddress a) : address(a) {}
  const NetAddress* Get_Address() override { return &address; }
  bool Match(uint8_t, DataItem&) override { return true; }
  NetAddress address;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::Fuzz_Start();
  std::span<const uint8_t> input(data, size);
  if (size < 2) return 0;
  std::size_t n = Get_Word(data);
  if (size < 2 + n + 8) return 0;
  std::span<const uint8_t> ndx = input.subspan(2, n);
  const uint8_t* key = data + 2 + n;
  NetAddress address{Get_Word(key), Get_Word(key + 2), Get_Word(key + 4), Get_Word(key + 6)};
  std::span<const uint8_t> dat = input.subspan(2 + n + 8);

  // The decoders alone, on the bytes as they come.
  Version7Node node;
  V7_Decode_Record(dat, node);
  std::string text;
  V7_Unpack_Base40(dat.first(dat.size() & ~std::size_t{1}), text);

  // The item, through its files.
  fuzz::Fuzz_Clear();
  fuzz::Fuzz_Write("nodex.ndx", ndx);
  fuzz::Fuzz_Write("nodex.dat", dat);
  std::unique_ptr<Version7Item> item(static_cast<Version7Item*>(New_Version7_Item()));
  {
    InternalConfigReader reader(fuzz::Fuzz_Dir() + " nodex");
    bool ok = Version7_Item_Init(*item);
    reader.NextStatement();
    if (!ok) {
      item->Done();
      return 0;
    }
  }
  for (uint8_t mode : {0, 1}) {
    AddressKey lookup(address);
    item->Match(mode, lookup);
    item->Get_Text();
  }
  item->Done();
  return 0;
}

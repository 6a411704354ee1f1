// Tests only: builds nodelist items from a line as the DATA statement does,
// and a key that presents one or two addresses.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <memory>
#include <string>

#include "base/globals.h"
#include "config/internal_config_reader.h"
#include "core/data_item.h"
#include "data/nodelist_item.h"

namespace zelnor::test {

struct NodelistItemDeleter {
  void operator()(NodelistItem* item) const {
    item->Done();
    delete item;
  }
};
using NodelistItemPtr = std::unique_ptr<NodelistItem, NodelistItemDeleter>;

struct BuiltNodelist {
  NodelistItemPtr item;
  bool ok = false;
  std::string screen;
};

// Reads `line` (what follows the kind on an item line) into a new item.
inline BuiltNodelist Make_Nodelist(const std::string& line, bool four_d = false) {
  BuiltNodelist built;
  built.item.reset(static_cast<NodelistItem*>(four_d ? New_Nodelist4D_Item() : New_Nodelist_Item()));
  testing::internal::CaptureStdout();
  {
    InternalConfigReader reader(line);
    built.ok = Nodelist_Item_Init(*built.item);
    reader.NextStatement();
  }
  built.screen = testing::internal::GetCapturedStdout();
  return built;
}

// A key with a main address and, optionally, an INTL counterpart.
class AddressKey : public DataItem {
 public:
  explicit AddressKey(NetAddress a) : first(a), has_first(true) {}
  AddressKey(NetAddress a, NetAddress b) : first(a), second(b), has_first(true), has_second(true) {}
  AddressKey() = default;

  const NetAddress* Get_Address() override { return has_first ? &first : nullptr; }
  const NetAddress* Get_Second_Address() override { return has_second ? &second : nullptr; }
  bool Match(uint8_t, DataItem&) override { return true; }

  NetAddress first, second;
  bool has_first = false, has_second = false;
};

// Sets a file's modification time to `seconds` since 1970.
inline void Set_Mtime(const std::string& path, std::time_t seconds) {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = seconds;
  times[0].tv_nsec = times[1].tv_nsec = 0;
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

}  // namespace zelnor::test

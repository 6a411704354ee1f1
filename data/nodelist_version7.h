// VERSION7 items: a compiled nodelist in the published Version 7 format,
// made by an outside nodelist program, consulted for the passwords of nodes.
//
// <base>.NDX is a B-tree of 512-byte blocks over the keys zone, net, node
// and point (16-bit each; a key stored with 6 bytes has no point and
// compares as point 0):
//   block 0, the control block: CtlBlkSize (16), CtlRoot, CtlHiBlk,
//     CtlLoLeaf, CtlHiLeaf, CtlFree (32 each), CtlLvls, CtlParity (16 each);
//     a CtlBlkSize of 0 is an empty index. Block n lies at n * CtlBlkSize.
//   node blocks: IndxFirst (32; all bits set marks a leaf), IndxBLink,
//     IndxFLink (32), IndxCnt, IndxStr (16), then IndxCnt references: in an
//     index node 12 bytes (key offset in the block 16, key length 16, .DAT
//     offset 32, child block 32), in a leaf 8 bytes (without the child).
// <base>.DAT holds the node records, at most 182 bytes each: Zone, Net,
//   Node, HubNode, CallCost, MsgFee, NodeFlags (16 each), ModemType (8),
//   the lengths Phone_len, Password_len, Bname_len, Sname_len, Cname_len,
//   pack_len and BaudRate (8 each), then the phone number, the password and
//   the names packed three characters to a 16-bit word in base 40.
// All little-endian. The files come from outside: every read is checked,
// and a damaged file is reported and answers like an unreadable one.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "base/heap_string.h"
#include "base/pstring.h"
#include "base/types.h"
#include "core/data_item.h"

namespace zelnor {

// A decoded node record.
struct Version7Node {
  uint16_t zone = 0, net = 0, node = 0, hub_node = 0, call_cost = 0, msg_fee = 0, node_flags = 0;
  uint8_t modem_type = 0;
  uint8_t baud_rate = 0;
  PString phone;                              // at most 39 characters
  PString password;                           // at most 9
  PString system_name, sysop_name, location;  // at most 39 each
  uint16_t record_length = 0;                 // 22 + Phone_len + Password_len + pack_len
};

enum class V7Result { kFound, kNotFound, kDamaged, kReadError };

constexpr std::size_t kV7BlockSize = 512;
constexpr std::size_t kV7RecordSize = 182;

// Reads up to out.size() bytes at `offset` of the index; `got` how many
// came. False on a read error.
using V7BlockReader = std::function<bool(uint64_t offset, std::span<uint8_t> out, std::size_t& got)>;

// Searches the index for the address (its parts as the key, point included).
// kFound sets data_offset, the record's place in the .DAT file.
V7Result V7_Index_Search(const V7BlockReader& read, const NetAddress& address, uint32_t& data_offset);

// Decodes one record from the bytes read at its offset (a last record may
// be shorter than 182 bytes). False when the record does not fit the bytes
// or a packed name holds a digit outside the alphabet.
bool V7_Decode_Record(std::span<const uint8_t> bytes, Version7Node& node);

// Unpacks base-40 words (three characters each, the first the most
// significant digit). False on a digit outside the alphabet.
bool V7_Unpack_Base40(std::span<const uint8_t> packed, std::string& text);

class Version7Item : public DataItem {
 public:
  Version7Item();

  // Version7_Item_Init: directory and base name from the line; both files
  // must exist ("File not Found : " and the path otherwise, which stops the
  // run). False when the line or a file is missing.
  bool Init();

  // Version7_Item_Match: true when the key's address is listed (mode 1:
  // also when its node is), and then Get_Text gives the node's password. A
  // file that cannot be opened or a record that cannot be read answers
  // true without a password; a key without an address matches nothing.
  bool Match(uint8_t mode, DataItem& key) override;
  const HeapString* Get_Text() override { return password.present() ? &password : nullptr; }
  void Done() override;

  PString directory;  // ends with a separator
  PString base_name;
  HeapString password;

 private:
  // Version7_Lookup: false when a file cannot be opened or the record
  // cannot be read; found false when the index does not list the address.
  bool Version7_Lookup(const NetAddress& address, Version7Node& node, bool& found);
  void Report_Damage(std::string_view path);

  bool damage_reported = false;
};

DataItem* New_Version7_Item();
bool Version7_Item_Init(DataItem& item);

}  // namespace zelnor

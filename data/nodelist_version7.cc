/*
 * Looks an address up in a pair of files: the .NDX tree is walked from its root to a matching key,
 * whose reference gives the offset of a record in the .DAT file, and that record is decoded for
 * the password. V7_Index_Search takes its blocks through a callback, so it works on bytes from any
 * source. Match goes through Version7_Lookup, which opens both files for one attempt and closes
 * them again; the item keeps only its paths, the last password and whether damage was reported.
 * Init must have filled directory and base_name before Match is called.
 */
#include "data/nodelist_version7.h"

#include <string>
#include <unordered_set>
#include <vector>

#include "base/address.h"
#include "base/codec.h"
#include "base/file_access.h"
#include "base/file_ops.h"
#include "base/keyword_codes.h"
#include "base/log.h"
#include "base/path_join.h"
#include "base/strings.h"
#include "core/config_reader.h"

namespace zelnor {

namespace {

// A character's position is its digit: 0 is the space, 1 is E and 38 is 9. There are 39
// characters, so digit 39, which a word can still hold, has none.
constexpr std::string_view kAlphabet = " EANROSTILCHBDMUGPKYWFVJXZQ-'0123456789";
constexpr uint32_t kLeafMark = 0xFFFFFFFF;
constexpr std::size_t kNodeHeader = 16;
constexpr std::size_t kMaxPassword = 9;
constexpr std::size_t kMaxText = 39;
constexpr uint16_t kPlainFiles = 0x27;

struct SearchKey {
  int16_t part[4] = {};
};

// The key at offset/length in the block; false when it does not lie inside
// the bytes read or its length is neither 6 nor 8.
bool Read_Key(std::span<const uint8_t> block, uint16_t offset, uint16_t length, SearchKey& key) {
  // In a full block of 512 bytes a 6-byte key may start at 506 at the latest; one at 508 would end
  // at 514 and is refused.
  if ((length != 6 && length != 8) || static_cast<std::size_t>(offset) + length > block.size()) return false;
  for (int i = 0; i < 4; ++i)
    key.part[i] = i * 2 < length ? static_cast<int16_t>(Get_Word(&block[offset + i * 2])) : 0;
  return true;
}

// Field by field, each a signed 16-bit value.
int V7_Key_Compare(const SearchKey& a, const SearchKey& b) {
  // Signed order matters: a stored 0xFFFF counts as -1 and sorts before 0, so an unsigned
  // comparison would descend into the wrong child.
  for (int i = 0; i < 4; ++i)
    if (a.part[i] != b.part[i]) return a.part[i] < b.part[i] ? -1 : 1;
  return 0;
}

}  // namespace

// Goes down one child per round. With 2:240/5 in the root, 2:240/3 stops at that greater key and
// takes the first child, while 2:240/6 passes it and takes the child stored with it. data_offset
// is written only on kFound.
V7Result V7_Index_Search(const V7BlockReader& read, const NetAddress& address, uint32_t& data_offset) {
  SearchKey wanted;
  wanted.part[0] = static_cast<int16_t>(address.zone);
  wanted.part[1] = static_cast<int16_t>(address.net);
  wanted.part[2] = static_cast<int16_t>(address.node);
  wanted.part[3] = static_cast<int16_t>(address.point);

  uint8_t buffer[kV7BlockSize];
  std::size_t got = 0;
  if (!read(0, std::span<uint8_t>(buffer, sizeof buffer), got)) return V7Result::kReadError;
  ByteReader control(std::span<const uint8_t>(buffer, got));
  uint16_t block_size = control.Word();
  if (!control.ok()) return V7Result::kDamaged;
  // Tested before the rest of the control block is required, so two zero bytes are already a valid
  // empty index.
  if (block_size == 0) return V7Result::kNotFound;
  uint32_t block = control.Long();
  control.Skip(20);
  if (!control.ok()) return V7Result::kDamaged;

  // No block is visited twice, so a damaged tree cannot loop.
  std::unordered_set<uint32_t> visited;
  for (;;) {
    if (!visited.insert(block).second) return V7Result::kDamaged;
    // The product is taken in 64 bits because a block number from the file can carry it past 32. A
    // block beyond the end yields too few bytes and fails the header check below.
    if (!read(static_cast<uint64_t>(block) * block_size, std::span<uint8_t>(buffer, sizeof buffer), got))
      return V7Result::kReadError;
    std::span<const uint8_t> bytes(buffer, got);
    ByteReader in(bytes);
    uint32_t first = in.Long();
    in.Skip(8);
    uint16_t count = in.Word();
    in.Skip(2);
    if (!in.ok()) return V7Result::kDamaged;
    bool leaf = first == kLeafMark;
    std::size_t ref_size = leaf ? 8 : 12;
    // A full block has room for 41 references in an index node (16 + 41 * 12 = 508) and 62 in a
    // leaf (16 + 62 * 8 = 512).
    if (kNodeHeader + count * ref_size > bytes.size()) return V7Result::kDamaged;
    if (!leaf && count == 0) return V7Result::kNotFound;

    uint32_t next = first;
    for (uint16_t i = 0; i < count; ++i) {
      ByteReader ref(bytes.subspan(kNodeHeader + i * ref_size, ref_size));
      uint16_t key_offset = ref.Word();
      uint16_t key_length = ref.Word();
      uint32_t data = ref.Long();
      uint32_t child = leaf ? 0 : ref.Long();
      SearchKey key;
      if (!Read_Key(bytes, key_offset, key_length, key)) return V7Result::kDamaged;
      int order = V7_Key_Compare(key, wanted);
      // References in index nodes carry a record offset too, so a match above the leaves ends the
      // search.
      if (order == 0) {
        data_offset = data;
        return V7Result::kFound;
      }
      // A leaf is scanned to its end whatever the order of its keys; only index nodes depend on
      // ascending keys.
      if (leaf) continue;
      if (order > 0) break;
      next = child;  // every key so far is smaller: descend right of it
    }
    if (leaf) return V7Result::kNotFound;
    block = next;
  }
}

// An odd last byte is ignored. On failure text keeps the characters unpacked so far.
bool V7_Unpack_Base40(std::span<const uint8_t> packed, std::string& text) {
  text.clear();
  for (std::size_t i = 0; i + 1 < packed.size(); i += 2) {
    uint16_t word = Get_Word(&packed[i]);
    // 1641 gives the digits 1, 1, 1, which is EEE. The first digit has no remainder taken and
    // reaches 40 for 0xFFFF, so it needs the range check as well.
    const uint16_t digits[3] = {static_cast<uint16_t>(word / 1600), static_cast<uint16_t>(word / 40 % 40),
                                static_cast<uint16_t>(word % 40)};
    for (uint16_t d : digits) {
      if (d >= kAlphabet.size()) return false;
      text += kAlphabet[d];
    }
  }
  return true;
}

bool V7_Decode_Record(std::span<const uint8_t> bytes, Version7Node& node) {
  node = Version7Node{};
  // The cut keeps the length bytes of one record from reaching into the record that follows it.
  ByteReader in(bytes.size() > kV7RecordSize ? bytes.first(kV7RecordSize) : bytes);
  node.zone = in.Word();
  node.net = in.Word();
  node.node = in.Word();
  node.hub_node = in.Word();
  node.call_cost = in.Word();
  node.msg_fee = in.Word();
  node.node_flags = in.Word();
  node.modem_type = in.Byte();
  uint8_t phone_len = in.Byte();
  uint8_t password_len = in.Byte();
  uint8_t bname_len = in.Byte();
  uint8_t sname_len = in.Byte();
  uint8_t cname_len = in.Byte();
  uint8_t pack_len = in.Byte();
  node.baud_rate = in.Byte();
  std::span<const uint8_t> phone = in.Bytes(phone_len);
  std::span<const uint8_t> password = in.Bytes(password_len);
  std::span<const uint8_t> packed = in.Bytes(pack_len);
  // This one check covers the reads above; the three spans are not used before it. On failure node
  // may already hold the numbers.
  if (!in.ok()) return false;
  auto text_of = [](std::span<const uint8_t> field, std::size_t max) {
    std::size_t n = field.size() < max ? field.size() : max;
    return PString(std::string_view(reinterpret_cast<const char*>(field.data()), n));
  };
  node.phone = text_of(phone, kMaxText);
  node.password = text_of(password, kMaxPassword);
  std::string names;
  if (!V7_Unpack_Base40(packed, names)) return false;
  std::string_view rest = names;
  // The full length is removed from rest before the copy is cut to 39 characters; otherwise a
  // longer name would shift the names after it.
  auto cut = [&rest](std::size_t n) {
    std::string_view part = rest.substr(0, n < rest.size() ? n : rest.size());
    rest.remove_prefix(part.size());
    return PString(part.substr(0, part.size() < kMaxText ? part.size() : kMaxText));
  };
  node.system_name = cut(bname_len);
  node.sysop_name = cut(sname_len);
  node.location = cut(cname_len);
  // Counts the lengths as stored, not as shortened: 13 for the phone, 5 for the password and 16
  // packed bytes make 56.
  node.record_length = static_cast<uint16_t>(22 + phone_len + password_len + pack_len);
  return true;
}

Version7Item::Version7Item() { kind = kStmtVERSION7; }

bool Version7Item::Init() {
  if (!Get_Whole_Word(directory, 254) || !Get_Whole_Word(base_name, 254)) {
    Done();
    return false;
  }
  // Version7_Lookup builds its paths by plain appending, so the separator has to be stored here.
  Add_Backslash(directory);
  for (const char* ext : {".NDX", ".DAT"}) {
    PString path;
    if (!Path_Join_Reported({directory.view(), base_name.view(), ext}, path)) {
      Done();
      return false;
    }
    if (!File_Exists(path, kPlainFiles, 0)) {
      Report_Error(2, path);
      Done();
      return false;
    }
  }
  return true;
}

void Version7Item::Report_Damage(std::string_view path) {
  // One flag serves both files, and Done does not clear it: after a report on one file, damage in
  // the other is not reported by this item.
  if (damage_reported) return;
  damage_reported = true;
  Report_Error(13, path);
}

bool Version7Item::Version7_Lookup(const NetAddress& address, Version7Node& node, bool& found) {
  found = false;
  PString index_path = directory;
  index_path += base_name;
  index_path += ".NDX";
  PString data_path = directory;
  data_path += base_name;
  data_path += ".DAT";
  FileRec index;
  if (!File_Open_Wait(index, index_path, OpenReadDenyWrite)) return false;
  FileRec data;
  if (!File_Open_Wait(data, data_path, OpenReadDenyWrite)) {
    File_Close(index, index_path);
    return false;
  }
  // Turns an open file into a block reader. A short read without an error code succeeds, and the
  // caller judges by got.
  auto read_at = [](FileRec& f) {
    return [&f](uint64_t offset, std::span<uint8_t> out, std::size_t& got) {
      got = 0;
      if (File_Seek(f, static_cast<int64_t>(offset)) != 0) return false;
      uint32_t done = 0;
      const uint16_t code = Block_Read(f, out.data(), static_cast<uint32_t>(out.size()), done);
      got = done;
      return code == 0;
    };
  };
  bool ok = true;
  uint32_t offset = 0;
  switch (V7_Index_Search(read_at(index), address, offset)) {
    case V7Result::kFound: {
      uint8_t record[kV7RecordSize];
      std::size_t got = 0;
      if (!read_at(data)(offset, std::span<uint8_t>(record, sizeof record), got)) {
        ok = false;
      } else if (!V7_Decode_Record(std::span<const uint8_t>(record, got), node)) {
        Report_Damage(data_path);
        ok = false;
      } else {
        found = true;
      }
      break;
    }
    case V7Result::kNotFound:
      break;
    case V7Result::kDamaged:
      Report_Damage(index_path);
      ok = false;
      break;
    case V7Result::kReadError:
      ok = false;
      break;
  }
  File_Close(data, data_path);
  File_Close(index, index_path);
  return ok;
}

bool Version7Item::Match(uint8_t mode, DataItem& key) {
  // Cleared first, so that Get_Text cannot return the password of an earlier key.
  password.reset();
  const NetAddress* address = key.Get_Address();
  if (address == nullptr) return false;
  // Wildcard parts of a key have no value to look up: they search as 0.
  NetAddress search{};
  Address_Merge(*address, search);
  // Mode 0 stops after the first attempt. Otherwise 2:240/5.1 is looked up as it stands and then
  // as 2:240/5.0.
  for (int attempt = 0; attempt < 2; ++attempt) {
    Version7Node node;
    bool found = false;
    if (!Version7_Lookup(search, node, found)) return true;
    if (found) {
      password = New_Str(node.password);
      return true;
    }
    if (mode == 0) break;
    search.point = 0;
  }
  return false;
}

void Version7Item::Done() {
  password.reset();
  directory.clear();
  base_name.clear();
}

DataItem* New_Version7_Item() { return new Version7Item; }

bool Version7_Item_Init(DataItem& item) {
  // The kind is what makes the cast below valid.
  if (item.kind != kStmtVERSION7) return false;
  return static_cast<Version7Item&>(item).Init();
}

}  // namespace zelnor

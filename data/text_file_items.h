// The data kinds that test more than addresses and names: two template
// texts (STRINGS), the choice of a packer by address (ADDRESSPACKER),
// files that exist (FILES), an address with a subject pattern
// (SUBJECTADDRESS), a numeric comparison of template values (CONDITION)
// and the age of the newest of some files (FILEAGE).
//
// Template texts are expanded against the key's message. Where a message
// value would put a directory separator, ".." or a leading "-" into a file
// name (FILES, FILEAGE), the item does not match: "   Refused <kind> : "
// and the name, marker `!`.
#pragma once

#include <cstdint>

#include "base/heap_string.h"
#include "data/address_items.h"

namespace zelnor {

class Statement;

class StringsItem : public DataItem {
 public:
  bool Strings_Item_Init();
  bool Match(uint8_t mode, DataItem& key) override;
  HeapString first_line;
  HeapString second_line;
};

class AddressPackerItem : public AttributeItem {
 public:
  bool AddressPacker_Item_Init(Statement& owner);
  const NetAddress* Get_Address() override { return &match_address; }
  bool Match(uint8_t mode, DataItem& key) override;
  // The PACKER statement whose archiver packs the mail of these nodes.
  Statement* AddressPacker_Get_Packer() const { return packer; }
  NetAddress match_address;
  Statement* packer = nullptr;  // belongs to the statement tree
};

class FilesItem : public DataItem {
 public:
  bool Files_Item_Init();
  const HeapString* Get_Text() override { return &file_names; }
  bool Match(uint8_t mode, DataItem& key) override;
  HeapString file_names;
};

class SubjectAddressItem : public DataItem {
 public:
  bool SubjectAddress_Item_Init();
  const NetAddress* Get_Address() override { return &match_address; }
  const HeapString* Get_Text() override { return &subject; }
  bool Match(uint8_t mode, DataItem& key) override;
  NetAddress match_address;
  HeapString subject;
};

class ConditionItem : public DataItem {
 public:
  bool Condition_Item_Init();
  bool Match(uint8_t mode, DataItem& key) override;
  HeapString expression;
};

class FileAgeItem : public DataItem {
 public:
  bool FileAge_Item_Init();
  bool Match(uint8_t mode, DataItem& key) override;
  int64_t limit = 0;  // seconds
  HeapString file_names;
};

}  // namespace zelnor

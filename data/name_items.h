// The name, password, path and macro kinds of data items: ADDRESSNAME,
// RENAME, READDRESSNAME, NAME, PASSWORDNAME, PASSWORDADDRESS, PATH, ALIAS,
// FILEAREAS and MACRO.
//
// Names are wildcard patterns matched against the key's name (the item's
// text is the pattern). Passwords and directories are upper-cased as the
// reader gives them; names and macro values keep their case. Each
// constructor reads the rest of its line and answers false on a line it
// cannot read, reporting nothing itself.
#pragma once

#include <cstdint>

#include "base/heap_string.h"
#include "base/types.h"
#include "core/data_item.h"

namespace zelnor {

// ADDRESSNAME: an address pattern and a name pattern.
class AddressNameItem : public DataItem {
 public:
  // AddressName_Item_Init: the address, then the rest of the line as the
  // name; both required.
  bool AddressName_Item_Init();
  const NetAddress* Get_Address() override { return &address; }
  const HeapString* Get_Name() override { return &name; }
  // AddressName_Item_Match: a key without an address passes the address
  // test, a key without a name the name test.
  bool Match(uint8_t mode, DataItem& key) override;

  NetAddress address;
  HeapString name;
};

// RENAME: an ADDRESSNAME line, and on the next line the address and name
// that replace what it matches.
class RenameItem : public AddressNameItem {
 public:
  ~RenameItem() override;
  // Rename_Item_Init: the first line, NextStatement, then the second line
  // as an ADDRESSNAME line.
  bool Rename_Item_Init();
  const NetAddress* Get_Second_Address() override;
  const HeapString* Get_Second_Name() override;
  void Done() override;

  AddressNameItem* new_entry = nullptr;  // owned
};

// READDRESSNAME: a pattern, the target address, a name pattern.
class ReaddressNameItem : public AddressNameItem {
 public:
  bool ReaddressName_Item_Init();
  const NetAddress* Get_Second_Address() override { return &target; }

  NetAddress target;
};

// NAME: a name pattern.
class NameItem : public DataItem {
 public:
  // Name_Item_Init: the rest of the line.
  bool Name_Item_Init();
  const HeapString* Get_Name() override { return &name; }
  // Name_Item_Match: a key without a name matches nothing.
  bool Match(uint8_t mode, DataItem& key) override;

  HeapString name;
};

// PASSWORDNAME: a password and a name pattern. The password is the first
// word of the key's text (a message's subject).
class PasswordNameItem : public DataItem {
 public:
  // PasswordName_Item_Init: the password word, then the name.
  bool PasswordName_Item_Init();
  const HeapString* Get_Name() override { return &name; }
  const HeapString* Get_Text() override { return &password; }
  // PasswordName_Item_Match: the name; then, unless `~`, the password: a
  // key without text does not match.
  bool Match(uint8_t mode, DataItem& key) override;

  HeapString name;
  HeapString password;
};

// PASSWORDADDRESS: a password and an address pattern.
class PasswordAddressItem : public DataItem {
 public:
  // PasswordAddress_Item_Init: the password word, then the address.
  bool PasswordAddress_Item_Init();
  const NetAddress* Get_Address() override { return &address; }
  const HeapString* Get_Text() override { return &password; }
  // PasswordAddress_Item_Match: the address (points always compared); then,
  // unless `~`, the password: a key without text matches, so callers that
  // only want the password of an address ask with a key without text.
  bool Match(uint8_t mode, DataItem& key) override;

  NetAddress address;
  HeapString password;
};

// PATH: a directory (ending with a separator) the key's text names a file
// of.
class PathItem : public DataItem {
 public:
  // Path_Item_Init: the directory; the rest of the line is dropped.
  bool Path_Item_Init();
  const HeapString* Get_Text() override { return &directory; }
  // Path_Item_Match: the key's whole text names a file of the directory
  // (data/message_file_name.h: mail from elsewhere only by bare name or by
  // the directory itself; a key without a message is the caller's own
  // text).
  bool Match(uint8_t mode, DataItem& key) override;

 protected:
  // The directory word, with a separator appended unless it has one.
  bool Read_Directory();

 public:
  HeapString directory;
};

// ALIAS: a name and the file it stands for. The file is kept followed by a
// blank (a trailing separator of the word becomes that blank).
class AliasItem : public PathItem {
 public:
  // Alias_Item_Init: the alias word, then the file word.
  bool Alias_Item_Init();
  // Alias_Item_Match: the key's text equals the alias name, case ignored.
  bool Match(uint8_t mode, DataItem& key) override;

  HeapString alias_name;
};

// FILEAREAS: a directory, an area name and an optional list file.
class FileAreasItem : public PathItem {
 public:
  bool FileAreas_Item_Init();
  const HeapString* Get_Name() override { return &area_name; }
  const HeapString* Get_Second_Name() override { return &list_file; }

  HeapString area_name;
  HeapString list_file;  // absent when the line gives none
};

// MACRO: a template field name and its value.
class MacroItem : public DataItem {
 public:
  // Macro_Item_Init: the name word, then the raw rest of the line.
  bool Macro_Item_Init();
  const HeapString* Get_Name() override { return &macro_name; }
  const HeapString* Get_Text() override { return &value; }
  // Macro_Item_Match: the key's name equals the macro name, case ignored.
  bool Match(uint8_t mode, DataItem& key) override;

  HeapString macro_name;
  HeapString value;
};

// The password test of the password kinds: the first word of the text,
// upper-cased, equals the password (case ignored).
bool Password_Matches(const HeapString& password, std::string_view text);

}  // namespace zelnor

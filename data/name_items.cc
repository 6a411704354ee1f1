/*
 * Reads data items from CurrentReader and tests them against keys. An init function pulls its
 * fields in the order they stand on the line and stops at the first one that fails, so the order
 * of the reads is the syntax of the line. Match then compares the stored fields with what a key
 * offers, and the kinds differ in how they treat a key that lacks a name, an address or a text.
 */
#include "data/name_items.h"

#include "base/pstring.h"
#include "base/strings.h"
#include "base/tokeniser.h"
#include "base/wildcard.h"
#include "core/config_reader.h"
#include "core/message.h"
#include "data/address_list_match.h"
#include "data/message_file_name.h"

namespace zelnor {

namespace {

constexpr uint16_t kPasswordMax = 255;
// A directory word is read whole (up to 254 characters): cut at the 67 of
// the old file systems, the rest of a longer Linux path would be dropped or
// read as the next field, and the item would name another directory.
constexpr uint16_t kDirectoryMax = 254;
constexpr uint16_t kNameWordMax = 254;
constexpr uint16_t kMacroNameMax = 255;

bool Read_Address(NetAddress& address) {
  bool at_end = false;
  return CurrentReader->GetAddress(address, at_end);
}

bool Read_Rest(HeapString& into) {
  PString text;
  if (!CurrentReader->GetRestOfLine(text)) return false;
  into = New_Str(text.view());
  return true;
}

bool Read_Word(HeapString& into, uint16_t max) {
  PString word;
  if (!CurrentReader->GetWord(word, max)) return false;
  into = New_Str(word.view());
  return true;
}

// The key's name against the pattern; a key without a name gives `absent`.
bool Name_Test(const HeapString& pattern, DataItem& key, bool absent) {
  const HeapString* key_name = key.Get_Name();
  if (key_name == nullptr || key_name->absent()) return absent;
  return SharedWildcardMatcher.Match(pattern.view(), key_name->view());
}

}  // namespace

// Only the first word counts, so "secret +list" passes for SECRET and "SECRETX" does not. A text
// without a word fails, whatever the password is.
bool Password_Matches(const HeapString& password, std::string_view text) {
  uint16_t pos = 1;
  PString word;
  if (!Get_Word_Upper(text, pos, word, kPasswordMax)) return false;
  return Str_Equal_Nocase(word.view(), password.view());
}

// --- ADDRESSNAME, RENAME, READDRESSNAME ---

bool AddressNameItem::AddressName_Item_Init() { return Read_Address(address) && Read_Rest(name); }

bool AddressNameItem::Match(uint8_t mode, DataItem& key) {
  const NetAddress* a = key.Get_Address();
  if (a != nullptr && !Address_List_Match(*a, address, mode)) return false;
  return Name_Test(name, key, true);
}

RenameItem::~RenameItem() { delete new_entry; }

bool RenameItem::Rename_Item_Init() {
  if (!AddressName_Item_Init()) return false;
  // The first line is used up by its name, so the reader has to step on before new_entry can read
  // its address.
  CurrentReader->NextStatement();
  new_entry = new AddressNameItem;
  if (!new_entry->AddressName_Item_Init()) {
    // Cleared as well as deleted: the destructor deletes this pointer again, and the second-entry
    // getters take null to mean there is no entry.
    delete new_entry;
    new_entry = nullptr;
    return false;
  }
  return true;
}

const NetAddress* RenameItem::Get_Second_Address() {
  return new_entry != nullptr ? new_entry->Get_Address() : nullptr;
}

const HeapString* RenameItem::Get_Second_Name() {
  return new_entry != nullptr ? new_entry->Get_Name() : nullptr;
}

// The new entry gets its own Done before it is deleted. Nulling the pointer lets the destructor
// run afterwards without deleting it twice.
void RenameItem::Done() {
  if (new_entry != nullptr) new_entry->Done();
  delete new_entry;
  new_entry = nullptr;
  name.reset();
}

bool ReaddressNameItem::ReaddressName_Item_Init() {
  return Read_Address(address) && Read_Address(target) && Read_Rest(name);
}

// --- NAME ---

bool NameItem::Name_Item_Init() { return Read_Rest(name); }

bool NameItem::Match(uint8_t, DataItem& key) { return Name_Test(name, key, false); }

// --- PASSWORDNAME, PASSWORDADDRESS ---

bool PasswordNameItem::PasswordName_Item_Init() {
  return Read_Word(password, kPasswordMax) && Read_Rest(name);
}

bool PasswordNameItem::Match(uint8_t mode, DataItem& key) {
  if (!Name_Test(name, key, false)) return false;
  // A nonzero mode is the `~` form: the name alone decides.
  if (mode != 0) return true;
  const HeapString* text = key.Get_Text();
  if (text == nullptr || text->absent()) return false;
  return Password_Matches(password, text->view());
}

bool PasswordAddressItem::PasswordAddress_Item_Init() {
  return Read_Word(password, kPasswordMax) && Read_Address(address);
}

bool PasswordAddressItem::Match(uint8_t mode, DataItem& key) {
  // The address always compares its points: a password is for one system.
  const NetAddress* a = key.Get_Address();
  // Passes 0 instead of mode, so `~` waives the password but not the point: 2:240/5 does not match
  // a key of 2:240/5.1 in either mode.
  if (a != nullptr && !Address_List_Match(*a, address, 0)) return false;
  if (mode != 0) return true;
  const HeapString* text = key.Get_Text();
  if (text == nullptr || text->absent()) return true;
  return Password_Matches(password, text->view());
}

// --- PATH, ALIAS, FILEAREAS ---

bool PathItem::Read_Directory() {
  PString word;
  // A word that is too long fails here instead of being shortened, and the item is refused with
  // it.
  if (!Get_Whole_Word(word, kDirectoryMax)) return false;
  Add_Backslash(word);
  directory = New_Str(word.view());
  return true;
}

bool PathItem::Path_Item_Init() {
  if (!Read_Directory()) return false;
  PString dropped;
  // The result is ignored on purpose of the syntax: a PATH line is complete with or without words
  // after the directory.
  CurrentReader->GetRemainder(dropped);
  return true;
}

bool PathItem::Match(uint8_t, DataItem& key) {
  const HeapString* text = key.Get_Text();
  if (text == nullptr || text->absent()) return false;
  const Message* message = key.Get_Message();
  bool made_here = message == nullptr || message->made_here;
  PString path;
  return Message_File_In_Directory(text->view(), directory.view(), made_here, path);
}

bool AliasItem::Alias_Item_Init() {
  if (!Read_Word(alias_name, kNameWordMax) || !Read_Directory()) return false;
  // The separator the directory step appended (or the word's own last one)
  // becomes a blank.
  PString file = directory.get();
  // For "/pub/new.zip" the directory step stores "/PUB/NEW.ZIP/", which becomes "/PUB/NEW.ZIP "
  // here. Get_Text, inherited from PathItem, returns that form.
  file[file.size() - 1] = ' ';
  directory = New_Str(file.view());
  return true;
}

// Replaces the file lookup of PathItem, so the aliased file need not exist for a match.
bool AliasItem::Match(uint8_t, DataItem& key) {
  const HeapString* text = key.Get_Text();
  return text != nullptr && text->present() && Str_Equal_Nocase(alias_name.view(), text->view());
}

bool FileAreasItem::FileAreas_Item_Init() {
  if (!Read_Directory() || !Read_Word(area_name, kNameWordMax)) return false;
  // The list FILEMOVE writes descriptions into: a file name, never cut.
  PString list;
  // There are three outcomes: a name that is too long refuses the whole item, a name that was read
  // is stored, and otherwise list_file stays absent and the item is still good.
  const NameWord got = Read_Name_Word(list, kNameWordMax);
  if (got == NameWord::kTooLong) return false;
  if (got == NameWord::kRead) list_file = New_Str(list.view());
  return true;
}

// --- MACRO ---

bool MacroItem::Macro_Item_Init() {
  PString text;
  // The name alone is not enough: without a remainder the line is refused. Blanks inside the value
  // survive, as in "Kelp  Bay".
  if (!Read_Word(macro_name, kMacroNameMax) || !CurrentReader->GetRemainder(text)) return false;
  value = New_Str(text.view());
  return true;
}

bool MacroItem::Match(uint8_t, DataItem& key) {
  const HeapString* key_name = key.Get_Name();
  return key_name != nullptr && key_name->present() && Str_Equal_Nocase(macro_name.view(), key_name->view());
}

}  // namespace zelnor

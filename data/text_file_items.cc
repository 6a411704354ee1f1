/*
 * Implements data items that compare values from a key with text given on their own lines. The
 * init methods take their fields from CurrentReader in the order in which they stand and keep the
 * text unexpanded. Match expands it against the key's message, so one item can answer differently
 * for each message. File names go through Expanded_Name, which can refuse the result before a file
 * is looked up.
 */
#include "data/text_file_items.h"

#include <string>

#include "base/address.h"
#include "base/date_time.h"
#include "base/file_access.h"
#include "base/file_info.h"
#include "base/keyword_codes.h"
#include "base/log.h"
#include "base/strings.h"
#include "base/tokeniser.h"
#include "base/wildcard.h"
#include "core/config_reader.h"
#include "core/statement.h"
#include "data/address_list_match.h"
#include "templates/template_expansion.h"

namespace zelnor {

namespace {

constexpr uint16_t kErrorDataNotDefined = 346;
constexpr uint16_t kErrorDataDefinition = 355;
constexpr uint16_t kPackerCodes[] = {kStmtPACKER, 0};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The text expanded against the key's message; as stored without one. A
// text in which a message value names a directory, "..", or an option is
// refused with a `!` line naming the kind.
bool Expanded_Name(std::string_view text, DataItem& key, const char* kind, PString& out) {
  Message* message = key.Get_Message();
  if (message == nullptr) {
    out = text;
    return true;
  }
  MarkedText expanded = Expand_Template_Marked(text, *message);
  // An expansion that does not fit fails without a log line; only a refused message value is
  // logged.
  if (!Expanded_Name_Fits(expanded)) return false;
  if (!Message_Parts_Safe(expanded)) {
    std::string line = "   Refused ";
    line += kind;
    line += " : ";
    line += expanded.text.view();
    Log_Line(line, '!');
    return false;
  }
  out = expanded.text;
  return true;
}

bool Read_Remainder(HeapString& target) {
  PString rest;
  if (!CurrentReader->GetRemainder(rest)) return false;
  target = New_Str(rest.view());
  return true;
}

// Ten digits at most cannot overflow the 64-bit sum, so the range is tested once at the end:
// -2147483648 passes, 2147483648 does not. A sign alone is refused. On failure value may already
// have changed.
bool Parse_Long(std::string_view word, int64_t& value) {
  if (word.empty()) return false;
  std::size_t i = 0;
  bool negative = word[0] == '-';
  if (negative || word[0] == '+') i = 1;
  if (i >= word.size() || word.size() - i > 10) return false;
  value = 0;
  for (; i < word.size(); ++i) {
    if (word[i] < '0' || word[i] > '9') return false;
    value = value * 10 + (word[i] - '0');
  }
  if (negative) value = -value;
  return value >= INT32_MIN && value <= INT32_MAX;
}

uint32_t Unix_Of(uint32_t stamp) {
  DateTimeRec dt;
  DateTime_Unpack(stamp, dt);
  return static_cast<uint32_t>(Date_To_Unix(dt.second, dt.minute, dt.hour, dt.day, dt.month, dt.year));
}

}  // namespace

// --- STRINGS ---

bool StringsItem::Strings_Item_Init() {
  if (!Read_Remainder(first_line)) return false;  // the end of the list
  // The item spans two lines, so the reader has to move on before the second is read. A missing
  // second line is an error, unlike a missing first.
  CurrentReader->NextStatement();
  if (!Read_Remainder(second_line)) {
    Report_Error(kErrorDataDefinition, "");
    return false;
  }
  return true;
}

bool StringsItem::Match(uint8_t mode, DataItem& key) {
  Message* message = key.Get_Message();
  if (message == nullptr) return false;
  PString a = Expand_Template(first_line.view(), *message);
  PString b = Expand_Template(second_line.view(), *message);
  // The wildcard comparison gets both texts with their outer spaces; only the plain one below
  // ignores them.
  if (mode != 0) return SharedWildcardMatcher.Match(MatchText(a.view()), MatchText(b.view()));
  return Trim(a.view()) == Trim(b.view());
}

// --- ADDRESSPACKER ---

bool AddressPackerItem::AddressPacker_Item_Init(Statement& owner) {
  bool at_end = false;
  if (!CurrentReader->GetAddress(match_address, at_end)) return false;
  PString name;
  if (!CurrentReader->GetWord(name, 255)) return false;
  Statement* found = nullptr;
  // The PACKER must stand before the DATA statement.
  if (!owner.Find(found, name.view(), kPackerCodes) || found == nullptr) {
    Report_Error(kErrorDataNotDefined, name.view());
    return false;
  }
  // Set only after the search has succeeded; the item refers to a statement defined elsewhere.
  packer = found;
  Read_Attribute_Words();  // none leaves both sets empty
  return true;
}

bool AddressPackerItem::Match(uint8_t mode, DataItem& key) {
  const NetAddress* address = key.Get_Address();
  return address != nullptr && Address_Match(match_address, *address, mode != 0);
}

// --- FILES ---

bool FilesItem::Files_Item_Init() {
  PString name;
  if (!Get_Whole_Word(name, 254)) return false;
  file_names = New_Str(name.view());
  return true;
}

bool FilesItem::Match(uint8_t, DataItem& key) {
  PString name;
  // Expanded at each Match, so the file looked for follows the message.
  if (!Expanded_Name(file_names.view(), key, "FILES", name)) return false;
  return File_Exists(name.view(), 0x27, 0);
}

// --- SUBJECTADDRESS ---

bool SubjectAddressItem::SubjectAddress_Item_Init() {
  bool at_end = false;
  if (!CurrentReader->GetAddress(match_address, at_end)) return false;
  return Read_Remainder(subject);
}

bool SubjectAddressItem::Match(uint8_t mode, DataItem& key) {
  bool result = true;
  // A key without an address passes this test, and the subject decides.
  if (const NetAddress* address = key.Get_Address()) result = Address_List_Match(*address, match_address, 0);
  // Any mode but 0 settles the match by address alone; the subject is then not looked at.
  if (!result || mode != 0) return result;
  const HeapString* text = key.Get_Text();
  if (text == nullptr) return true;
  Message* message = key.Get_Message();
  PString pattern = message != nullptr ? Expand_Template(subject.view(), *message) : PString(subject.view());
  // The subject is a value from the message: matched as it stands.
  return SharedWildcardMatcher.Match(MatchText(pattern.view()), MatchText(text->view()));
}

// --- CONDITION ---

bool ConditionItem::Condition_Item_Init() { return Read_Remainder(expression); }

bool ConditionItem::Match(uint8_t, DataItem& key) {
  Message* message = key.Get_Message();
  PString text =
      message != nullptr ? Expand_Template(expression.view(), *message) : PString(expression.view());
  // Get_Word moves pos on from word to word. Text after the third word is ignored.
  uint16_t pos = 1;
  PString left, op, right;
  if (!Get_Word(text.view(), pos, left, 255) || !Get_Word(text.view(), pos, op, 255) ||
      !Get_Word(text.view(), pos, right, 255))
    return false;
  int64_t a = 0, b = 0;
  if (!Parse_Long(left.view(), a) || !Parse_Long(right.view(), b)) return false;
  // One fitting character is enough, so the operators combine: 5 >= 5 fails on > and holds on =,
  // and 3 <> 4 holds on <.
  for (char c : op.view()) {
    if ((c == '=' && a == b) || (c == '>' && a > b) || (c == '<' && a < b)) return true;
  }
  return false;
}

// --- FILEAGE ---

bool FileAgeItem::FileAge_Item_Init() {
  bool at_end = false;
  int32_t days = 0;
  if (!CurrentReader->GetLongNumber(days, at_end)) return false;
  // Widened before multiplying: 30000 days are 2592000000 seconds, more than 32 bits with a sign
  // can hold.
  limit = int64_t{days} * 86400;
  uint16_t numbers = 0;
  // The minutes are optional, so numbers are counted before one is read. 2 days and 30 minutes
  // give 172800 + 1800 = 174600 seconds.
  if (CurrentReader->CountNumbers(numbers) && numbers > 0) {
    int32_t minutes = 0;
    if (CurrentReader->GetLongNumber(minutes, at_end)) limit += int64_t{minutes} * 60;
  }
  return Read_Remainder(file_names);
}

bool FileAgeItem::Match(uint8_t, DataItem& key) {
  PString names;
  if (!Expanded_Name(file_names.view(), key, "FILEAGE", names)) return false;
  uint16_t pos = 1;
  PString word;
  uint32_t newest = 0;
  // Several names may be given and the newest file decides, so one recent file keeps the item from
  // matching.
  while (Get_Word_Upper(names.view(), pos, word, 254)) {
    uint32_t stamp = File_Time(word.view());
    if (stamp > newest) newest = stamp;
  }
  // No name yielded a time, so there is no age to compare.
  if (newest == 0) return false;
  DateTimeRec now;
  DateTime_Now(now);
  // Both counts are kept modulo 2^32; their difference is the age.
  const uint32_t now_count =
      static_cast<uint32_t>(Date_To_Unix(now.second, now.minute, now.hour, now.day, now.month, now.year));
  // The signed cast keeps a file dated ahead of the clock negative: with counts of 100 and 160 the
  // age is -60, below a limit of 0.
  const int64_t age = static_cast<int32_t>(now_count - Unix_Of(newest));
  return age >= limit;
}

}  // namespace zelnor

/*
 * Reorders the lines of the flow files waiting in an outbound, so that entries follow the order of
 * a data definition. Sortflo_Init reads the area, the order data and the node data, in that
 * sequence, and Execute depends on the pointers it stores. Execute searches the outbound for each
 * node pattern, locks the node found, passes the file to Sort_File and releases the lock.
 * Sort_File gives each line a rank through Rank, writes the lines back by rank and restores the
 * file's time.
 */
#include "outbound/sortflo_statement.h"

#include <string>
#include <vector>

#include "base/address.h"
#include "base/file_info.h"
#include "base/keyword_codes.h"
#include "base/keywords.h"
#include "base/log.h"
#include "base/strings.h"
#include "base/wildcard.h"
#include "core/config_reader.h"
#include "core/data_definition.h"
#include "data/data_reference.h"
#include "outbound/bink_area.h"
#include "outbound/loaded_file.h"
#include "outbound/node_lock.h"
#include "outbound/outbound_walk.h"
#include "platform/console.h"
#include "platform/path_ops.h"

namespace zelnor {

namespace {

constexpr uint16_t kErrorAreaNameMissing = 342;
constexpr uint16_t kErrorDataNameMissing = 345;
constexpr uint16_t kErrorDataNotDefined = 346;
constexpr uint16_t kErrorBinkareaNotDefined = 369;
// The lists are passed on without a length, so the closing 0 has to stay last.
constexpr uint16_t kBinkAreaCodes[] = {kStmtBINKAREA, 0};
constexpr uint16_t kOrderCodes[] = {kStmtPATH, kStmtFILEAREAS, kStmtFILES, 0};
constexpr uint16_t kNodeCodes[] = {kStmtADDRESS,
                                   kStmtADDRESSNAME,
                                   kStmtSYSTEM,
                                   kStmtPOINT,
                                   kStmtPASSWORDADDRESS,
                                   kStmtLENGTHADDRESS,
                                   kStmtREADDRESSNAME,
                                   kStmtRENAME,
                                   kStmtROUTING,
                                   kStmtDATEADDRESS,
                                   kStmtSUBJECTADDRESS,
                                   kStmtADDRESSATTR,
                                   kStmtDATA,
                                   kStmtREFERDATA,
                                   kStmtANDGROUP,
                                   kStmtORGROUP,
                                   0};

// A text shorter than the prefix is no match, which also keeps text[i] in range.
bool Starts_With_Ignoring_Case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (Char_Upper(text[i]) != Char_Upper(prefix[i])) return false;
  return true;
}

// Every character blank. (Str_Is_Blank passes over the last character,
// the line end of a message line; these lines come without theirs, so a
// one-character line such as "a" would go as blank.)
bool Blank_Line(std::string_view text) {
  for (char c : text)
    if (!Is_Blank(static_cast<unsigned char>(c))) return false;
  return true;
}

// The 1-based rank of the first order entry that takes the file; one past
// the last entry when none does.
uint16_t Rank(std::string_view file, DataDefinition* order) {
  // The first entry that matches wins, so a narrow mask must stand before a wider one. With three
  // entries an unmatched file gets rank 4 and sorts last; without order data every file gets rank
  // 1 and the sequence stays.
  uint16_t rank = 1;
  for (DataItem* item = order != nullptr ? order->First_Item() : nullptr; item != nullptr;
       item = item->Data_Item_Next(), ++rank) {
    const HeapString* text = item->Get_Text();
    std::string_view mask = text != nullptr ? text->view() : std::string_view();
    if (!mask.empty() && (mask.back() == '/' || mask.back() == '\\')) {
      // A directory takes every file below it, with or without a dot.
      if (Starts_With_Ignoring_Case(file, mask)) return rank;
      // A directory entry that doesn't match is not tried as a wildcard.
      continue;
    }
    if (SharedWildcardMatcher.Match(MatchText(mask), MatchText(file))) return rank;
  }
  return rank;
}

}  // namespace

bool SortFloStatement::Sortflo_Init(uint16_t statement_code, Statement* scope) {
  if (!Action_Init(statement_code, scope)) return false;
  const std::string_view keyword = Keyword_Name(statement_code, kKindStatement);
  PString word;
  Statement* found = nullptr;
  if (!CurrentReader->GetWord(word, 255)) {
    Report_Error(kErrorAreaNameMissing, keyword);
    return false;
  }
  // The cast belongs to the test: a statement found under the name that is no BinkArea is refused
  // like a missing one, and Execute can use outbound_area without a null check.
  if (!Find(found, word.view(), kBinkAreaCodes) ||
      (outbound_area = dynamic_cast<BinkArea*>(found)) == nullptr) {
    Report_Error(kErrorBinkareaNotDefined, word.view());
    return false;
  }
  if (!CurrentReader->GetWord(word, 255)) {
    Report_Error(kErrorDataNameMissing, keyword);
    return false;
  }
  if (!Find(found, word.view(), kOrderCodes) || found == nullptr) {
    Report_Error(kErrorDataNotDefined, word.view());
    return false;
  }
  // Kept as a plain Statement; Sort_File casts it when it sorts, and a failed cast counts as no
  // order at all.
  order_data = found;
  DataReferenceFlags flags;
  Statement* nodes = nullptr;
  if (!Parse_Data_Reference(kNodeCodes, nodes, flags, this) || nodes == nullptr) {
    Report_Error(kErrorDataNotDefined, keyword);
    return false;
  }
  data_reference = nodes;
  // Moves on only after all three references were read; the error returns above leave the reader
  // where it stopped.
  CurrentReader->NextStatement();
  return true;
}

bool SortFloStatement::Execute(Message&) {
  Console_Write("\r\nSort Flo\r\n");
  auto* nodes = dynamic_cast<DataDefinition*>(data_reference);
  for (DataItem* item = nodes != nullptr ? nodes->First_Item() : nullptr; item != nullptr;
       item = item->Data_Item_Next()) {
    const NetAddress* pattern = item->Get_Address();
    // Items without an address select no node.
    if (pattern == nullptr) continue;
    // A new search for each item, so no position or result of the previous pattern carries over. A
    // file that two patterns match is sorted twice, which gives the same order again.
    OutboundSearch search;
    search.address_pattern = *pattern;
    search.extension_pattern = "?LO";
    search.since_time = 0;
    search.restart_zones = true;
    while (Find_Next_Outbound_File(search, outbound_area->Place())) {
      const std::string_view ext = search.found_extension.view();
      // The pattern lets any first character through, so this narrows it: FLO and clo pass, BLO
      // does not. It comes before the lock, so that no node is locked for a file that is then
      // skipped.
      if (ext.size() != 3 || std::string_view("FCHIDfchid").find(ext[0]) == std::string_view::npos) continue;
      const NetAddress node = search.found_address;
      const std::string address(Address_To_Str(node).view());
      // The lock keeps others that honour it away while the file is rewritten. It is taken per
      // file, so a refusal skips this file only and the search goes on.
      if (!Node_Lock_Acquire(node, outbound_area->semaphore_data, outbound_area->outbound_root.view(),
                             outbound_area->Default_Zone())) {
        Log_Line(" Sort Flo : SESSION with " + address + " skipping", '/');
        continue;
      }
      Log_Line("Sorting FLO for " + address, '/');
      Sort_File(std::string(search.found_path.view()));
      // Has to follow every successful lock. Sort_File may return early, but it always comes back
      // to this line.
      Semaphores_Release(node, outbound_area->semaphore_data);
    }
  }
  return true;
}

void SortFloStatement::Sort_File(const std::string& path) {
  if (!Platform_Is_Plain_File(path)) return;
  // Read before the file is opened and rewritten, as the old time is needed at the end.
  const uint32_t stamp = File_Time(path);
  LoadedFile file;
  if (!file.Open(path, true)) return;
  struct Line {
    std::string text;
    uint16_t rank;
  };
  std::vector<Line> lines;
  uint16_t highest = 0;
  auto* order = dynamic_cast<DataDefinition*>(order_data);
  // Lines end at CR or LF; a line is kept whole whatever its length.
  const std::vector<uint8_t>& bytes = file.bytes();
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = pos;
    while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
    std::string text(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                     bytes.begin() + static_cast<std::ptrdiff_t>(end));
    // Steps over one end character. For CR LF the next round starts at the LF and yields an empty
    // text, which is dropped as blank.
    pos = end + 1;
    // Blank lines and those starting with ~ are left out of the rewritten file. The blank test
    // must come first, because front() needs a character.
    if (Blank_Line(text) || text.front() == '~') continue;
    std::string_view name = text;
    // The mark is removed for ranking only, since masks describe file names; the stored text keeps
    // it.
    if (name.front() == '^' || name.front() == '#') name.remove_prefix(1);
    // `name` points into `text`, so the rank is taken before the text is moved into the list.
    uint16_t rank = Rank(name, order);
    if (rank > highest) highest = rank;
    lines.push_back({std::move(text), rank});
  }
  // A file with nothing left to send stays as it was.
  if (lines.empty()) return;
  std::vector<uint8_t> sorted;
  // One pass per rank keeps lines of equal rank in their old sequence. With the entries /a/ and
  // /b/, the lines /b/1, /a/2, /b/3 rank 2, 1, 2 and come out as /a/2, /b/1, /b/3.
  for (uint16_t rank = 1; rank <= highest; ++rank) {
    for (const Line& line : lines) {
      if (line.rank != rank) continue;
      sorted.insert(sorted.end(), line.text.begin(), line.text.end());
      // Every line gets CR LF, whatever ended it before.
      sorted.push_back('\r');
      sorted.push_back('\n');
    }
  }
  bool written = file.Replace(std::move(sorted));
  file.Close();
  // Set after Close, so that writing or closing can't change the time again. This also runs when
  // Replace failed; only the log line depends on `written`.
  File_Set_Time(path, stamp);
  if (written) Log_Line("  Sorted " + std::to_string(lines.size()) + " Entrys in " + path, '@');
}

}  // namespace zelnor

/*
 * Folds the interim files of one area's work directory into its outbound by running passes until
 * one of them folds nothing. Execute drops the area's packet list first, then loops on Fold_Pass.
 * A pass lists the directory anew for packets, flow files and requests in turn; packets are merged
 * here between taking and releasing the node's lock, while the other two kinds go through
 * Make_Outbound_Entry.
 */
#include "outbound/do_bink_outbound.h"

#include "base/address.h"
#include "base/error_codes.h"
#include "base/log.h"
#include "core/config_reader.h"
#include "outbound/node_lock.h"
#include "outbound/outbound_names.h"
#include "outbound/outbound_statement_support.h"
#include "outbound/packet_file.h"
#include "platform/console.h"
#include "platform/dir_search.h"

namespace zelnor {

namespace {

constexpr const char* kTitle = "Making Binkley Outbound";

// The names of the work directory's files of the mask, as listed now.
std::vector<std::string> Listing(const PString& directory, std::string_view mask) {
  std::vector<std::string> names;
  DirSearch search;
  PString pattern = directory;
  pattern += mask;
  if (search.First(pattern.view(), attr::kArchive) != 0) return names;
  // The names are copied out first, so the caller can fold files away without disturbing a search
  // in progress.
  for (const FoundEntry& entry : search.Entries()) names.push_back(entry.name);
  return names;
}

// The flavour letter of an interim file's name (the first of its extension).
char Interim_Letter(std::string_view name) {
  std::size_t dot = name.find_last_of('.');
  // A name without an extension counts as flavour 'o'. "12.CIP" gives 'c', which makes the
  // target's extension "cut".
  if (dot == std::string_view::npos || dot + 1 >= name.size()) return 'o';
  char c = name[dot + 1];
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

void Log_Handling(const PString& path) {
  PString line = "dobinkoutbound handling ";
  line += path;
  Log_Line(line.view(), 'Z');
}

}  // namespace

bool DoBinkOutboundStatement::DoBinkOutbound_Init(uint16_t statement_code, Statement* scope) {
  if (!Init(statement_code, scope)) return false;
  if (!Read_Bink_Area(*this, statement_code, outbound_area)) return false;
  PString word;
  if (CurrentReader->GetWord(word, 255)) {
    Report_Error(kErrorUnexpectedData, word.view());
    return false;
  }
  CurrentReader->NextStatement();
  return true;
}

bool DoBinkOutboundStatement::Execute(Message&) {
  outbound_area->Free_Pkt_List();
  Console_Line_End();
  Console_Write(kTitle);
  Console_Line_End();
  Log_Line(kTitle, 'Z');
  // This ends because a pass reports only successful folds: a file that stays behind, for a locked
  // node or a failed merge, does not ask for another pass.
  while (Fold_Pass()) {
  }
  return true;
}

bool DoBinkOutboundStatement::Fold_Pass() {
  BinkArea& area = *outbound_area;
  const PString& work = area.directory;
  bool changed = false;
  for (const std::string& name : Listing(work, "*.?ip")) {
    Console_Write(".");
    PString path = work;
    path += name;
    Log_Handling(path);
    NetAddress address;
    // No lock is held yet, so skipping here needs no release.
    if (!Read_Pkt_Header(work.view(), name, address)) continue;
    if (!Node_Lock_Acquire(address, area.semaphore_data, area.outbound_root.view(), area.Default_Zone())) {
      PString line = "Session with ";
      line += Address_To_Str(address);
      line += " in progress. Making outbound skipped";
      Log_Line(line.view(), '@');
      continue;
    }
    PString target = Outbound_Name(area.outbound_root.view(), address, area.Default_Zone());
    if (!target.empty()) {
      target += ".";
      target += Interim_Letter(name);
      target += "ut";
      if (Merge_Pkts(path.view(), target.view(), address)) changed = true;
    }
    // Reached whether or not the merge worked; leaving the loop body earlier would keep the node
    // locked.
    Semaphores_Release(address, area.semaphore_data);
  }
  for (const std::string& name : Listing(work, "*.?if")) {
    Console_Write("*");
    PString path = work;
    path += name;
    Log_Handling(path);
    PString extension;
    extension += Interim_Letter(name);
    extension += "lo";
    if (Make_Outbound_Entry(area, path.view(), extension.view())) changed = true;
  }
  for (const std::string& name : Listing(work, "*.?ir")) {
    Console_Write("#");
    PString path = work;
    path += name;
    if (Make_Outbound_Entry(area, path.view(), "req")) changed = true;
  }
  return changed;
}

}  // namespace zelnor

/*
 * Empties the outbound of chosen nodes into one directory. Init reads the area, the target path
 * and the node data in that order; Execute then searches the outbound for each address pattern and
 * locks each node it finds. Under that lock packets are moved first, then the flow files are
 * worked through line by line. Originals are given up only after their copy was made, and a
 * failure leaves the mail queued while the run goes on with the next file.
 */
#include "outbound/move_bink_mail.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/address.h"
#include "base/date_time.h"
#include "base/error_codes.h"
#include "base/file_access.h"
#include "base/file_info.h"
#include "base/file_ops.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "base/keywords.h"
#include "base/log.h"
#include "base/strings.h"
#include "core/config_reader.h"
#include "outbound/flow_lines.h"
#include "outbound/node_lock.h"
#include "outbound/outbound_names.h"
#include "outbound/outbound_statement_support.h"
#include "outbound/outbound_walk.h"
#include "platform/console.h"
#include "platform/dir_search.h"
#include "platform/result_codes.h"

namespace zelnor {

namespace {

constexpr uint16_t kNodeKinds[] = {kStmtADDRESS,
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
                                   0};

// The names are gathered before the callers work on them, so they can delete the files while
// looping. Entries come without a directory, so that of the mask is put in front:
// "/out/00010002.?ut" gives "/out/" and the name. A failed search looks the same as no match.
std::vector<std::string> Listing(std::string_view mask) {
  std::vector<std::string> paths;
  DirSearch search;
  if (search.First(mask, attr::kArchive) != 0) return paths;
  std::string_view directory = mask.substr(0, mask.find_last_of('/') + 1);
  for (const FoundEntry& entry : search.Entries()) paths.push_back(std::string(directory) + entry.name);
  return paths;
}

// Whether a file (no directory) of that name is there, as File_Exists
// answers for every file, and the size of what the name matches, as
// Files_Size gives it: 0 with both, or the code of a listing that failed,
// which tells neither.
uint16_t Look_For_File(std::string_view name, bool& there, int64_t& size) {
  there = false;
  size = 0;
  DirSearch search;
  const uint16_t code = search.First(name, 0x37);
  if (code == os2::kFileNotFound || code == os2::kPathNotFound || code == os2::kNoMoreFiles) return 0;
  if (code != 0) return code;
  // The size adds up whatever the name matches, but only an entry without other attribute bits
  // makes `there` true, so a directory alone leaves it false.
  for (const FoundEntry& e : search.Entries()) {
    if ((e.attributes & 0x37 & ~kListEveryFile) == 0) there = true;
    size += e.size;
  }
  return 0;
}

std::string_view Bare_Name(std::string_view path) {
  std::size_t cut = path.find_last_of('/');
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

void Log(std::string_view a, std::string_view b, char marker) {
  PString line(a);
  line += b;
  Log_Line(line.view(), marker);
}

}  // namespace

bool MoveBinkMailStatement::MoveBinkMail_Init(uint16_t statement_code, Statement* scope) {
  if (!Action_Init(statement_code, scope)) return false;
  if (!Read_Bink_Area(*this, statement_code, outbound_area)) return false;
  PString path;
  const NameWord got = Read_Name_Word(path, 254, true);
  if (got != NameWord::kRead) {
    // Only a path that is absent is reported here; the other failures just return false.
    if (got == NameWord::kNone) Report_Error(kErrorPathMissing, Keyword_Name(statement_code, kKindStatement));
    return false;
  }
  Add_Backslash(path);
  // A debug run does not need the target directory to exist.
  if (!DebugRun && !Check_Path(path.view())) return false;
  target_path = path;
  if (!Read_Node_Data(statement_code, kNodeKinds, scope, node_data)) return false;
  data_reference = node_data;
  CurrentReader->NextStatement();
  return true;
}

bool MoveBinkMailStatement::Execute(Message&) {
  Console_Line_End();
  Console_Write("Moving BINKMAIL");
  Console_Line_End();
  for (DataItem* item = node_data->First_Item(); item != nullptr; item = item->Data_Item_Next()) {
    const NetAddress* pattern = item->Get_Address();
    if (pattern == nullptr) continue;
    OutboundSearch search;
    search.address_pattern = *pattern;
    search.extension_pattern = "???";
    search.since_time = 0;
    search.restart_zones = true;
    while (Find_Next_Outbound_File(search, outbound_area->Place())) {
      const NetAddress node = search.found_address;
      PString base = Outbound_Name(outbound_area->outbound_root.view(), node, outbound_area->Default_Zone());
      if (base.empty()) continue;
      PString all = base;
      all += ".???";
      // Tested before the lock is tried: a node with no bytes waiting is passed over, also when
      // the search comes back to it after its files were moved.
      if (Files_Size(all.view()) <= 0) continue;
      // With semaphores defined they are taken here and given back by Semaphores_Release. Without
      // them this only looks for a mailer's .bsy or .csy flag, and the release has nothing to do.
      // A busy node is skipped and its mail stays for another run.
      if (!Node_Lock_Acquire(node, outbound_area->semaphore_data, outbound_area->outbound_root.view(),
                             outbound_area->Default_Zone())) {
        Log("Skipping MOVEBINKMAIL for Node ", Address_To_Str(*pattern).view(), '&');
        continue;
      }
      Log("MOVEBINKMAIL for Node ", Address_To_Str(node).view(), '&');
      Move_Packets(base);
      PString flows = base;
      flows += ".?lo";
      for (const std::string& flow : Listing(flows.view())) Move_Flow_File(PString(flow));
      Semaphores_Release(node, outbound_area->semaphore_data);
    }
  }
  return true;
}

void MoveBinkMailStatement::Move_Packets(const PString& base) {
  PString packets = base;
  packets += ".?ut";
  for (const std::string& packet : Listing(packets.view())) {
    Console_Write(".");
    DateTimeRec now;
    DateTime_Now(now);
    uint32_t value = DateTime_Pack(now);
    PString target;
    // The clock gives the first name and counting up finds a free one: if 50210001.pkt exists,
    // 50210002.pkt is tried. Packets moved within the same tick get different names this way,
    // since the earlier ones are already there.
    do {
      target = target_path;
      target += Hex_Digits(value++, 8);
      target += ".pkt";
    } while (File_Exists(target.view(), kListEveryFile, 0));
    if (!File_Copy_Rename(packet, target, false)) continue;
    if (File_Delete_Wait(packet)) {
      PString line = "Moved ";
      line += std::string_view(packet);
      line += " to ";
      line += target;
      Log_Line(line.view(), '@');
    } else {
      // The packet stays queued: its copy must not be tossed as well.
      File_Delete_Wait(target.view());
    }
  }
}

// Works through one flow file while holding it deny-all, so the line offsets stay true. A mark
// replaces one byte and never changes the length, so the ranges of later lines hold as well.
// `failed` decides at the end whether the flow file may go.
void MoveBinkMailStatement::Move_Flow_File(const PString& flow) {
  Console_Write("*");
  bool failed = false;
  // Taken before marks are written, to be put back after closing.
  const uint32_t stamp = File_Time(flow.view());
  FileRec file;
  if (!File_Open_Wait(file, flow.view(), OpenReadWriteDenyAll)) return;
  int64_t size = 0;
  uint16_t code = File_Size(file, size);
  std::vector<uint8_t> bytes(static_cast<std::size_t>(std::max<int64_t>(size, 0)));
  uint32_t done = 0;
  if (!bytes.empty()) code = Block_Read(file, bytes.data(), static_cast<uint32_t>(bytes.size()), done);
  if (code != 0 || done != bytes.size()) {
    Report_Error(code != 0 ? code : 30, flow.view());
    File_Close(file, flow.view());
    return;
  }
  bool marked = false;
  for (const FileLine& line : Split_File_Lines(bytes)) {
    // The word as written: upper-cased it would name another file here.
    std::string_view text = line.text;
    std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) continue;
    // Only the first word counts: "^/x/a.zip note" gives "^/x/a.zip". Without a blank behind the
    // word, substr stops at the end of the text.
    std::string word(text.substr(start, text.find_first_of(" \t", start) - start));
    if (word[0] == ';' || word[0] == '~') continue;
    bool truncate = false, kill = false;
    // The order matters: "#^/x/a.zip" sets both flags and is truncated, then deleted, while in
    // "^#/x/a.zip" the "#" stays part of the name.
    if (word[0] == '#') {
      truncate = true;
      word.erase(0, 1);
    }
    if (!word.empty() && word[0] == '^') {
      kill = true;
      word.erase(0, 1);
    }
    // A listing that fails tells nothing of the file: the line and the
    // flow file stay.
    bool there = false;
    int64_t size = 0;
    if (const uint16_t listed = word.empty() ? 0 : Look_For_File(word, there, size); listed != 0) {
      Report_Error(listed, word);
      failed = true;
      continue;
    }
    // A missing file does not set `failed`, as keeping the flow file would not bring it back. A
    // line that is only a prefix ends here too.
    if (!there) {
      Log("File not found : ", word, '@');
      continue;
    }
    // An empty file is neither copied nor marked, and does not hold the flow file back.
    if (size == 0) continue;
    Console_Write("#");
    PString target = target_path;
    target += Bare_Name(word);
    if (!File_Copy_Rename(word, target, false)) {
      failed = true;
      continue;
    }
    PString copied = "Copied : ";
    copied += std::string_view(word);
    copied += " to ";
    copied += target;
    Log_Line(copied.view(), '@');
    // Written at the line's start in one call: no positioning that could
    // fail on its own and leave the mark somewhere else.
    const char sent = '~';
    // Marked after the copy and before the original is touched: "^/x/a.zip" becomes "~/x/a.zip".
    // If the mark fails, the original is still whole and the line is worked on again in a later
    // run.
    code = Block_Write_At(file, static_cast<int64_t>(line.start), &sent, 1);
    if (code != 0) {
      Report_Error(code, flow.view());
      failed = true;
      continue;
    }
    marked = true;
    // From here on a failure keeps the flow file, but the line is already marked, so a later run
    // does not copy the file again.
    if (truncate) {
      FileRec emptied;
      if (File_Create_Wait(emptied, word, OpenWriteDenyAll) && File_Close(emptied, word)) {
        Log("Truncated : ", word, '@');
      } else {
        Log("ERROR truncating : ", word, '&');
        failed = true;
      }
    }
    if (kill) {
      if (File_Delete_Wait(word))
        Log("Deleted : ", word, '@');
      else
        failed = true;
    }
  }
  File_Close(file, flow.view());
  if (marked) File_Set_Time(flow.view(), stamp);
  // Closed first, as the handle denies all access. When something failed the file stays, and its
  // "~" marks let the next run take up just the lines still open. A flow file with nothing left to
  // send is deleted as well.
  if (!failed && File_Delete_Wait(flow.view())) Log("Deleted : ", flow.view(), '@');
}

}  // namespace zelnor

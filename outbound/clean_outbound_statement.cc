/*
 * Deletes leftovers from a BinkArea's outbound directories, following the options read by Init.
 * Execute lists the directories that share the outbound root's name and hands each to
 * Clean_Directory, which does its point directories first, then its files, and at last may remove
 * the directory itself. A file must pass the mask and be older than the minimum age before any
 * rule sees it. Busy flags go through Stale_Busy_Flag and ".Z" lists through Clean_List; the other
 * rules delete directly. Files are deleted through Delete_If_There, so rules may overlap on one
 * file.
 */
#include "outbound/clean_outbound_statement.h"

#include <string>
#include <vector>

#include "base/file_access.h"
#include "base/file_info.h"
#include "base/file_ops.h"
#include "base/keyword_codes.h"
#include "base/keywords.h"
#include "base/log.h"
#include "base/strings.h"
#include "core/config_reader.h"
#include "core/data_definition.h"
#include "core/message_key.h"
#include "outbound/bink_area.h"
#include "platform/console.h"
#include "platform/dir_search.h"
#include "platform/environment.h"
#include "platform/file_io.h"
#include "platform/path_ops.h"
#include "platform/result_codes.h"

namespace zelnor {

namespace {

constexpr uint16_t kErrorAreaNameMissing = 342;
constexpr uint16_t kErrorDataNameMissing = 345;
constexpr uint16_t kErrorUnexpectedData = 353;
constexpr uint16_t kErrorBinkareaNotDefined = 369;
constexpr uint16_t kBinkAreaCodes[] = {kStmtBINKAREA, 0};
constexpr uint16_t kPathCodes[] = {kStmtPATH, kStmtFILEAREAS, 0};
// The largest id looked up as a process: the highest value of a signed 32-bit number.
constexpr long kProcessIdMax = 0x7FFFFFFF;

// The lines of a list, each whole (a line cut at some length could name
// another file by its cut second word).
std::vector<std::string> List_Lines(const std::vector<uint8_t>& bytes) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = pos;
    while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
    lines.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                       bytes.begin() + static_cast<std::ptrdiff_t>(end));
    // Steps over one line end character, so a CR LF pair yields an empty line between two real
    // ones: "a", CR, LF, "b" gives "a", "" and "b". Clean_List drops lines with fewer than two
    // words, so the empty ones do no harm.
    pos = end + 1;
  }
  return lines;
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Char_Upper(c);
  return out;
}

// The part after the last dot, without the dot; empty when there is no dot or nothing follows it.
// The result points into `name` and must not outlive it.
std::string_view Extension_Of(std::string_view name) {
  std::size_t dot = name.find_last_of('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

std::string_view Base_Of(std::string_view name) {
  std::size_t dot = name.find_last_of('.');
  return dot == std::string_view::npos ? name : name.substr(0, dot);
}

// One to four hexadecimal digits in either case: "2" and "01fA" pass, an empty text and "12345" do
// not.
bool Is_Hex(std::string_view text) {
  if (text.empty() || text.size() > 4) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (Char_Upper(c) >= 'A' && Char_Upper(c) <= 'F'))) return false;
  return true;
}

// A mask names extensions with their dot or base names, which in an
// outbound are hexadecimal numbers, and may start with "!". Any other word
// is an option mistyped ("NUL", "BSYS"): taken as a mask it would quietly
// narrow the cleaning to nothing.
bool Is_Mask_Word(std::string_view word) {
  if (word.empty()) return false;
  // A dot or a leading "!" settles it, whatever the other characters are. Without them each
  // character must be a hexadecimal digit.
  if (word.front() == '!' || word.find('.') != std::string_view::npos) return true;
  for (char c : word)
    if (!((c >= '0' && c <= '9') || (Char_Upper(c) >= 'A' && Char_Upper(c) <= 'F'))) return false;
  return true;
}

void Log_Deleted(std::string_view path) {
  std::string line = "  DEL : ";
  line += path;
  Log_Line(line, '&');
}

// True only when the file was there and is now gone; the log line is written after the deletion,
// so it never reports one that failed.
bool Delete_If_There(const std::string& path) {
  // A file an earlier rule took is passed over.
  if (!File_Exists(path, 0x27, 0)) return false;
  if (!File_Delete_Wait(path)) return false;
  Log_Deleted(path);
  return true;
}

}  // namespace

bool CleanOutboundStatement::Cleanoutbound_Init(uint16_t statement_code, Statement* scope) {
  if (!Action_Init(statement_code, scope)) return false;
  PString word;
  if (!CurrentReader->GetWord(word, 255)) {
    Report_Error(kErrorAreaNameMissing, Keyword_Name(statement_code, kKindStatement));
    return false;
  }
  Statement* found = nullptr;
  // The name must belong to a BINKAREA statement and the object must be of that class; Execute
  // uses outbound_area without a null check.
  if (!Find(found, word.view(), kBinkAreaCodes) ||
      (outbound_area = dynamic_cast<BinkArea*>(found)) == nullptr) {
    Report_Error(kErrorBinkareaNotDefined, word.view());
    return false;
  }
  uint16_t numbers = 0;
  // The age is optional. Counting first keeps GetLongNumber from being asked for a number that the
  // statement does not give.
  if (CurrentReader->CountNumbers(numbers) && numbers > 0) {
    bool at_end = false;
    int32_t age = 0;
    if (CurrentReader->GetLongNumber(age, at_end)) minimum_age = age;
  }
  bool have_mask = false;
  // The fixed words are tried before the mask, and words may come in any order. Only one mask is
  // taken: a second one, like an unknown word, ends the reading with an error.
  while (CurrentReader->GetWord(word, 255)) {
    std::string_view w = word.view();
    if (w == "BSY") {
      remove_busy_flags = true;
    } else if (w == "DIR") {
      remove_empty_dirs = true;
    } else if (w == "NULL") {
      remove_empty_files = true;
    } else if (w == "$$?") {
      remove_dollar_files = true;
    } else if (w == "BADWAZOO") {
      clean_badwazoo = true;
      PString name;
      Statement* data = nullptr;
      // BADWAZOO takes the next word as the name of a PATH or FILEAREAS statement, so that word is
      // never read as an option or a mask.
      if (!CurrentReader->GetWord(name, 255) || !Find(data, name.view(), kPathCodes) || data == nullptr) {
        Report_Error(kErrorDataNameMissing, " for clean BADWAZOO");
        return false;
      }
      badwazoo_data = data;
    } else if (!have_mask && Is_Mask_Word(w)) {
      file_mask = New_Str(w);
      have_mask = true;
    } else {
      Report_Error(kErrorUnexpectedData, w);
      return false;
    }
  }
  CurrentReader->NextStatement();
  return true;
}

void CleanOutboundStatement::Done() {
  file_mask = HeapString();
  ActionStatement::Done();
}

bool CleanOutboundStatement::Execute(Message&) {
  std::string title = "Clean Outbound : ";
  title += outbound_area->Get_Name().view();
  Console_Write("\r\n" + title + "\r\n");
  Log_Line(title, '@');
  std::string root(outbound_area->outbound_root.view());
  std::size_t slash = root.find_last_of("/\\");
  // The search returns names without their directory, so the part before them is kept: the root
  // "/mail/out" gives the parent "/mail/" and the search "/mail/out.*". A root without a separator
  // gives an empty parent.
  std::string parent = slash == std::string::npos ? std::string() : root.substr(0, slash + 1);
  DirSearch search;
  // An outbound without directories has nothing to clean, which is no error.
  if (search.First(root + ".*", 0x37) != 0) return true;
  for (const FoundEntry& e : search.Entries())
    if ((e.attributes & attr::kDirectory) != 0) Clean_Directory(parent, e.name);
  return true;
}

// Says whether the mask lets a file be cleaned. The file's base name and its extension with the
// dot are each looked for in the mask text, in upper case; one hit is enough. With ".OUT.CUT",
// "00010002.out" is selected and "00010002.flo" is not; with "!.OUT.CUT" it is the other way
// round.
bool CleanOutboundStatement::Selected(std::string_view name) const {
  if (!file_mask.present() || file_mask.view().empty()) return true;
  const std::string mask = Upper(file_mask.view());
  // The answer for a file the mask does not list: no for a plain mask, yes for one with "!". A
  // listed file gets the opposite.
  bool selected = mask.front() == '!';
  std::string base = Upper(Base_Of(name));
  std::string ext = Extension_Of(name).empty() ? std::string() : "." + Upper(Extension_Of(name));
  bool listed = (!base.empty() && mask.find(base) != std::string::npos) ||
                (!ext.empty() && mask.find(ext) != std::string::npos);
  return listed ? !selected : selected;
}

// `parent` must be empty or end in a separator. The name decides what the directory is: without a
// dot the main one, with a hexadecimal extension another outbound, with "pnt" a point directory.
void CleanOutboundStatement::Clean_Directory(std::string_view parent, std::string_view name) {
  std::string_view ext = Extension_Of(name);
  const bool main_dir = name.find('.') == std::string_view::npos;
  const bool point_dir = Upper(ext) == "PNT";
  if (!main_dir && !point_dir && !Is_Hex(ext)) return;  // the work directory and any other
  std::string path = std::string(parent) + std::string(name) + "/";
  // Point directories are not searched for further ones, so the recursion goes one level deep.
  // They come first so that one removed here no longer keeps this directory from being empty
  // below.
  if (!point_dir) {
    DirSearch points;
    if (points.First(path + "*.pnt", 0x10) == 0)
      for (const FoundEntry& e : points.Entries())
        if ((e.attributes & attr::kDirectory) != 0 && e.name != "." && e.name != "..")
          Clean_Directory(path, e.name);
  }
  DirSearch files;
  if (files.First(path + "*.*", 0x27) == 0) {
    for (const FoundEntry& e : files.Entries()) {
      if ((e.attributes & attr::kDirectory) != 0 || !Selected(e.name)) continue;
      const std::string file = path + e.name;
      // The file must be older than the minimum; one of exactly that age stays. This holds for
      // busy flags and lists as well.
      if (File_Age(file) <= minimum_age) continue;
      const std::string upper_ext = Upper(Extension_Of(e.name));
      const bool busy_flag = upper_ext == "BSY";
      if (busy_flag && remove_busy_flags) Stale_Busy_Flag(path, e.name);
      // A busy flag is only ever judged by the busy-flag rule.
      if (!busy_flag && remove_empty_files && File_Exists(file, 0x27, 0) && Files_Size(file) == 0)
        Delete_If_There(file);
      // Exactly "$$" and one digit: "x.$$3" goes, "x.$$a" and "x.$$10" stay.
      if (!busy_flag && remove_dollar_files && upper_ext.size() == 3 && upper_ext[0] == '$' &&
          upper_ext[1] == '$' && upper_ext[2] >= '0' && upper_ext[2] <= '9')
        Delete_If_There(file);
      // Asked again because an empty list may just have been deleted by the empty-file rule.
      if (upper_ext == "Z" && clean_badwazoo && File_Exists(file, 0x27, 0)) Clean_List(path, e.name);
    }
  }
  // Judged after the files are done, so a directory emptied in this run can go at once. The main
  // directory always stays.
  if (remove_empty_dirs && !main_dir && Dir_Empty(path)) {
    // The closing "/" is dropped for the removal and the log line.
    std::string dir = path.substr(0, path.size() - 1);
    if (Platform_Remove_Dir(dir) == 0) {
      std::string line = "  RMDIR : ";
      line += dir;
      Log_Line(line, '&');
    }
  }
}

// Deletes a busy flag when nothing shows that it is in use. Two signs keep it: it names a living
// process, or one of the node's files cannot be opened for this run alone. `flag` must end in a
// three-character extension.
void CleanOutboundStatement::Stale_Busy_Flag(std::string_view directory, std::string_view flag) {
  // Cuts "bsy" but keeps the dot: "00010002.bsy" leaves "00010002.", so the search below finds
  // this node's files and not those of a longer name.
  const std::string prefix(flag.substr(0, flag.size() - 3));
  const std::string flag_path = std::string(directory) + std::string(flag);
  // A flag naming a running process (the mailer writes its id) stays.
  FileRec f;
  // A flag that cannot be opened here is not given up yet; the test of the node's files below
  // decides.
  if (File_Open_Wait(f, flag_path, OpenReadDenyNone)) {
    char buffer[32] = {};
    uint32_t done = 0;
    Block_Read(f, buffer, sizeof buffer - 1, done);
    File_Close(f, flag_path);
    // Built from the number of bytes read, so an empty flag gives an empty text, which has no
    // digits and names no process.
    std::string text(buffer, done);
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    // Only a number a process id can be: a wider one, cut to an id, could
    // name every process (-1) and keep the flag for ever.
    if (digits > 0 && digits < 11) {
      const long pid = std::stol(text.substr(0, digits));
      if (pid <= kProcessIdMax && Process_Alive(pid)) return;
    }
  }
  DirSearch node_files;
  // The pattern matches the flag too, so a flag that another process holds open is also kept.
  if (node_files.First(std::string(directory) + prefix + "*", 0x27) == 0) {
    for (const FoundEntry& e : node_files.Entries()) {
      int fd = -1;
      // Without lock waits: a file another process holds keeps the flag. A
      // link is not opened through and holds nothing here.
      const uint16_t code =
          Platform_Open(std::string(directory) + e.name, OpenReadWriteDenyAll, OpenAction::kOpenExisting, fd);
      if (code == os2::kNotPlainFile) continue;
      // Any other failure counts as in use, whatever its cause: the flag stays when in doubt.
      if (code != 0) return;
      // The open was only a test; the file is let go at once and its content is not touched.
      Platform_Close(fd);
    }
  }
  Delete_If_There(flag_path);
}

// Works through a list whose lines carry a file name as their second word: the name is checked,
// looked up in the BADWAZOO data, and the file deleted from the directory of each matching item if
// it is old enough.
void CleanOutboundStatement::Clean_List(std::string_view directory, std::string_view list) {
  const std::string list_path = std::string(directory) + std::string(list);
  FileRec f;
  std::vector<uint8_t> bytes;
  if (File_Open_Wait(f, list_path, OpenReadWriteDenyAll)) {
    int64_t size = File_Size(f);
    bytes.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
    uint32_t done = 0;
    if (!bytes.empty()) Block_Read(f, bytes.data(), static_cast<uint32_t>(bytes.size()), done);
    // Cut to what was really read, so a short read leaves no zero bytes that would pass for text.
    bytes.resize(done);
    File_Close(f, list_path);
  }
  auto* data = dynamic_cast<DataDefinition*>(badwazoo_data);
  for (const std::string& text : List_Lines(bytes)) {
    std::vector<std::string> words;
    std::size_t pos = 0;
    // Blanks and tabs part the words and reading stops after the second: "abc  def.su0 x" gives
    // "abc" and "def.su0". Trailing blanks add no word.
    while (pos < text.size() && words.size() < 2) {
      while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
      std::size_t end = text.find_first_of(" \t", pos);
      if (end == std::string::npos) end = text.size();
      if (end > pos) words.push_back(text.substr(pos, end - pos));
      pos = end;
    }
    if (words.size() < 2 || data == nullptr) continue;
    const std::string& word = words[1];
    // Only a bare file name: no directory, no drive, no "..", no option,
    // no wildcard (it names no one file).
    if (word.find_first_of("/\\:*?") != std::string::npos || word == ".." || word == "." ||
        word.front() == '-') {
      Log_Line("   Refused CLEANOUTBOUND : " + word, '!');
      continue;
    }
    // The key holds a pointer to this text, so the text must live as long as the searches below
    // use the key.
    HeapString key_text = New_Str(word);
    MessageKey key;
    Message_Key_Init_Empty(key);
    key.key_text = &key_text;
    // Several items may match one name, each with its own directory, so the search goes on after
    // the first hit.
    for (DataItem* item = data->Find_Item(0, key); item != nullptr;
         item = data->Find_Next_Item(0, item, key)) {
      const HeapString* dir = item->Get_Text();
      if (dir == nullptr) continue;
      // The name is joined on as it is: the item's text must end in a separator to name a file
      // inside that directory.
      std::string target = std::string(dir->view()) + word;
      if (File_Age(target) > minimum_age) Delete_If_There(target);
    }
  }
  // The list goes last: a run stopped before this point leaves it for the next one, and files
  // already deleted are then passed over.
  Delete_If_There(list_path);
}

}  // namespace zelnor

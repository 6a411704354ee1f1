// A `.z` list and a busy flag in a Binkley outbound, as a mailer or a
// stranger wrote them, cleaned by CLEANOUTBOUND with BADWAZOO over a PATH
// definition of two directories.
//
// Input: the files of the two directories, one a line (the digit 1 or 2,
// then the name); the mark "@@Z@@"; the list out/00f00005.z; the mark; the
// busy flag out/00f00005.bsy. Every file is older than the run.
//
// After the run: the list is gone; files outside the two directories are
// all there; a file of the directories is gone only when a line of the
// list named it by its bare name (second word, any case).
#include <sys/stat.h>
#include <sys/time.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/strings.h"
#include "fuzz/fuzz_bundle_run.h"
#include "fuzz/fuzz_support.h"
#include "platform/path_ops.h"

using namespace zelnor;

namespace {

std::string config_text;

void Make_Old(const std::string& path) {
  // 2000-01-01, before the test clock of the fuzz runs and before now.
  const struct timeval times[2] = {{946684800, 0}, {946684800, 0}};
  utimes(path.c_str(), times);
}

std::string Write_Old(const std::string& name, std::string_view text) {
  std::string path = fuzz::Fuzz_Write(name, text);
  Make_Old(path);
  return path;
}

// The second word of each line, in upper case.
std::set<std::string> Named_Files(std::string_view list) {
  std::set<std::string> names;
  for (const std::string& line : fuzz::Text_Lines(list)) {
    std::vector<std::string> words;
    std::size_t pos = 0;
    while (pos < line.size() && words.size() < 2) {
      pos = line.find_first_not_of(" \t", pos);
      if (pos == std::string::npos) break;
      std::size_t end = line.find_first_of(" \t", pos);
      if (end == std::string::npos) end = line.size();
      words.push_back(line.substr(pos, end - pos));
      pos = end;
    }
    if (words.size() != 2) continue;
    // A trailing dot is no part of a name ("a." is the file a).
    std::string name = words[1];
    while (!name.empty() && name.back() == '.') name.pop_back();
    names.insert(std::string(Str_Upper(name).view()));
  }
  return names;
}

// Whatever the name holds: no wildcard meaning.
bool There(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool Run() {
  fuzz::Fuzz_Start();
  return fuzz::Run_Configuration(config_text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size), files, rest, list, flag;
  fuzz::Fuzz_Split(input, "@@Z@@", files, rest);
  fuzz::Fuzz_Split(rest, "@@Z@@", list, flag);
  fuzz::Fuzz_Start();
  fuzz::Fuzz_Clear();
  const std::string home = fuzz::Fuzz_Dir();
  for (const char* dir : {"out", "pub1", "pub2", "other"}) Platform_Make_Dir(home + dir);

  struct Placed {
    std::string path;
    std::string name;
    bool in_pub;
  };
  std::vector<Placed> placed;
  std::set<std::string> taken;
  for (const std::string& line : fuzz::Text_Lines(files)) {
    if (line.size() < 2 || (line[0] != '1' && line[0] != '2') || placed.size() >= 24) continue;
    const std::string name = line.substr(1);
    const std::string dir = line[0] == '1' ? "pub1/" : "pub2/";
    if (!fuzz::Bare_File_Name(name) || !taken.insert(dir + std::string(Str_Upper(name).view())).second)
      continue;
    placed.push_back({Write_Old(dir + name, "file\n"), name, true});
  }
  // Files nobody may take: beside the directories, above them, in the outbound.
  for (const char* name : {"keep.txt", "other/keep.txt", "out/keep.txt", "out/00f00005.flo"})
    placed.push_back({Write_Old(name, "keep\n"), "", false});
  Write_Old("out/00f00005.z", list);
  if (!flag.empty()) Write_Old("out/00f00005.bsy", flag);

  config_text =
      "MAINADDRESS 2:240/100\n"
      "DATA PATH PUB\n" +
      home + "pub1/\n" + home +
      "pub2\n"
      "#END# DATA\n"
      "BINKAREA " +
      home +
      "out OUT\n"
      "CLEANOUTBOUND OUT BSY BADWAZOO PUB\n";
  fuzz::Fuzz_Leak_Checked(Run);

  if (There(home + "out/00f00005.z")) __builtin_trap();
  const std::set<std::string> named = Named_Files(list);
  for (const Placed& p : placed) {
    if (There(p.path)) continue;
    if (p.in_pub && named.count(std::string(Str_Upper(p.name).view())) != 0) continue;
    std::fprintf(stderr, "gone: %s\n", p.path.c_str());
    __builtin_trap();
  }
  return 0;
}

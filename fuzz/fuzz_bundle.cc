// Bundles, packets and flow lines as a mailer, an older run or a stranger
// left them, met by PACKPKT into a BINKAREA: empty bundles of other days
// dropped by the code in their extension, kept copies of packets restored,
// an interim flow file folded, the flow lines naming the pack directory
// checked (stale ones cut) and their attaches extended, new attaches made,
// and bundle names counted on past the names taken.
//
// Input: the files of the pack directory, one a line: a kind letter, then
// the name ("e" an empty file, "p" a packet for 2:240/5, "q" a packet for
// 2:240/6, "d" a damaged packet for 2:240/5, "f" a file holding text);
// the mark "@@FLO@@"; the flow file of 2:240/5 and of 2:240/6, in which
// "@P@" stands for the pack directory; the mark; an interim flow file 00000000.fif (an
// address record, then flow lines). 2:240/6 has an archiver, a script that
// appends the packet to the bundle and deletes it.
//
// After the run: no sound packet's message is lost (each is still in some file
// of the pack directory), no line of the nodes' flow files names a missing
// file of the pack directory, and a new bundle name is free and well made.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_access.h"
#include "base/globals.h"
#include "base/strings.h"
#include "fuzz/fuzz_bundle_run.h"
#include "fuzz/fuzz_support.h"
#include "outbound/bundle_name.h"
#include "outbound/packet_file.h"
#include "platform/path_ops.h"

using namespace zelnor;

namespace {

// The flow text goes to both nodes: one without an archiver, one with.
constexpr const char* kFlowFiles[] = {"out/00f00005.flo", "out/00f00006.clo"};
std::string config_text;
std::string pack_dir;
std::vector<std::string> markers;

// A type 2+ packet for 2:240/<node> holding one message whose text is the
// marker; a damaged one stops in the middle of its message.
std::string Packet(uint16_t node, const std::string& marker, bool damaged) {
  PacketHeader header;
  header.origin = {2, 240, 100, 0};
  header.destination = {2, 240, node, 0};
  header.year = 2001;
  header.month = 2;
  header.day = 7;
  std::vector<uint8_t> bytes = Encode_Packet_Header(header);
  std::string out(bytes.begin(), bytes.end());
  const uint16_t words[] = {2, 100, node, 240, 240, 0, 0};
  for (uint16_t w : words) {
    out += static_cast<char>(w & 0xFF);
    out += static_cast<char>(w >> 8);
  }
  out += std::string("07 Mar 01  13:00:00") + '\0';
  out += std::string("Sysop") + '\0' + "Fuzz" + '\0' + '\0';
  out += marker;
  if (damaged) return out;
  out += std::string("\r") + '\0';
  out += std::string(2, '\0');
  return out;
}

bool Ends_With_Nocase(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && Str_Equal_Nocase(text.substr(text.size() - end.size()), end);
}

// A name "*.?IF" in the pack directory is an interim flow file by its
// name: the run folds it into a node's flow file, whatever it holds.
bool Interim_Flow_Name(std::string_view name) {
  const std::size_t dot = name.find_last_of('.');
  return dot != std::string_view::npos && name.size() == dot + 4 && Ends_With_Nocase(name, "if");
}

std::string Folder_Text(const std::string& dir) {
  std::string all;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    if (!e.is_regular_file(ec)) continue;
    all += fuzz::Fuzz_Read("pack/" + e.path().filename().string());
  }
  return all;
}

// The first word of a flow line without its prefix, as PACKPKT reads it.
std::string Flow_Word(std::string_view line) {
  std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  std::size_t end = line.find_first_of(" \t", start);
  std::string word(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
  if (word.size() > 254) word.resize(254);
  if (!word.empty() && word.front() == ';') return {};
  if (!word.empty() && (word.front() == '^' || word.front() == '#')) word.erase(0, 1);
  return word;
}

// Shows what the run left, then stops.
[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "%s\nthe pack directory holds:\n", what.c_str());
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(pack_dir, ec))
    std::fprintf(stderr, "  %s\n", e.path().filename().c_str());
  for (const char* name : kFlowFiles) std::fprintf(stderr, "%s:\n%s", name, fuzz::Fuzz_Read(name).c_str());
  std::fprintf(stderr, "the log:\n%s", fuzz::Fuzz_Read("zelnor.log").c_str());
  __builtin_trap();
}

bool Run() {
  fuzz::Fuzz_Start();
  return fuzz::Run_Configuration(config_text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size), files, rest, flow, interim;
  fuzz::Fuzz_Split(input, "@@FLO@@", files, rest);
  fuzz::Fuzz_Split(rest, "@@FLO@@", flow, interim);
  if (!fuzz::Fuzz_Stays_Inside(flow) || !fuzz::Fuzz_Stays_Inside(interim)) return 0;
  fuzz::Fuzz_Start();
  fuzz::Fuzz_Clear();
  const std::string home = fuzz::Fuzz_Dir();
  pack_dir = home + "pack/";
  Platform_Make_Dir(home + "out");
  Platform_Make_Dir(home + "pack");
  fuzz::Fuzz_Write("cat.sh", "#!/bin/sh\ncat \"$2\" >> \"$1\" && rm \"$2\"\n");
  chmod((home + "cat.sh").c_str(), 0755);

  markers.clear();
  std::set<std::string> taken;  // names in upper case: one file per name
  for (const std::string& line : fuzz::Text_Lines(files)) {
    if (line.size() < 2 || taken.size() >= 24) continue;
    const char kind = line[0];
    const std::string name = line.substr(1);
    if (!fuzz::Bare_File_Name(name) || !taken.insert(std::string(Str_Upper(name).view())).second) continue;
    const std::string marker = "M" + std::to_string(markers.size()) + "#";
    if (kind == 'e') {
      fuzz::Fuzz_Write("pack/" + name, "");
    } else if (kind == 'p' || kind == 'q' || kind == 'd') {
      fuzz::Fuzz_Write("pack/" + name, Packet(kind == 'q' ? 6 : 5, marker, kind == 'd'));
      // A kept second name of a packet that is there goes: it is a copy.
      // A damaged packet is set aside as .bad when a merge meets it, or
      // packed as it stands; its cut marker is not looked for. A packet
      // under an interim flow file's name is folded as one.
      if (kind != 'd' && !Ends_With_Nocase(name, ".keep") && !Interim_Flow_Name(name)) markers.push_back(marker);
    } else {
      fuzz::Fuzz_Write("pack/" + name, "text\n");
    }
  }
  for (const char* name : kFlowFiles) fuzz::Fuzz_Write(name, fuzz::Replace_All(flow, "@P@", pack_dir));
  if (!interim.empty()) fuzz::Fuzz_Write("pack/00000000.fif", fuzz::Replace_All(interim, "@P@", pack_dir));

  config_text = "LOGFILE " + home + "zelnor.log\n";
  config_text += "MAINADDRESS 2:240/100\n";
  config_text += "BINKAREA " + home + "out OUT\n";
  config_text += "PKTAREA " + pack_dir + " PACK\n";
  config_text += "PACKER CAT " + home + "cat.sh\n";
  config_text += "DATA ADDRESSPACKER AP\n2:240/6 CAT\n#END# DATA\n";
  config_text += "PACKPKT PACK OUT AP\n";
  fuzz::Fuzz_Leak_Checked(Run);

  // Every message of a packet is still somewhere in the pack directory.
  const std::string all = Folder_Text(pack_dir);
  for (const std::string& marker : markers)
    if (all.find(marker) == std::string::npos) Fail("lost: " + marker);

  // No line of the nodes' flow files names a file of the pack directory
  // that is not there.
  for (const char* name : kFlowFiles) {
    for (const std::string& line : fuzz::Text_Lines(fuzz::Fuzz_Read(name))) {
      const std::string word = Flow_Word(line);
      if (word.size() < pack_dir.size() ||
          !Str_Equal_Nocase(std::string_view(word).substr(0, pack_dir.size()), pack_dir))
        continue;
      // A line another program wrote with a wildcard is left as it stands.
      if (word.find_first_of("*?") != std::string::npos) continue;
      if (!File_Exists(word, 0x27, 0)) Fail(std::string(name) + " names a missing file: " + word);
    }
  }

  // A new bundle name: eight hex digits, today's code and a digit, free.
  const PString bundle = Bundle_Name({2, 240, 100, 0}, {2, 240, 5, 0}, pack_dir, 3);
  const std::string_view b = bundle.view();
  if (b.size() != 12 || b.substr(8, 3) != ".we" || b[11] < '0' || b[11] > '9') __builtin_trap();
  for (char c : b.substr(0, 8))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) __builtin_trap();
  if (!File_Name_On_Disk(pack_dir, b).empty()) __builtin_trap();
  return 0;
}

// A flow file as a mailer, an editor or a stranger left it, sorted by
// SORTFLO by an order definition whose entries come from the input too.
//
// Input: one letter for the kind of the order definition ("P" PATH, any
// other FILES), then its entries, one a line (at most 8; a line that could
// end the definition or name a field is passed over); the mark "@@FLO@@";
// the flow file of 2:240/5.
//
// After the run: the file holds exactly the lines it held that were not
// blank and did not begin with "~", each whole and ended by CR LF, in some
// order; when no such line was there the file is as it was. Its time stamp
// is the one it had.
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/strings.h"
#include "fuzz/fuzz_bundle_run.h"
#include "fuzz/fuzz_support.h"
#include "platform/path_ops.h"

using namespace zelnor;

namespace {

constexpr time_t kStamp = 946684800;  // 2000-01-01, an even second
std::string config_text;

bool Blank_Line(std::string_view line) {
  for (char c : line)
    if (!Is_Blank(static_cast<unsigned char>(c))) return false;
  return true;
}

// An entry line that stays an entry: printable, no comment or end mark, no
// field, no directive.
bool Plain_Entry(std::string_view line) {
  if (line.empty() || line.size() > 60 || line.front() == '$' || line.front() == ';') return false;
  for (char c : line)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E || c == '#' || c == '%')
      return false;
  return true;
}

[[noreturn]] void Fail(const char* what, const std::string& after) {
  std::fprintf(stderr, "%s; the flow file holds:\n%s\n", what, after.c_str());
  __builtin_trap();
}

bool Run() {
  fuzz::Fuzz_Start();
  return fuzz::Run_Configuration(config_text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size), order, flow;
  fuzz::Fuzz_Split(input, "@@FLO@@", order, flow);
  if (order.empty()) return 0;
  const bool path_kind = order.front() == 'P';
  order.remove_prefix(1);
  std::string entries;
  std::size_t count = 0;
  for (const std::string& line : fuzz::Text_Lines(order)) {
    if (count == 8 || !Plain_Entry(line)) continue;
    entries += line + "\n";
    ++count;
  }
  if (count == 0) entries = "*.PKT\n";

  fuzz::Fuzz_Start();
  fuzz::Fuzz_Clear();
  const std::string home = fuzz::Fuzz_Dir();
  Platform_Make_Dir(home + "out");
  const std::string path = fuzz::Fuzz_Write("out/00f00005.flo", flow);
  const struct timeval times[2] = {{kStamp, 0}, {kStamp, 0}};
  utimes(path.c_str(), times);

  config_text =
      "MAINADDRESS 2:240/100\n"
      "DATA " +
      std::string(path_kind ? "PATH" : "FILES") + " ORDER\n" + entries +
      "#END# DATA\n"
      "DATA ADDRESS NODES\n2:240/*\n#END# DATA\n"
      "BINKAREA " +
      home +
      "out OUT\n"
      "SORTFLO OUT ORDER NODES\n";
  fuzz::Fuzz_Leak_Checked(Run);
  if (!fuzz::Configuration_Ran()) return 0;  // an entry the definition refused

  std::vector<std::string> kept;
  std::size_t pos = 0;
  while (pos < flow.size()) {
    std::size_t end = flow.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = flow.size();
    std::string_view line = flow.substr(pos, end - pos);
    if (!Blank_Line(line) && line.front() != '~') kept.emplace_back(line);
    pos = end + 1;
  }
  const std::string after = fuzz::Fuzz_Read("out/00f00005.flo");
  if (kept.empty()) {
    if (after != flow) Fail("changed with nothing to send", after);
  } else {
    std::vector<std::string> written;
    std::size_t at = 0;
    while (at < after.size()) {
      std::size_t end = after.find("\r\n", at);
      if (end == std::string::npos) Fail("a line without CR LF", after);
      written.push_back(after.substr(at, end - at));
      at = end + 2;
    }
    std::sort(kept.begin(), kept.end());
    std::sort(written.begin(), written.end());
    if (kept != written) Fail("lines differ", after);
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || st.st_mtime != kStamp) Fail("time stamp changed", after);
  return 0;
}

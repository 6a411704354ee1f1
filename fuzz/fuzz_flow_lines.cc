// A flow or request file and a message subject from a stranger: the input
// up to the first NUL is the subject, the rest the file.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "outbound/flow_lines.h"

using namespace zelnor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::Fuzz_Start();
  std::string_view input(reinterpret_cast<const char*>(data), size), subject, file;
  fuzz::Fuzz_Split(input, std::string_view("\0", 1), subject, file);
  std::vector<FileLine> lines =
      Split_File_Lines(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
  for (const FileLine& line : lines) {
    if (line.start > line.end || line.end > file.size() || line.text.size() > 254) __builtin_trap();
    char prefix = 0;
    std::string path = Flow_Line_Path(line.text, prefix);
    (void)path;
  }
  for (bool flow : {true, false}) {
    AttachMatch match = Read_Node_Attaches(subject, lines, flow);
    for (std::size_t k : match.lines)
      if (k >= lines.size()) __builtin_trap();
  }
  return 0;
}

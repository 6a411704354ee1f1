#include "platform/memory.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace zelnor {

namespace {

constexpr int64_t kMaxFigure = 0x7FFFFFFF;

int32_t Clamp(int64_t value) {
  if (value < 0) return 0;
  return static_cast<int32_t>(value > kMaxFigure ? kMaxFigure : value);
}

}  // namespace

int32_t Mem_Available_From_Meminfo(std::string_view meminfo) {
  constexpr std::string_view kKey = "MemAvailable:";
  std::size_t at = 0;
  while (at < meminfo.size()) {
    std::size_t end = meminfo.find('\n', at);
    if (end == std::string_view::npos) end = meminfo.size();
    std::string_view line = meminfo.substr(at, end - at);
    at = end + 1;
    if (line.substr(0, kKey.size()) != kKey) continue;
    line.remove_prefix(kKey.size());
    int64_t value = 0;
    bool digits = false;
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ') ++i;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
      digits = true;
      // Saturate far above the clamp so that the kB factor cannot overflow.
      value = value * 10 + (line[i] - '0');
      if (value > (int64_t{1} << 40)) value = int64_t{1} << 40;
    }
    if (!digits) return 0;
    while (i < line.size() && line[i] == ' ') ++i;
    if (line.substr(i, 2) == "kB") value *= 1024;
    return Clamp(value);
  }
  return 0;
}

MemoryFigures Memory_Available() {
  MemoryFigures figures;
  if (const char* fixed = std::getenv("ZELNOR_TEST_MEMORY"); fixed != nullptr && *fixed != '\0') {
    int32_t value = Clamp(std::strtoll(fixed, nullptr, 10));
    figures.largest_block = figures.total_free = value;
    return figures;
  }
  // The figure is asked for with every message read; the system's figure is
  // read again only when the last reading is older than a tenth of a second.
  static int32_t last_figure = 0;
  static std::chrono::steady_clock::time_point last_read{};
  static bool have_figure = false;
  const auto now = std::chrono::steady_clock::now();
  if (!have_figure || now - last_read >= std::chrono::milliseconds(100)) {
    std::ifstream in("/proc/meminfo");
    if (!in) return figures;
    std::stringstream text;
    text << in.rdbuf();
    last_figure = Mem_Available_From_Meminfo(text.str());
    last_read = now;
    have_figure = true;
  }
  figures.total_free = last_figure;
  figures.largest_block = figures.total_free;
  return figures;
}

}  // namespace zelnor

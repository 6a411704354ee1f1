// Free memory figures.
//
// "Largest free block" and "free memory" both come from the system's
// available memory (MemAvailable of /proc/meminfo), clamped to the signed
// 32-bit range the log shows. For tests only, ZELNOR_TEST_MEMORY=<n> fixes
// both figures to n, so that lines which show them can be compared.
#pragma once

#include <cstdint>
#include <string_view>

namespace zelnor {

struct MemoryFigures {
  int32_t largest_block = 0;
  int32_t total_free = 0;
};

// The figures now; 0 for both when the system does not tell.
MemoryFigures Memory_Available();

// The MemAvailable figure in bytes out of the text of /proc/meminfo,
// clamped to 0..2147483647; 0 when the line is missing.
int32_t Mem_Available_From_Meminfo(std::string_view meminfo);

}  // namespace zelnor

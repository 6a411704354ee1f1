// A Squish base from a stranger: the input cut into base.sqi and base.sqd
// (base_target.h), opened as an MKAREA area, every message read, some
// killed and rewritten, one stored, all read again.
#include "fuzz/base_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  zelnor::fuzz::Base_Target(data, size, "S", "base", "", {}, {"base.sqi", "base.sqd"});
  return 0;
}

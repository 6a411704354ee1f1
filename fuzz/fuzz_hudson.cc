// A Hudson base from a stranger: the input cut into its five files
// (base_target.h), board 1 opened as an MKAREA area, every message read,
// some killed and rewritten, one stored, all read again.
#include "fuzz/base_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  zelnor::fuzz::Base_Target(data, size, "H", "hb", "1", {"hb"},
                            {"hb/msginfo.bbs", "hb/msgidx.bbs", "hb/msgtoidx.bbs", "hb/msgtxt.bbs", "hb/msghdr.bbs"});
  return 0;
}

// An Ezycom-style base from a stranger: the input cut into msgfast.bbs,
// msgcount.bbs and board 1's text and header files (base_target.h), opened
// as an MKAREA area, every message read, some killed and rewritten, one
// stored, all read again.
#include "fuzz/base_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  zelnor::fuzz::Base_Target(data, size, "E", "ez", "1", {"ez", "ez/area1"},
                            {"ez/msgfast.bbs", "ez/msgcount.bbs", "ez/area1/msgt001.bbs", "ez/area1/msgh001.bbs"});
  return 0;
}

// A Binkley-style outbound as a mailer or a stranger left it: a node's
// packet (00690005.out), its flow file (.flo) and its request file (.req),
// scanned by a BINKAREA that kills every second message it presents, then
// scanned again. Input: the packet, the mark "@@FLO@@", the flow file, the
// mark, the request file. A flow file naming a file outside the folder (a
// path from the root, "..") is passed over.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/globals.h"
#include "base/keyword_codes.h"
#include "config/internal_config_reader.h"
#include "core/message.h"
#include "fuzz/fuzz_support.h"
#include "outbound/bink_area.h"
#include "platform/path_ops.h"

using namespace zelnor;

namespace {

std::span<const uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

void Scan(BinkArea& area, bool kill) {
  if (!area.Begin_Scan()) return;
  std::size_t n = 0;
  for (bool more = area.First_Message(0); more && n < 1000; more = area.Next_Message(0), ++n) {
    Message m;
    area.Read_Message(m, true);
    area.Close_Message(m);
    if (kill && n % 2 == 0) area.Delete_Message(m);
  }
  area.End_Scan();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size), packet, rest, flow, request;
  fuzz::Fuzz_Split(input, "@@FLO@@", packet, rest);
  fuzz::Fuzz_Split(rest, "@@FLO@@", flow, request);
  if (!fuzz::Fuzz_Stays_Inside(flow) || !fuzz::Fuzz_Stays_Inside(request)) return 0;
  fuzz::Fuzz_Start();
  MainAddress = {2, 240, 100, 0};
  fuzz::Fuzz_Clear();
  Platform_Make_Dir(fuzz::Fuzz_Dir() + "out");
  fuzz::Fuzz_Write("out/00690005.out", Bytes(packet));
  fuzz::Fuzz_Write("out/00690005.flo", Bytes(flow));
  fuzz::Fuzz_Write("out/00690005.req", Bytes(request));

  BinkArea area;
  {
    InternalConfigReader reader(fuzz::Fuzz_Dir() + "out OUTBOUND KILLEMPTYFLO");
    bool ok = area.BinkArea_Init(kStmtBINKAREA, nullptr);
    CurrentReader = reader.previous;
    if (!ok) return 0;
  }
  Scan(area, true);
  Scan(area, false);
  area.Done();
  MainAddress = {};
  DefaultArea = nullptr;
  return 0;
}

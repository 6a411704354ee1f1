// A packet from a stranger in a PKTAREA folder: every message is read, every
// second one killed, and the packet done with as a scan does it. Unless the
// packet went aside as damaged, a second scan must find exactly the
// messages the first one kept: nothing lost, nothing doubled.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/keyword_codes.h"
#include "config/internal_config_reader.h"
#include "core/message.h"
#include "fuzz/fuzz_support.h"
#include "outbound/packet_file.h"
#include "outbound/pkt_area.h"

using namespace zelnor;

namespace {

// The texts of the area's messages, in order; kills every second one when
// `kill` is set.
std::vector<std::string> Scan(PktArea& area, bool kill) {
  std::vector<std::string> texts;
  if (!area.Begin_Scan()) return texts;
  std::size_t n = 0;
  for (bool more = area.First_Message(0); more; more = area.Next_Message(0)) {
    Message m;
    std::string text;
    if (area.Read_Message(m, true)) {
      for (TextLine* l = m.first_line; l != nullptr; l = l->next) text += std::string(l->text.view()) + "|";
      text += std::string(m.from_name.view()) + "|" + std::string(m.subject.view());
    }
    area.Close_Message(m);
    if (kill && n % 2 == 0)
      area.Delete_Message(m);
    else
      texts.push_back(text);
    ++n;
  }
  area.End_Scan();
  return texts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::Fuzz_Start();
  MainAddress = {2, 280, 1, 0};
  Packet_Name_Counter_Set(0x100);
  fuzz::Fuzz_Clear();
  fuzz::Fuzz_Write("0000abcd.pkt", std::span<const uint8_t>(data, size));

  PktArea area;
  {
    InternalConfigReader reader(fuzz::Fuzz_Dir() + " PACKETS");
    bool ok = area.PktArea_Init(kStmtPKTAREA, nullptr);
    CurrentReader = reader.previous;
    if (!ok) return 0;
  }
  std::vector<std::string> kept = Scan(area, true);
  bool whole = fuzz::Fuzz_Read("0000abcd.pkt.bad").empty() && size >= kPacketHeaderSize;
  std::vector<std::string> again = Scan(area, false);
  if (whole && again != kept) __builtin_trap();
  area.Done();
  MainAddress = {};
  DefaultArea = nullptr;
  return 0;
}

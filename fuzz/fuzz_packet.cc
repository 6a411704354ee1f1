// A packet from a stranger: the header, then every packed message up to
// the end word or the damage, then the attribute word of each message.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fuzz/fuzz_support.h"
#include "outbound/packet_file.h"

using namespace zelnor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::Fuzz_Start();
  std::span<const uint8_t> packet(data, size);
  PacketHeader header;
  if (!Decode_Packet_Header(packet, 2, header)) return 0;
  std::size_t offset = kPacketHeaderSize;
  for (;;) {
    PackedMessage message;
    std::string fault;
    std::size_t before = offset;
    PacketStep step = Read_Packed_Message(packet, offset, message, fault);
    if (step != PacketStep::kMessage) break;
    // Every message moves the reading on, and never past the end.
    if (offset <= before || offset > size) __builtin_trap();
    AttributeSet attributes = Attributes_From_Packed_Word(message.attributes);
    (void)attributes;
  }
  return 0;
}

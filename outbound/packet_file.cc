#include "outbound/packet_file.h"

#include <cstring>

#include "base/address.h"
#include "base/date_time.h"
#include "base/file_access.h"
#include "base/file_ops.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "base/log.h"
#include "core/message.h"
#include "outbound/outbound_names.h"
#include "platform/file_io.h"

namespace zelnor {

namespace {

constexpr std::size_t kDateField = 20;
constexpr std::size_t kNameMax = 36;
constexpr std::size_t kSubjectMax = 72;
// A target below this size holds no message: the source replaces it whole.
constexpr int64_t kTargetWithMessages = 95;
constexpr uint32_t kMergeBlock = 2048;

std::string_view Text_Of(const HeapString* text) {
  return text != nullptr ? text->view() : std::string_view();
}

void Put_Name(ByteWriter& out, std::string_view text, std::size_t max) {
  out.Bytes({reinterpret_cast<const uint8_t*>(text.data()), text.size() < max ? text.size() : max});
  out.Byte(0);
}

// The bare file name of one word of an attach subject.
std::string_view Bare_Name(std::string_view word) {
  std::size_t cut = word.find_last_of("/\\:");
  return cut == std::string_view::npos ? word : word.substr(cut + 1);
}

std::string Attach_Subject(std::string_view subject) {
  std::string out;
  std::size_t pos = 0;
  while (pos < subject.size()) {
    while (pos < subject.size() && subject[pos] == ' ') ++pos;
    std::size_t end = subject.find(' ', pos);
    if (end == std::string_view::npos) end = subject.size();
    if (end > pos) {
      std::string_view name = Bare_Name(subject.substr(pos, end - pos));
      std::size_t added = name.size() + (out.empty() ? 0 : 1);
      if (!name.empty() && out.size() + added < kSubjectMax) {
        if (!out.empty()) out += ' ';
        out += name;
      }
    }
    pos = end;
  }
  return out;
}

// Up to `max` bytes up to a NUL; the NUL is consumed when found within max.
bool Read_Field(std::span<const uint8_t> packet, std::size_t& offset, std::size_t max, std::string& out) {
  std::size_t taken = 0;
  while (taken < max) {
    if (offset >= packet.size()) return false;
    uint8_t b = packet[offset++];
    if (b == 0) return true;
    out += static_cast<char>(b);
    ++taken;
  }
  return true;
}

}  // namespace

std::vector<uint8_t> Encode_Packet_Header(const PacketHeader& h) {
  ByteWriter out;
  out.Word(h.origin.node);
  out.Word(h.destination.node);
  out.Word(h.year);
  out.Word(h.month);
  out.Word(h.day);
  out.Word(h.hour);
  out.Word(h.minute);
  out.Word(h.second);
  out.Word(0);  // baud
  out.Word(2);  // packet type
  out.Word(h.origin.net);
  out.Word(h.destination.net);
  out.Byte(static_cast<uint8_t>(PacketProductCode));
  out.Byte(2);  // revision, major
  out.Fixed_Text(h.password.view().substr(0, 8), 8, false);
  out.Word(h.origin.zone);
  out.Word(h.destination.zone);
  out.Word(0);  // auxiliary net
  out.Byte(0);  // capability word, high byte first
  out.Byte(1);
  out.Byte(static_cast<uint8_t>(PacketProductCode >> 8));
  out.Byte(0);  // revision, minor
  out.Word(1);  // capability word
  out.Word(h.origin.zone);
  out.Word(h.destination.zone);
  out.Word(h.origin.point);
  out.Word(h.destination.point);
  out.Long(0);  // product data
  return out.bytes();
}

bool Decode_Packet_Header(std::span<const uint8_t> bytes, uint16_t default_zone, PacketHeader& h) {
  if (bytes.size() < kPacketHeaderSize) return false;
  ByteReader in(bytes.first(kPacketHeaderSize));
  h = PacketHeader{};
  h.origin.node = in.Word();
  h.destination.node = in.Word();
  h.year = in.Word();
  h.month = in.Word();
  h.day = in.Word();
  h.hour = in.Word();
  h.minute = in.Word();
  h.second = in.Word();
  in.Skip(2);  // baud
  h.packet_type = in.Word();
  h.origin.net = in.Word();
  h.destination.net = in.Word();
  in.Skip(2);  // product code low, revision major
  h.password = in.Fixed_Text(8);
  in.Skip(6);  // zones of the type 2 extension, auxiliary net
  uint16_t validation = static_cast<uint16_t>((in.Byte() << 8) | in.Byte());
  in.Skip(2);  // product code high, revision minor
  uint16_t capability = in.Word();
  h.type_2_plus = capability == 1 && validation == 1;
  if (h.type_2_plus) {
    h.origin.zone = in.Word();
    h.destination.zone = in.Word();
    h.origin.point = in.Word();
    h.destination.point = in.Word();
  } else {
    h.origin.zone = h.destination.zone = default_zone;
  }
  return in.ok();
}

PacketStep Read_Packed_Message(std::span<const uint8_t> packet, std::size_t& offset, PackedMessage& m,
                               std::string& fault, bool gone_allowed) {
  m = PackedMessage{};
  std::size_t left = offset <= packet.size() ? packet.size() - offset : 0;
  // A packet lacking only its end word (or half of it) is read whole.
  if (left == 0 || (left == 1 && packet[offset] == 0)) return PacketStep::kEnd;
  uint16_t type = left >= 2 ? Get_Word(&packet[offset]) : packet[offset];
  if (type == 0) return PacketStep::kEnd;
  const bool gone = gone_allowed && left >= 2 && type == kGoneMessageWord;
  if ((type != 2 && !gone) || left < 2) {
    fault = "no message start";
    return PacketStep::kDamaged;
  }
  if (left < kPackedMessageFixedSize) {
    fault = "message cut short";
    return PacketStep::kDamaged;
  }
  ByteReader in(packet.subspan(offset + 2, kPackedMessageFixedSize - 2));
  m.origin.node = in.Word();
  m.destination.node = in.Word();
  m.origin.net = in.Word();
  m.destination.net = in.Word();
  m.attributes = in.Word();
  m.cost = in.Word();
  std::span<const uint8_t> date = in.Bytes(kDateField);
  std::size_t at = offset + kPackedMessageFixedSize;
  std::size_t nul = 0;
  while (nul < kDateField && date[nul] != 0) ++nul;
  m.date.assign(reinterpret_cast<const char*>(date.data()), nul);
  bool to_done = false;
  if (nul < kDateField - 1) {
    // A short date written without padding: the to-name starts inside the
    // date field.
    std::size_t i = nul + 1;
    while (i < kDateField && date[i] != 0) m.to_name += static_cast<char>(date[i++]);
    to_done = !m.to_name.empty() && i < kDateField;
  }
  bool whole = (to_done || Read_Field(packet, at, kNameMax - m.to_name.size(), m.to_name)) &&
               Read_Field(packet, at, kNameMax, m.from_name) &&
               Read_Field(packet, at, kSubjectMax, m.subject);
  if (whole) {
    std::size_t end = at;
    while (end < packet.size() && packet[end] != 0) ++end;
    whole = end < packet.size();
    if (whole) {
      m.text.assign(reinterpret_cast<const char*>(&packet[at]), end - at);
      at = end + 1;
    }
  }
  if (!whole) {
    fault = "message runs into the end of the file";
    return PacketStep::kDamaged;
  }
  offset = at;
  return gone ? PacketStep::kGone : PacketStep::kMessage;
}

uint16_t Packed_Attribute_Word(const AttributeSet& attributes) {
  uint16_t word = 0;
  for (uint16_t code = kAttrPRIVATE; code <= kAttrUPDATE; ++code)
    if (attributes.has(code)) word = static_cast<uint16_t>(word | (1u << (code - 1)));
  return word;
}

AttributeSet Attributes_From_Packed_Word(uint16_t word) {
  AttributeSet set;
  for (uint16_t code = kAttrPRIVATE; code <= kAttrUPDATE; ++code)
    if ((word >> (code - 1)) & 1) set.add(code);
  set.remove(kAttrLOCAL);
  return set;
}

void Encode_Packed_Message_Head(const Message& message, ByteWriter& out) {
  out.Word(2);
  out.Word(message.FromAddress.node);
  out.Word(message.ToAddress.node);
  out.Word(message.FromAddress.net);
  out.Word(message.ToAddress.net);
  out.Word(Packed_Attribute_Word(message.Attributes));
  out.Word(0);  // cost
  uint8_t date[kDateField] = {};
  std::string_view text = Text_Of(Message_Get_Date(message));
  std::memcpy(date, text.data(), text.size() < kDateField ? text.size() : kDateField);
  for (std::size_t i = 0; i + 1 < kDateField; ++i)
    if (date[i] == 0) date[i] = ' ';
  out.Bytes(date);
  Put_Name(out, Text_Of(Message_Get_To_Name(message)), kNameMax - 1);
  Put_Name(out, Text_Of(Message_Get_From_Name(message)), kNameMax - 1);
  std::string_view subject = Text_Of(Message_Get_Subject(message));
  if (message.Attributes.has(kAttrFILE)) {
    std::string names = Attach_Subject(subject);
    Put_Name(out, names, kSubjectMax - 1);
  } else {
    Put_Name(out, subject, kSubjectMax - 1);
  }
}

void Packet_Name_Counter_Set(uint32_t value) { PacketCounter = value; }

PString Next_Packet_Name(std::string_view extension) {
  // The start-up seeds the counter; a program part run without it seeds it
  // here.
  if (PacketCounter == 0) {
    DateTimeRec now;
    DateTime_Now(now);
    PacketCounter = DateTime_Pack(now);
  }
  PString name = Hex_Digits(PacketCounter++, 8);
  name += ".";
  for (char c : extension) name += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return name;
}

namespace {

// What Merge_Pkts needs to put a target back as it was.
struct TargetState {
  bool existed = false;
  int64_t size = 0;
  std::vector<uint8_t> head;  // the whole target when it holds no message
};

void Restore_Target(FileRec& target, std::string_view name, const TargetState& before) {
  if (!before.existed) {
    File_Close(target, name);
    File_Delete_Wait(name);
    return;
  }
  if (!target.Is_Open()) return;
  File_Seek(target, 0);
  if (!before.head.empty())
    Block_Write(target, before.head.data(), static_cast<uint32_t>(before.head.size()));
  File_Seek(target, before.size);
  File_Truncate(target);
  File_Close(target, name);
}

void Report_Merge(uint16_t code) { Report_Error(code, " In merge pkt's "); }

}  // namespace

bool Merge_Pkts(std::string_view source, std::string_view target, const NetAddress& address) {
  TargetState before;
  before.existed = File_Exists(target, 0x27, 0);
  FileRec in;
  if (!File_Open_Wait(in, source, OpenReadDenyNone | kOpenPlainOnly)) return false;
  FileRec out;
  bool opened = before.existed ? File_Open_Wait(out, target, OpenReadWriteDenyAll)
                               : File_Create_Wait(out, target, OpenReadWriteDenyAll);
  if (!opened) {
    File_Close(in, source);
    return false;
  }
  before.size = File_Size(out);
  bool failed = false;
  bool with_messages = before.size >= kTargetWithMessages;
  if (with_messages) {
    File_Seek(in, static_cast<int64_t>(kPacketHeaderSize));
    // The target's last message keeps its NUL; its end word is overwritten.
    File_Seek(out, before.size - 3);
    uint8_t nul = 0;
    Block_Write(out, &nul, 1);
    if (IO_Result() != 0) Report_Merge(IO_Result());
    File_Seek(out, before.size - 2);
  } else if (before.size > 0) {
    before.head.resize(static_cast<std::size_t>(before.size));
    uint32_t done = 0;
    Block_Read(out, before.head.data(), static_cast<uint32_t>(before.size), done);
    if (IO_Result() != 0 || done != before.size) failed = true;
    File_Seek(out, 0);
  }
  std::vector<uint8_t> block(kMergeBlock);
  while (!failed) {
    uint32_t done = 0;
    Block_Read(in, block.data(), kMergeBlock, done);
    if (IO_Result() != 0) {
      Report_Merge(IO_Result());
      failed = true;
      break;
    }
    if (done > 0) {
      Block_Write(out, block.data(), done);
      if (IO_Result() != 0) {
        Report_Merge(IO_Result());
        failed = true;
        break;
      }
    }
    if (done < kMergeBlock) break;
  }
  if (!failed && !with_messages) {
    // A copy shorter than the old target must not leave its tail behind.
    File_Truncate(out);
    failed = IO_Result() != 0;
  }
  bool source_closed = File_Close(in, source);
  if (failed || !source_closed) {
    Restore_Target(out, target, before);
    return false;
  }
  if (!File_Close(out, target)) {
    FileRec again;
    if (File_Open_Wait(again, target, OpenReadWriteDenyAll)) Restore_Target(again, target, before);
    return false;
  }
  if (!File_Delete_Wait(source)) {
    FileRec again;
    if (!before.existed || File_Open_Wait(again, target, OpenReadWriteDenyAll))
      Restore_Target(again, target, before);
    return false;
  }
  PString line = " ";
  line += Address_To_Str(address);
  line += " ";
  line += source;
  line += " added to ";
  line += target;
  Log_Line(line.view(), 'P');
  return true;
}

bool Read_Pkt_Header(std::string_view directory, std::string_view name, NetAddress& destination) {
  PString path = directory;
  path += name;
  FileRec f;
  if (!File_Open_Wait(f, path.view(), OpenReadDenyNone | kOpenPlainOnly)) return false;
  uint8_t bytes[kPacketHeaderSize];
  uint32_t done = 0;
  Block_Read(f, bytes, kPacketHeaderSize, done);
  File_Close(f, path.view());
  if (done < kPacketHeaderSize) return false;
  if (Get_Word(bytes + 18) != 2) {
    PString line = path;
    line += " no type 2 packet";
    Log_Line(line.view(), 'P');
    return false;
  }
  destination.zone = Get_Word(bytes + 48);
  destination.net = Get_Word(bytes + 22);
  destination.node = Get_Word(bytes + 2);
  destination.point = Get_Word(bytes + 52);
  return true;
}

}  // namespace zelnor

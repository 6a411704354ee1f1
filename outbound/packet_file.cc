#include "outbound/packet_file.h"

#include <cstring>
#include <functional>

#include "base/address.h"
#include "base/date_time.h"
#include "base/file_access.h"
#include "base/file_ops.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "base/log.h"
#include "base/numbers.h"
#include "core/message.h"
#include "outbound/outbound_names.h"
#include "platform/file_io.h"
#include "platform/path_ops.h"
#include "platform/result_codes.h"
#include "platform/write_open.h"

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
  // The fields are emptied, not replaced: a toss reads every message of a
  // packet into one PackedMessage, and its strings keep their room.
  m.origin = NetAddress{};
  m.destination = NetAddress{};
  m.attributes = 0;
  m.cost = 0;
  m.date.clear();
  m.to_name.clear();
  m.from_name.clear();
  m.subject.clear();
  m.text.clear();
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
    std::size_t end = packet.size();
    if (at < packet.size())
      if (const void* nul = std::memchr(&packet[at], 0, packet.size() - at))
        end = static_cast<std::size_t>(static_cast<const uint8_t*>(nul) - packet.data());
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
  out.Word(message.from_address.node);
  out.Word(message.to_address.node);
  out.Word(message.from_address.net);
  out.Word(message.to_address.net);
  out.Word(Packed_Attribute_Word(message.attributes));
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
  if (message.attributes.has(kAttrFILE)) {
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

// Beside the target, the name a new target is written under until it is
// whole. A run killed before the rename leaves it; the next merge into the
// same target (its source is still there) takes it over.
constexpr std::string_view kMergeTempSuffix = ".zlnrtmp";

// A merge's error names the packet it was reading or writing.
void Report_Merge(uint16_t code, std::string_view file) {
  Report_Error(code, " In merge pkt's " + std::string(file));
}

// Reads the whole open file from its first byte, in blocks: 0, or the code
// of the failing step.
uint16_t Read_Whole(FileRec& f, std::vector<uint8_t>& bytes) {
  bytes.clear();
  int64_t size = 0;
  if (uint16_t code = File_Size(f, size); code != 0) return code;
  if (uint16_t code = File_Seek(f, 0); code != 0) return code;
  bytes.resize(static_cast<std::size_t>(size));
  std::size_t got = 0;
  while (got < bytes.size()) {
    const std::size_t left = bytes.size() - got;
    uint32_t done = 0;
    const uint32_t want = left < kMergeBlock ? static_cast<uint32_t>(left) : kMergeBlock;
    if (uint16_t code = Block_Read(f, bytes.data() + got, want, done); code != 0) return code;
    if (done == 0) break;
    got += done;
  }
  bytes.resize(got);
  return 0;
}

// Where a packet's messages end: the offset of its end word, or of the
// file's end when it lacks the end word (or has half of it). A packet that
// does not read whole names the offset and the fault.
struct PacketExtent {
  bool whole = false;
  std::size_t end = 0;
  std::string fault;
};

PacketExtent Packet_Extent(std::span<const uint8_t> bytes) {
  PacketExtent extent;
  if (bytes.size() < kPacketHeaderSize) {
    extent.fault = "shorter than its header";
    return extent;
  }
  std::size_t offset = kPacketHeaderSize;
  PackedMessage message;
  PacketStep step;
  while ((step = Read_Packed_Message(bytes, offset, message, extent.fault)) == PacketStep::kMessage) {
  }
  extent.whole = step == PacketStep::kEnd;
  extent.end = offset;
  return extent;
}

// Opens the existing target for the append (read-write, deny all), waiting
// while another open holds it. A missing target gives 2 or 3 unreported
// and is never made here: a new target only ever appears whole.
uint16_t Open_Existing_Target(FileRec& f, std::string_view name) {
  int fd = -1;
  auto attempt = [&]() -> uint16_t {
    // A link in the target's place is refused, never written through.
    uint16_t opened = Platform_Open_For_Write(name, OpenReadWriteDenyAll, OpenAction::kOpenExisting, fd);
    if (opened == os2::kNotPlainFile) opened = os2::kAccessDenied;
    return Result_Code(opened);
  };
  bool gave_up = false;
  const uint16_t code = Lock_Wait_Loop(attempt, false, name, gave_up);
  if (code == 0) {
    f.handle = fd;
    f.name = name;
  } else if (gave_up) {
    PString detail = Int_To_Str(code);
    detail += "  Opening ";
    detail += name;
    Show_Error(code, detail.view());
  } else if (code != 2 && code != 3) {
    Report_Error(code, name);
  }
  return code;
}

enum class Placed { kDone, kTaken, kFailed };

// Puts `content` in the target's place in one step: written whole under the
// temporary name beside it, then renamed. With `replace` the new file takes
// the place of the existing target (and its owner and mode); without, a
// target that appeared meanwhile is never replaced: kTaken.
Placed Place_Whole_Target(std::string_view target, std::span<const uint8_t> content, bool replace) {
  // Never cut to the length of a short string: a cut name might be another
  // file's.
  const std::string temp = std::string(target) + std::string(kMergeTempSuffix);
  FileRec f;
  if (!File_Create_Wait(f, temp, OpenWriteDenyAll | kOpenPlainOnly)) return Placed::kFailed;
  uint16_t code = content.empty() ? 0 : Block_Write(f, content.data(), static_cast<uint32_t>(content.size()));
  if (code != 0) {
    Report_Merge(code, temp);
    File_Close(f, temp);
    File_Delete_Wait(temp);
    return Placed::kFailed;
  }
  if (!File_Close(f, temp)) {
    File_Delete_Wait(temp);
    return Placed::kFailed;
  }
  ReplaceStage stage = ReplaceStage::kHold;
  code = replace ? Platform_Replace_File(temp, target, false, 0, stage) : Platform_Rename(temp, target);
  if (code == 0) return Placed::kDone;
  File_Delete_Wait(temp);
  if (!replace && code == 5) return Placed::kTaken;
  if (code == os2::kNotPlainFile) code = os2::kAccessDenied;  // a link in the target's place
  PString detail = " In merge pkt's ";
  detail += temp;
  detail += " -> ";
  detail += target;
  Report_Error(code, detail.view());
  return Placed::kFailed;
}

// Puts the bytes of the target from `end` on back as they were (the merge
// only ever changes bytes from the old end of its messages on).
void Restore_Tail(FileRec& f, const std::vector<uint8_t>& before, std::size_t end) {
  if (before.size() > end)
    Block_Write_At(f, static_cast<int64_t>(end), before.data() + end,
                   static_cast<uint32_t>(before.size() - end));
  File_Truncate_At(f, static_cast<int64_t>(before.size()));
}

// Appends `messages` (packed messages and an end word) to the target packet
// `before`, whose messages end at `end`, in the open file.
//
// A reader (a mailer sending the file, a tosser taking it apart) must never
// find a torn message in it, whenever this run is killed; and the next
// merge must find the packet's true end. So the packet keeps its old end
// word until the very last step: the messages go behind it, all but their
// first byte, and only then the first byte of the end word becomes the 02
// of the first new message (its 00 is already the second byte of the end
// word). That last write is of one byte and cannot be torn. A run killed
// before it leaves the old packet with bytes behind its end word, which
// readers never look at; the next merge reads the target up to its end
// word and writes over them. (One write of the whole appended part would
// not do: a kill may cut a write of more than a page.)
bool Append_Messages(FileRec& f, std::string_view target, const std::vector<uint8_t>& before, std::size_t end,
                     std::span<const uint8_t> messages) {
  static const uint8_t kEndWord[2] = {0, 0};
  uint16_t code = 0;
  auto write_at = [&](std::size_t at, const uint8_t* bytes, std::size_t count) {
    if (code == 0) code = Block_Write_At(f, static_cast<int64_t>(at), bytes, static_cast<uint32_t>(count));
  };
  // A target lacking its end word (or half of it) gets it first.
  if (before.size() < end + 2) write_at(end, kEndWord, 2);
  // What a killed merge left behind the end word goes.
  if (code == 0 && before.size() > end + 2) code = File_Truncate_At(f, static_cast<int64_t>(end + 2));
  write_at(end + 2, messages.data() + 2, messages.size() - 2);
  // The one byte that makes the new messages part of the packet.
  write_at(end, messages.data(), 1);
  if (code == 0) return true;
  Report_Merge(code, target);
  Restore_Tail(f, before, end);
  return false;
}

void Log_Damaged(std::string_view path, std::size_t offset, std::string_view fault, PString& line) {
  line = "Damaged Pkt ";
  line += path;
  line += " at offset ";
  line += Int_To_Str(static_cast<int32_t>(offset));
  line += ": ";
  line += fault;
}

}  // namespace

bool Set_Damaged_Packet_Aside(std::string_view path, std::size_t offset, std::string_view fault) {
  PString line;
  Log_Damaged(path, offset, fault, line);
  const std::string aside = std::string(path) + ".bad";
  const bool moved = Platform_Rename(path, aside) == 0;
  if (moved) {
    line += ", set aside as ";
    line += aside;
  } else {
    line += ", left in place";
  }
  Log_Line(line.view(), '!');
  return moved;
}

bool Merge_Pkts(std::string_view source, std::string_view target, const NetAddress& address) {
  // Packets are small: the source is read whole and checked before anything
  // is written.
  std::vector<uint8_t> packet;
  {
    FileRec in;
    if (!File_Open_Wait(in, source, OpenReadDenyNone | kOpenPlainOnly)) return false;
    const uint16_t code = Read_Whole(in, packet);
    const bool closed = File_Close(in, source);
    if (code != 0) {
      Report_Merge(code, source);
      return false;
    }
    if (!closed) return false;
  }
  if (packet.size() < kPacketHeaderSize) {
    // It may still be being written: left for a later run.
    PString line = "Pkt shorter than its header left : ";
    line += source;
    Log_Line(line.view(), '!');
    return false;
  }
  // A damaged source is never merged: a target that took its torn message
  // would give the next merge's messages to it. It is set aside with its
  // mail, and the caller keeps its state.
  const PacketExtent extent = Packet_Extent(packet);
  if (!extent.whole) {
    Set_Damaged_Packet_Aside(source, extent.end, extent.fault);
    return false;
  }
  // The source up to its messages' end and one end word: whatever lay
  // behind its end word would hide every later merge's messages.
  packet.resize(extent.end);
  packet.push_back(0);
  packet.push_back(0);
  const std::span<const uint8_t> messages = std::span<const uint8_t>(packet).subspan(kPacketHeaderSize);

  // How the target is put back when the source cannot go.
  std::function<void()> undo;
  bool placed = false;
  for (int attempt = 0; attempt < 2 && !placed; ++attempt) {
    FileRec out;
    const uint16_t code = Open_Existing_Target(out, target);
    if (code == 2 || code == 3) {
      // A new target appears under its name only whole; one made meanwhile
      // is appended to instead.
      const Placed made = Place_Whole_Target(target, packet, false);
      if (made == Placed::kFailed) return false;
      if (made == Placed::kTaken) continue;
      undo = [target] { File_Delete_Wait(target); };
      placed = true;
      break;
    }
    if (code != 0) return false;
    std::vector<uint8_t> before;
    if (uint16_t read = Read_Whole(out, before); read != 0) {
      Report_Merge(read, target);
      File_Close(out, target);
      return false;
    }
    if (before.size() < static_cast<std::size_t>(kTargetWithMessages)) {
      // No message in it: the source takes its place whole.
      File_Close(out, target);
      if (Place_Whole_Target(target, packet, true) != Placed::kDone) return false;
      undo = [target, before] { Place_Whole_Target(target, before, true); };
      placed = true;
      break;
    }
    const PacketExtent old = Packet_Extent(before);
    if (!old.whole) {
      // Messages appended behind damage would be lost to every reader.
      PString line;
      Log_Damaged(target, old.end, old.fault, line);
      line += ", ";
      line += source;
      line += " not added";
      Log_Line(line.view(), '!');
      File_Close(out, target);
      return false;
    }
    if (messages.size() > 2 && !Append_Messages(out, target, before, old.end, messages)) {
      File_Close(out, target);
      return false;
    }
    const std::size_t end = old.end;
    auto restore = [target, before, end] {
      FileRec again;
      if (Open_Existing_Target(again, target) != 0) return;
      Restore_Tail(again, before, end);
      File_Close(again, target);
    };
    if (!File_Close(out, target)) {
      if (messages.size() > 2) restore();
      return false;
    }
    if (messages.size() > 2) undo = restore;
    placed = true;
  }
  if (!placed) {
    Report_Merge(5, target);
    return false;
  }
  if (!File_Delete_Wait(source)) {
    // Never in two places: the target is put back as it was.
    if (undo) undo();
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

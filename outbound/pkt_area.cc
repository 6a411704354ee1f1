#include "outbound/pkt_area.h"

#include <span>

#include "base/address.h"
#include "base/file_info.h"
#include "base/file_ops.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "base/keywords.h"
#include "base/log.h"
#include "base/numbers.h"
#include "base/strings.h"
#include "core/config_reader.h"
#include "outbound/bundle_contents.h"
#include "outbound/node_lock.h"
#include "platform/dir_search.h"
#include "platform/path_ops.h"

namespace zelnor {

namespace {

constexpr uint16_t kErrorPathMissing = 341;
constexpr uint16_t kErrorDataNotDefined = 346;
constexpr uint16_t kErrorUnexpectedData = 353;
constexpr uint16_t kPasswordKinds[] = {kStmtPASSWORDADDRESS, kStmtVERSION7, 0};
constexpr uint16_t kSemaphoreKinds[] = {kStmtFDSEMAPHOR, kStmtBINKSEMAPHOR, 0};
constexpr std::string_view kHeldSuffix = ".held";

bool Ends_With_Nocase(std::string_view name, std::string_view tail) {
  if (name.size() < tail.size()) return false;
  for (std::size_t i = 0; i < tail.size(); ++i)
    if (Char_Upper(name[name.size() - tail.size() + i]) != Char_Upper(tail[i])) return false;
  return true;
}

// A packet that a run left under its .held name: "<name>.pkt.held".
bool Is_Held_Name(std::string_view name) {
  return Ends_With_Nocase(name, kHeldSuffix) &&
         Ends_With_Nocase(name.substr(0, name.size() - kHeldSuffix.size()), ".pkt");
}

// Whether anything but NUL bytes follows the packet's end word at `end`.
bool Tail_After_End(std::span<const uint8_t> bytes, std::size_t end) {
  for (std::size_t i = end + 2; i < bytes.size(); ++i)
    if (bytes[i] != 0) return true;
  return false;
}

// A packet of which nothing is left: its header, then at most NUL bytes
// (its end word among them).
bool No_Message_Left(std::span<const uint8_t> bytes) {
  return bytes.size() <= kEmptyPacketSize ||
         (bytes.size() >= kPacketHeaderSize && !Tail_After_End(bytes, kPacketHeaderSize - 2));
}

}  // namespace

bool PktArea::PktArea_Init(uint16_t statement_code, Statement* scope) {
  packet_names.clear();
  PString dir;
  const NameWord got = CurrentReader == nullptr ? NameWord::kNone : Read_Name_Word(dir, 254, true);
  if (got != NameWord::kRead) {
    if (got == NameWord::kNone) Report_Error(kErrorPathMissing, Keyword_Name(statement_code, kKindStatement));
    return false;
  }
  Add_Backslash(dir);
  directory = dir;
  if (!DebugRun && !Check_Path(directory.view())) return false;
  if (!PacketArea_Init(statement_code, scope)) return false;
  PString word;
  bool password_allowed = true;
  while (CurrentReader->GetWord(word, 255)) {
    Statement* found = nullptr;
    if (semaphore_data != nullptr) {
      Report_Error(kErrorUnexpectedData, word.view());
      return false;
    }
    if (password_allowed && Find(found, word.view(), kPasswordKinds) &&
        dynamic_cast<DataDefinition*>(found) != nullptr) {
      password_data = dynamic_cast<DataDefinition*>(found);
      password_allowed = false;
      continue;
    }
    if (Find(found, word.view(), kSemaphoreKinds) && dynamic_cast<DataDefinition*>(found) != nullptr) {
      semaphore_data = dynamic_cast<DataDefinition*>(found);
      password_allowed = false;
      continue;
    }
    Report_Error(kErrorDataNotDefined, word.view());
    return false;
  }
  CurrentReader->NextStatement();
  return true;
}

void PktArea::Done() {
  if (packet.Is_Open()) End_Packet(false, 0, std::string());
  packet_names.clear();
  PacketArea::Done();
}

void PktArea::End_Scan() {
  // A scan that stopped early still finishes the packet it holds.
  if (packet.Is_Open()) End_Packet(false, 0, std::string());
  PacketArea::End_Scan();
}

bool PktArea::First_Message(uint32_t since) {
  if (packet.Is_Open()) End_Packet(false, 0, std::string());
  Free_Pkt_List();
  packet_names.clear();
  current_number = 0;
  PString mask = directory;
  mask += "*.PKT";
  DirSearch search;
  if (search.First(mask.view(), 0) == 0) {
    for (const FoundEntry& e : search.Entries())
      if (static_cast<int32_t>(e.time) > static_cast<int32_t>(since))
        packet_names.push_front(PString(e.name));
  }
  // Packets a run left half read come first, whatever their time: the
  // messages they still hold were never handed on.
  PString held_mask = directory;
  held_mask += "*.HELD";
  DirSearch held;
  if (held.First(held_mask.view(), 0) == 0) {
    for (const FoundEntry& e : held.Entries())
      if (Is_Held_Name(e.name)) packet_names.push_front(PString(e.name));
  }
  return Next_Message(since);
}

bool PktArea::Open_Next_Packet() {
  while (!packet_names.empty()) {
    const PString name = packet_names.front();
    PString path = directory;
    path += name;
    read = ReadPacket{};
    // The pending log heading belongs to the first message, not the opening.
    PString held = PendingLogHeader;
    PendingLogHeader.clear();
    packet_held = Is_Held_Name(name.view());
    // Marks are read only in a packet a run left under the .held name: in
    // one that came under its own name they are damage.
    gone_allowed = packet_held;
    original_path = packet_held ? PString(path.view().substr(0, path.size() - kHeldSuffix.size())) : path;
    // Only a packet this opening renamed, with no marks in it yet, may
    // take its name back when it is not read after all.
    bool renamed_now = false;
    // A file shorter than a header may still be being written: it keeps
    // its name.
    DirSearch found;
    const bool too_short = found.First(path.view(), 0) == 0 && found.Entry().size < static_cast<int64_t>(kPacketHeaderSize);
    if (!packet_held && !too_short) {
      // Read under the .held name, so that no other program takes the
      // packet while messages in it are marked gone. When that name cannot
      // be had, the packet is read as it is and cut at its end only.
      PString held_path = path;
      held_path += kHeldSuffix;
      if (Platform_Rename(path.view(), held_path.view()) == 0) {
        path = held_path;
        packet_held = true;
        renamed_now = true;
      }
    }
    auto give_name_back = [&] {
      if (renamed_now) Platform_Rename(path.view(), original_path.view());
    };
    bool open = packet.Open(path.view(), false);
    if (!open) give_name_back();
    PacketHeader header;
    if (open && !Decode_Packet_Header(packet.bytes(), MainAddress.zone, header)) {
      // It may still be being written: left for a later run.
      PString line = "Pkt shorter than its header left : ";
      line += original_path;
      Log_Line(line.view(), '!');
      packet.Close();
      give_name_back();
      open = false;
    }
    if (open) {
      PString line = header.type_2_plus ? "Opening 2+ Pkt " : "Opening Type 2 Pkt ";
      line += name;
      line += " from ";
      line += Address_To_Str(header.origin);
      line += " to ";
      line += Address_To_Str(header.destination);
      Log_Line(line.view(), '@');
      if (header.packet_type != 2) {
        Set_Aside(18, "packet type " + std::to_string(header.packet_type));
        open = false;
      }
    }
    if (open) {
      NetAddress destination = header.destination;
      if (destination.net == PointNet) {
        destination.point = destination.node;
        destination.zone = MainAddress.zone;
        destination.net = MainAddress.net;
        destination.node = MainAddress.node;
      }
      if (Semaphores_Acquire(destination, semaphore_data)) {
        locked = true;
        packet_address = destination;
        origin_address = header.origin;
        next_position = kPacketHeaderSize;
      } else {
        packet.Close();
        give_name_back();
        open = false;
      }
    }
    PendingLogHeader = held;
    if (open) return true;
    packet_names.pop_front();
  }
  return false;
}

bool PktArea::Next_Message(uint32_t since) {
  for (;;) {
    if (packet_names.empty()) return false;
    if (!packet.Is_Open()) {
      if (!Open_Next_Packet()) return false;
    }
    std::string fault;
    std::size_t at = next_position;
    PacketStep step = Read_Packed_Message(packet.bytes(), next_position, read.message, fault, gone_allowed);
    if (step == PacketStep::kGone) {
      // Handed on by a run that did not reach the packet's end.
      packet.Cut(at, next_position);
      continue;
    }
    if (step == PacketStep::kMessage) {
      ++current_number;
      read.message_start = at;
      read.message_end = next_position;
      return true;
    }
    if (step == PacketStep::kEnd && Tail_After_End(packet.bytes(), at)) {
      // What follows the end word was never read as this packet's: set
      // aside with the packet, as a damaged tail is, not read again and
      // again on every run.
      End_Packet(true, at + 2, "data after the end of the packet");
    } else {
      End_Packet(step == PacketStep::kDamaged, at, fault);
    }
    packet_names.pop_front();
  }
}

bool PktArea::Mark_Cut() {
  // Gone from the file at once: a run that dies now does not hand the
  // message on again. A mark that cannot be written (a full disk) leaves
  // the message in its packet, to be offered again; the cut is recorded
  // only once the mark stands, so what was stored in its place and taken
  // back is not lost with it.
  if (packet_held && !packet.Write_Byte(read.message_start + kGoneMarkOffset, kGoneMarkByte)) return false;
  packet.Cut(read.message_start, read.message_end);
  return true;
}

bool PktArea::Delete_Message(Message&) { return Mark_Cut(); }

bool PktArea::Close_Message(Message& message) {
  // The packet's destination became RouteTo before the kludges were read;
  // the TOPT point is known only now.
  NetAddress& route = message.route_to;
  const NetAddress& to = message.to_address;
  const auto same_node = [](const NetAddress& a, const NetAddress& b) {
    return a.zone == b.zone && a.net == b.net && a.node == b.node;
  };
  if (route.point == 0 && to.point != 0 && same_node(route, to) && same_node(Own_Address(route), route))
    route.point = to.point;
  return true;
}

bool PktArea::End_Write_Update(Message& message) {
  // The old copy leaves its packet only once the new one is stored.
  if (!End_Write_New(message)) return false;
  return Mark_Cut();
}

void PktArea::Set_Aside(std::size_t offset, std::string_view fault) {
  // The file is closed here, under whichever name it has.
  PString current = packet.path();
  packet.Close();
  PString target = original_path;
  target += ".bad";
  PString line = "Damaged Pkt ";
  line += original_path;
  line += " at offset ";
  line += Int_To_Str(static_cast<int32_t>(offset));
  line += ": ";
  line += fault;
  uint16_t code = Platform_Rename(current.view(), target.view());
  if (code == 0) {
    line += ", set aside as ";
    line += target;
  } else {
    line += ", left in place";
    if (packet_held && current.view() != original_path.view())
      Platform_Rename(current.view(), original_path.view());
  }
  Log_Line(line.view(), '!');
}

void PktArea::Log_Deleted() {
  PString line = "Deleted empty Pkt ";
  line += original_path.view().substr(directory.size());
  line += " from ";
  line += Address_To_Str(origin_address);
  line += " to ";
  line += Address_To_Str(packet_address);
  Log_Line(line.view(), '@');
}

bool PktArea::Write_Compacted(const std::vector<uint8_t>& kept) {
  // A new file in the packet's place in one step: a run that dies halfway
  // leaves the old .held file or the new one, never a mix of both.
  FileRec temp;
  PString temp_name;
  if (!Temp_File_Create(temp, directory.view(), temp_name, OpenWriteDenyAll)) return false;
  PString temp_path = directory;
  temp_path += temp_name;
  uint16_t code = kept.empty() ? 0 : Block_Write(temp, kept.data(), static_cast<uint32_t>(kept.size()));
  if (code != 0) {
    PString detail = "Error Truncating Pkt ";
    detail += packet.path();
    Report_Error(code, detail.view());
    File_Close(temp, temp_path.view());
    File_Delete_Wait(temp_path.view());
    return false;
  }
  if (!File_Close(temp, temp_path.view())) {
    File_Delete_Wait(temp_path.view());
    return false;
  }
  ReplaceStage stage = ReplaceStage::kHold;
  code = Platform_Replace_File(temp_path.view(), packet.path().view(), false, 0, stage);
  if (code != 0) {
    PString detail = "Error Truncating Pkt ";
    detail += packet.path();
    Report_Error(code, detail.view());
    File_Delete_Wait(temp_path.view());
    return false;
  }
  return true;
}

void PktArea::End_Held_Packet(bool damaged, std::size_t fault_offset, const std::string& fault) {
  const bool cut = packet.Has_Cuts();
  std::vector<uint8_t> kept = cut ? packet.Kept() : std::vector<uint8_t>();
  const bool nothing_left =
      No_Message_Left(cut ? std::span<const uint8_t>(kept) : std::span<const uint8_t>(packet.bytes()));
  const PString held_path = packet.path();
  packet.Close();
  // Only a whole packet of which nothing is left goes: the header and at
  // most its end word (and NUL bytes after it).
  if (!damaged && nothing_left) {
    if (File_Delete_Wait(held_path.view())) Log_Deleted();
    return;
  }
  // Left under the .held name when the packet cannot be written without
  // its gone messages: the next run finishes it.
  if (cut && !Write_Compacted(kept)) return;
  if (damaged) {
    Set_Aside(fault_offset, fault);
    return;
  }
  uint16_t code = Platform_Rename(held_path.view(), original_path.view());
  if (code != 0) {
    PString line = "Pkt left as ";
    line += held_path;
    line += ": its name is taken";
    Log_Line(line.view(), '!');
  }
}

void PktArea::End_Packet(bool damaged, std::size_t fault_offset, const std::string& fault) {
  if (packet_held) {
    End_Held_Packet(damaged, fault_offset, fault);
    if (locked) Semaphores_Release(packet_address, semaphore_data);
    locked = false;
    packet_held = false;
    next_position = 0;
    read = ReadPacket{};
    return;
  }
  bool cut = packet.Apply_Cuts();
  // Only a whole packet of which nothing is left goes: the header and at
  // most its end word (and NUL bytes after it).
  bool empty = cut && !damaged && No_Message_Left(packet.bytes());
  if (damaged) {
    Set_Aside(fault_offset, fault);
  } else {
    packet.Close();
    if (empty && File_Delete_Wait(packet.path().view())) Log_Deleted();
  }
  if (locked) Semaphores_Release(packet_address, semaphore_data);
  locked = false;
  next_position = 0;
  read = ReadPacket{};
}

bool PktArea::Name_Taken(std::string_view name) {
  if (!bundles_read) {
    bundles_read = true;
    DirSearch search;
    if (search.First(std::string(directory.view()) + "*", 0) == 0)
      for (const FoundEntry& e : search.Entries())
        if ((e.attributes & attr::kDirectory) == 0 && e.size > 0 && Is_Bundle_Name(e.name))
          Zip_Entry_Names(std::string(directory.view()) + e.name, bundled_names);
  }
  if (bundled_names.empty()) return false;
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return bundled_names.count(lower) != 0;
}

}  // namespace zelnor

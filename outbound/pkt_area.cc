#include "outbound/pkt_area.h"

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

}  // namespace

bool PktArea::PktArea_Init(uint16_t statement_code, Statement* scope) {
  PacketNames.clear();
  PString dir;
  if (CurrentReader == nullptr || !CurrentReader->GetWord(dir, 254)) {
    Report_Error(kErrorPathMissing, Keyword_Name(statement_code, kKindStatement));
    return false;
  }
  Add_Backslash(dir);
  Directory = dir;
  if (!DebugRun && !Check_Path(Directory.view())) return false;
  if (!PacketArea_Init(statement_code, scope)) return false;
  PString word;
  bool password_allowed = true;
  while (CurrentReader->GetWord(word, 255)) {
    Statement* found = nullptr;
    if (SemaphoreData != nullptr) {
      Report_Error(kErrorUnexpectedData, word.view());
      return false;
    }
    if (password_allowed && Find(found, word.view(), kPasswordKinds) &&
        dynamic_cast<DataDefinition*>(found) != nullptr) {
      PasswordData = dynamic_cast<DataDefinition*>(found);
      password_allowed = false;
      continue;
    }
    if (Find(found, word.view(), kSemaphoreKinds) && dynamic_cast<DataDefinition*>(found) != nullptr) {
      SemaphoreData = dynamic_cast<DataDefinition*>(found);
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
  if (packet_.Is_Open()) End_Packet(false, 0, std::string());
  PacketNames.clear();
  PacketArea::Done();
}

void PktArea::End_Scan() {
  // A scan that stopped early still finishes the packet it holds.
  if (packet_.Is_Open()) End_Packet(false, 0, std::string());
  PacketArea::End_Scan();
}

bool PktArea::First_Message(uint32_t since) {
  if (packet_.Is_Open()) End_Packet(false, 0, std::string());
  Free_Pkt_List();
  PacketNames.clear();
  current_number = 0;
  PString mask = Directory;
  mask += "*.PKT";
  DirSearch search;
  if (search.First(mask.view(), 0) == 0) {
    for (const FoundEntry& e : search.Entries())
      if (static_cast<int32_t>(e.time) > static_cast<int32_t>(since)) PacketNames.push_front(PString(e.name));
  }
  return Next_Message(since);
}

bool PktArea::Open_Next_Packet() {
  while (!PacketNames.empty()) {
    const PString name = PacketNames.front();
    PString path = Directory;
    path += name;
    Read = ReadPacket{};
    // The pending log heading belongs to the first message, not the opening.
    PString held = PendingLogHeader;
    PendingLogHeader.clear();
    bool open = packet_.Open(path.view(), false);
    PacketHeader header;
    if (open && !Decode_Packet_Header(packet_.bytes(), MainAddress.zone, header)) {
      // It may still be being written: left for a later run.
      PString line = "Pkt shorter than its header left : ";
      line += path;
      Log_Line(line.view(), '!');
      packet_.Close();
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
        packet_.Close();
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
      if (Semaphores_Acquire(destination, SemaphoreData)) {
        locked_ = true;
        PacketAddress = destination;
        OriginAddress = header.origin;
        next_position_ = kPacketHeaderSize;
      } else {
        packet_.Close();
        open = false;
      }
    }
    PendingLogHeader = held;
    if (open) return true;
    PacketNames.pop_front();
  }
  return false;
}

bool PktArea::Next_Message(uint32_t since) {
  for (;;) {
    if (PacketNames.empty()) return false;
    if (!packet_.Is_Open()) {
      if (!Open_Next_Packet()) return false;
    }
    std::string fault;
    std::size_t at = next_position_;
    PacketStep step = Read_Packed_Message(packet_.bytes(), next_position_, Read.message, fault);
    if (step == PacketStep::kMessage) {
      ++current_number;
      Read.message_start = at;
      Read.message_end = next_position_;
      return true;
    }
    End_Packet(step == PacketStep::kDamaged, at, fault);
    PacketNames.pop_front();
  }
}

void PktArea::Mark_Cut() { packet_.Cut(Read.message_start, Read.message_end); }

bool PktArea::Delete_Message(Message&) {
  Mark_Cut();
  return true;
}

bool PktArea::End_Write_Update(Message& message) {
  // The old copy leaves its packet only once the new one is stored.
  if (!End_Write_New(message)) return false;
  Mark_Cut();
  return true;
}

void PktArea::Set_Aside(std::size_t offset, std::string_view fault) {
  PString target = packet_.path();
  target += ".bad";
  PString line = "Damaged Pkt ";
  line += packet_.path();
  line += " at offset ";
  line += Int_To_Str(static_cast<int32_t>(offset));
  line += ": ";
  line += fault;
  uint16_t code = Platform_Rename(packet_.path().view(), target.view());
  if (code == 0) {
    line += ", set aside as ";
    line += target;
  } else {
    line += ", left in place";
  }
  Log_Line(line.view(), '!');
}

void PktArea::End_Packet(bool damaged, std::size_t fault_offset, const std::string& fault) {
  bool cut = packet_.Apply_Cuts();
  // Only a whole packet of which nothing is left goes: the header and at
  // most its end word.
  bool empty = cut && !damaged && packet_.bytes().size() <= kEmptyPacketSize;
  packet_.Close();
  if (damaged) {
    Set_Aside(fault_offset, fault);
  } else if (empty && File_Delete_Wait(packet_.path().view())) {
    PString line = "Deleted empty Pkt ";
    line += PacketNames.empty() ? PString() : PacketNames.front();
    line += " from ";
    line += Address_To_Str(OriginAddress);
    line += " to ";
    line += Address_To_Str(PacketAddress);
    Log_Line(line.view(), '@');
  }
  if (locked_) Semaphores_Release(PacketAddress, SemaphoreData);
  locked_ = false;
  next_position_ = 0;
  Read = ReadPacket{};
}

}  // namespace zelnor

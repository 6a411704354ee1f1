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
    if (password_allowed && Find(found, word.view(), kPasswordKinds) && found != nullptr) {
      PasswordData = found;
      password_allowed = false;
      continue;
    }
    if (Find(found, word.view(), kSemaphoreKinds) && found != nullptr) {
      SemaphoreData = found;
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
  if (file_.Is_Open()) End_Packet(false, 0, std::string());
  PacketNames.clear();
  PacketArea::Done();
}

void PktArea::End_Scan() {
  // A scan that stopped early still finishes the packet it holds.
  if (file_.Is_Open()) End_Packet(false, 0, std::string());
  PacketArea::End_Scan();
}

bool PktArea::First_Message(uint32_t since) {
  if (file_.Is_Open()) End_Packet(false, 0, std::string());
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
    path_ = Directory;
    path_ += name;
    cuts_.clear();
    Read = ReadPacket{};
    // The pending log heading belongs to the first message, not the opening.
    PString held = PendingLogHeader;
    PendingLogHeader.clear();
    bool open = File_Open_Wait(file_, path_.view(), OpenReadWriteDenyAll);
    if (open) {
      int64_t size = File_Size(file_);
      Read.bytes.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
      uint32_t done = 0;
      if (size > 0) Block_Read(file_, Read.bytes.data(), static_cast<uint32_t>(size), done);
      if (IO_Result() != 0 || done != Read.bytes.size()) {
        Report_Error(IO_Result() != 0 ? IO_Result() : 30, path_.view());
        File_Close(file_, path_.view());
        open = false;
      }
    }
    PacketHeader header;
    if (open && !Decode_Packet_Header(Read.bytes, MainAddress.zone, header)) {
      // It may still be being written: left for a later run.
      PString line = "Pkt shorter than its header left : ";
      line += path_;
      Log_Line(line.view(), '!');
      File_Close(file_, path_.view());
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
        File_Close(file_, path_.view());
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
        File_Close(file_, path_.view());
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
    if (!file_.Is_Open()) {
      if (!Open_Next_Packet()) return false;
    }
    std::string fault;
    std::size_t at = next_position_;
    PacketStep step = Read_Packed_Message(Read.bytes, next_position_, Read.message, fault);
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

void PktArea::Mark_Cut() {
  if (Read.message_end <= Read.message_start) return;
  if (!cuts_.empty() && cuts_.back().second == Read.message_start) {
    cuts_.back().second = Read.message_end;
  } else {
    cuts_.emplace_back(Read.message_start, Read.message_end);
  }
}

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

bool PktArea::Apply_Cuts() {
  if (cuts_.empty()) return true;
  const std::size_t first = cuts_.front().first;
  std::vector<uint8_t> kept(Read.bytes.begin(), Read.bytes.begin() + static_cast<std::ptrdiff_t>(first));
  std::size_t from = first;
  for (const auto& [start, end] : cuts_) {
    kept.insert(kept.end(), Read.bytes.begin() + static_cast<std::ptrdiff_t>(from),
                Read.bytes.begin() + static_cast<std::ptrdiff_t>(start));
    from = end;
  }
  kept.insert(kept.end(), Read.bytes.begin() + static_cast<std::ptrdiff_t>(from), Read.bytes.end());
  File_Seek(file_, static_cast<int64_t>(first));
  Block_Write(file_, kept.data() + first, static_cast<uint32_t>(kept.size() - first));
  uint16_t code = IO_Result();
  if (code == 0) {
    File_Truncate(file_);
    code = IO_Result();
  }
  if (code != 0) {
    // Put the packet back whole: its messages are offered again rather
    // than lost.
    PString detail = "Error Truncating Pkt ";
    detail += path_;
    Report_Error(code, detail.view());
    File_Seek(file_, static_cast<int64_t>(first));
    Block_Write(file_, Read.bytes.data() + first, static_cast<uint32_t>(Read.bytes.size() - first));
    File_Truncate(file_);
    return false;
  }
  Read.bytes = std::move(kept);
  cuts_.clear();
  return true;
}

void PktArea::Set_Aside(std::size_t offset, std::string_view fault) {
  PString target = path_;
  target += ".bad";
  PString line = "Damaged Pkt ";
  line += path_;
  line += " at offset ";
  line += Int_To_Str(static_cast<int32_t>(offset));
  line += ": ";
  line += fault;
  uint16_t code = Platform_Rename(path_.view(), target.view());
  if (code == 0) {
    line += ", set aside as ";
    line += target;
  } else {
    line += ", left in place";
  }
  Log_Line(line.view(), '!');
}

void PktArea::End_Packet(bool damaged, std::size_t fault_offset, const std::string& fault) {
  bool cut = Apply_Cuts();
  // Only a whole packet of which nothing is left goes: the header and at
  // most its end word.
  bool empty = cut && !damaged && Read.bytes.size() <= kEmptyPacketSize;
  File_Close(file_, path_.view());
  if (damaged) {
    Set_Aside(fault_offset, fault);
  } else if (empty && File_Delete_Wait(path_.view())) {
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
  cuts_.clear();
  Read = ReadPacket{};
}

}  // namespace zelnor

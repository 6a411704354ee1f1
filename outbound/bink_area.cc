#include "outbound/bink_area.h"

#include "base/address.h"
#include "base/date_time.h"
#include "base/file_info.h"
#include "base/file_ops.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "base/keywords.h"
#include "base/log.h"
#include "base/numbers.h"
#include "base/strings.h"
#include "core/config_reader.h"
#include "messages/message_stamps.h"
#include "messages/pointnet.h"
#include "messages/via.h"
#include "outbound/node_lock.h"
#include "outbound/outbound_names.h"
#include "platform/dir_search.h"
#include "platform/path_ops.h"
#include "platform/path_resolve.h"

namespace zelnor {

namespace {

constexpr uint16_t kErrorPathMissing = 341;
constexpr uint16_t kErrorUnexpectedData = 353;
constexpr uint16_t kErrorInvalidPath = 370;
constexpr uint16_t kPasswordKinds[] = {kStmtPASSWORDADDRESS, kStmtVERSION7, 0};
constexpr uint16_t kSemaphoreKinds[] = {kStmtFDSEMAPHOR, kStmtBINKSEMAPHOR, 0};
constexpr const char* kProgramName = "Zelnor 2.0";

bool Same_Word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Char_Upper(a[i]) != Char_Upper(b[i])) return false;
  return true;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The flavour attribute of a file's flavour letter; 0 for normal.
uint16_t Flavour_Attribute(char letter) {
  switch (Lower(letter)) {
    case 'c':
      return kAttrCRASH;
    case 'i':
      return kAttrIMM;
    case 'd':
      return kAttrDIR;
    case 'h':
      return kAttrHOLD;
    default:
      return 0;
  }
}

std::string First_Word(std::string_view text) {
  std::size_t end = text.find_first_of(" \t");
  return std::string(end == std::string_view::npos ? text : text.substr(0, end));
}

int64_t Size_Of(std::string_view path) {
  DirSearch search;
  if (search.First(path, 0) != 0) return -1;
  return search.Entry().size;
}

// The path without its extension (the node's base name with its directory).
PString Base_Of(std::string_view path) {
  std::size_t dot = path.find_last_of('.');
  std::size_t slash = path.find_last_of("/\\");
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return PString(path);
  return PString(path.substr(0, dot));
}

}  // namespace

uint16_t BinkArea::Default_Zone() const { return NoMainZone ? 0 : MainAddress.zone; }

OutboundPlace BinkArea::Place() const {
  OutboundPlace place;
  place.root = OutboundRoot;
  place.no_main_zone = NoMainZone;
  return place;
}

bool BinkArea::BinkArea_Init(uint16_t statement_code, Statement* scope) {
  PString root;
  if (CurrentReader == nullptr || !CurrentReader->GetWord(root, 254)) {
    Report_Error(kErrorPathMissing, Keyword_Name(statement_code, kKindStatement));
    return false;
  }
  while (root.size() > 1 && (root[root.size() - 1] == '/' || root[root.size() - 1] == '\\'))
    root.truncate(root.size() - 1);
  std::string_view last = root.view();
  std::size_t slash = last.find_last_of("/\\");
  if (slash != std::string_view::npos) last = last.substr(slash + 1);
  if (last.find('.') != std::string_view::npos) {
    Report_Error(kErrorInvalidPath, "no Extension valid for Binkley Outbound");
    return false;
  }
  // A missing outbound is made now, in lower case, as the folders of the
  // other areas are checked at the start: a place that cannot be made is
  // reported before any mail is moved.
  ResolvedPath resolved = Resolve_Path(root.view());
  if (!DebugRun && !resolved.exists) {
    const PString made = New_Name_Case(root.view());
    bool ok = false;
    if (AutoCreatePaths) {
      ok = Make_Path(made.view());
    } else {
      uint16_t code = Platform_Make_Dir(made.view());
      ok = code == 0;
      if (!ok) Report_Error(code, made.view());
    }
    if (!ok) return false;
    PString line = "Created directory : ";
    line += made.view();
    Log_Line(line.view(), '@');
    resolved = Resolve_Path(made.view());
  }
  // The outbound and its work directory beside it go by their names on disk.
  if (resolved.exists) root = std::string_view(resolved.path);
  OutboundRoot = root;
  PString work = root;
  work += ".zln";
  work = New_Name_Case(work.view());
  if (!DebugRun && !File_Exists(work.view(), 0x20, 0x10)) {
    bool made = false;
    if (AutoCreatePaths) {
      made = Make_Path(work.view());
    } else {
      uint16_t code = Platform_Make_Dir(work.view());
      made = code == 0;
      if (!made) {
        PString detail = "Creating Directory : ";
        detail += work;
        Report_Error(code, detail.view());
      }
    }
    if (!made) return false;
  }
  work += "/";
  Directory = work;
  if (!PacketArea_Init(statement_code, scope)) return false;
  int stage = 0;  // 1 password data, 2 semaphore data, 3 NOMAINZONE, 4 KILLEMPTYFLO
  PString word;
  while (CurrentReader->GetWord(word, 255)) {
    Statement* found = nullptr;
    if (stage < 1 && Find(found, word.view(), kPasswordKinds) &&
        dynamic_cast<DataDefinition*>(found) != nullptr) {
      PasswordData = dynamic_cast<DataDefinition*>(found);
      stage = 1;
    } else if (stage < 2 && Find(found, word.view(), kSemaphoreKinds) &&
               dynamic_cast<DataDefinition*>(found) != nullptr) {
      SemaphoreData = dynamic_cast<DataDefinition*>(found);
      stage = 2;
    } else if (stage < 3 && Same_Word(word.view(), "NOMAINZONE")) {
      NoMainZone = true;
      stage = 3;
    } else if (stage < 4 && Same_Word(word.view(), "KILLEMPTYFLO")) {
      KillEmptyFlo = true;
      stage = 4;
    } else {
      Report_Error(kErrorUnexpectedData, word.view());
      return false;
    }
  }
  CurrentReader->NextStatement();
  return true;
}

void BinkArea::Done() {
  if (entry_open_) End_Entry(false, 0, std::string());
  PacketArea::Done();
}

void BinkArea::End_Scan() {
  if (entry_open_) End_Entry(false, 0, std::string());
  PacketArea::End_Scan();
}

bool BinkArea::First_Message(uint32_t since) {
  if (entry_open_) End_Entry(false, 0, std::string());
  FlowPhase = false;
  WalkEnded = false;
  current_number = 0;
  since_ = since;
  Search = OutboundSearch{};
  Search.AddressPattern = NetAddress{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  Search.RestartZones = true;
  return Next_Message(since);
}

bool BinkArea::Open_Packet_Entry() {
  for (;;) {
    Search.ExtensionPattern = "?UT";
    Search.Since = since_;
    if (!Find_Next_Outbound_File(Search, Place())) return false;
    const char letter = Lower(Search.FoundExtension.empty() ? ' ' : Search.FoundExtension[0]);
    if (std::string_view("ochid").find(letter) == std::string_view::npos) continue;
    const NetAddress node = Search.FoundAddress;
    if (!Node_Lock_Acquire(node, SemaphoreData, OutboundRoot.view(), Default_Zone())) continue;
    if (!node_file_.Open(Search.FoundPath.view(), false) || node_file_.bytes().size() < kPacketHeaderSize) {
      node_file_.Close();
      Semaphores_Release(node, SemaphoreData);
      continue;
    }
    locked_ = true;
    PacketAddress = node;
    entry_extension_ = Search.FoundExtension;
    PString line = "Opening Bundle to ";
    line += Address_To_Str(node);
    line += " type ";
    line += entry_extension_;
    Log_Line(line.view(), '@');
    PString base = Base_Of(Search.FoundPath.view());
    PString flow_path = base;
    flow_path += ".";
    flow_path += letter == 'o' ? 'f' : letter;
    flow_path += "lo";
    PString request_path = base;
    request_path += ".req";
    flow_lines_.clear();
    request_lines_.clear();
    if (Platform_Is_Plain_File(flow_path.view()) && flow_.Open(flow_path.view(), true))
      flow_lines_ = Split_File_Lines(flow_.bytes());
    if (Platform_Is_Plain_File(request_path.view()) && request_.Open(request_path.view(), true))
      request_lines_ = Split_File_Lines(request_.bytes());
    next_position_ = kPacketHeaderSize;
    return true;
  }
}

bool BinkArea::Open_Flow_Entry() {
  for (;;) {
    Search.ExtensionPattern = "?LO";
    Search.Since = since_;
    if (!Find_Next_Outbound_File(Search, Place())) return false;
    const char letter = Lower(Search.FoundExtension.empty() ? ' ' : Search.FoundExtension[0]);
    if (std::string_view("fchid").find(letter) == std::string_view::npos) continue;
    const NetAddress node = Search.FoundAddress;
    if (!Node_Lock_Acquire(node, SemaphoreData, OutboundRoot.view(), Default_Zone())) continue;
    if (!Platform_Is_Plain_File(Search.FoundPath.view()) || !node_file_.Open(Search.FoundPath.view(), true)) {
      Semaphores_Release(node, SemaphoreData);
      continue;
    }
    locked_ = true;
    PacketAddress = node;
    entry_extension_ = Search.FoundExtension;
    PString line = "Opening FLO to ";
    line += Address_To_Str(node);
    line += " type ";
    line += entry_extension_;
    Log_Line(line.view(), '@');
    file_lines_ = Split_File_Lines(node_file_.bytes());
    next_line_ = 0;
    return true;
  }
}

bool BinkArea::Open_Next_Entry() {
  if (WalkEnded) return false;
  // The pending log heading belongs to the first message, not the opening.
  PString held = PendingLogHeader;
  PendingLogHeader.clear();
  bool open = false;
  if (!FlowPhase) {
    open = Open_Packet_Entry();
    if (!open) {
      FlowPhase = true;
      Search.RestartZones = true;
    }
  }
  if (!open && FlowPhase) {
    open = Open_Flow_Entry();
    if (!open) WalkEnded = true;
  }
  PendingLogHeader = held;
  entry_open_ = open;
  return open;
}

bool BinkArea::Flow_Line_Presents(const FileLine& line) const {
  char prefix = 0;
  std::string path = Flow_Line_Path(line.text, prefix);
  if (path.empty()) return false;
  return Size_Of(First_Word(path)) > 0;
}

bool BinkArea::Next_Flow_Line() {
  while (next_line_ < file_lines_.size()) {
    const std::size_t index = next_line_++;
    if (!Flow_Line_Presents(file_lines_[index])) continue;
    current_line_ = index;
    return true;
  }
  return false;
}

bool BinkArea::Next_Message(uint32_t since) {
  for (;;) {
    if (!entry_open_ && !Open_Next_Entry()) return false;
    if (FlowPhase) {
      if (Next_Flow_Line()) {
        ++current_number;
        return true;
      }
      End_Entry(false, 0, std::string());
      continue;
    }
    std::string fault;
    std::size_t at = next_position_;
    PacketStep step = Read_Packed_Message(node_file_.bytes(), next_position_, Read.message, fault);
    if (step == PacketStep::kMessage) {
      ++current_number;
      Read.message_start = at;
      Read.message_end = next_position_;
      return true;
    }
    End_Entry(step == PacketStep::kDamaged, at, fault);
  }
}

bool BinkArea::Open_Message(Message&) {
  matched_flow_.clear();
  matched_requests_.clear();
  return true;
}

bool BinkArea::Read_Header(Message& message) {
  matched_flow_.clear();
  matched_requests_.clear();
  if (!PacketArea::Read_Header(message)) return false;
  std::string_view subject = message.Subject.view();
  if (message.Attributes.has(kAttrFILE) && flow_.Is_Open()) {
    AttachMatch match = Read_Node_Attaches(subject, flow_lines_, true);
    matched_flow_ = match.lines;
    message.Subject = New_Str(match.subject);
    message.Attributes.add(kAttrIGNOREATTACH);
  } else if (message.Attributes.has(kAttrREQUEST) && request_.Is_Open()) {
    matched_requests_ = Read_Node_Attaches(subject, request_lines_, false).lines;
  }
  return true;
}

bool BinkArea::Read_Message(Message& message, bool full) {
  if (!FlowPhase) {
    if (!MessageArea::Read_Message(message, full)) return false;
    message.AttributesAsRead.clear();
    if (uint16_t flavour = Flavour_Attribute(entry_extension_.empty() ? ' ' : entry_extension_[0]))
      message.AttributesAsRead.add(flavour);
    return true;
  }
  // A flow line as a message of its own.
  matched_flow_.clear();
  matched_requests_.clear();
  message.Subject = HeapString();
  message.ToName = HeapString();
  message.FromName = HeapString();
  const uint16_t flavour = Flavour_Attribute(entry_extension_.empty() ? ' ' : entry_extension_[0]);
  message.AttributesAsRead.clear();
  if (flavour != 0) message.AttributesAsRead.add(flavour);
  message.Attributes.clear();
  for (uint16_t a : {kAttrPRIVATE, kAttrLOCAL, kAttrFILE, kAttrDUMMYATTACH, kAttrINTL, kAttrNULL})
    message.Attributes.add(a);
  if (flavour != 0) message.Attributes.add(flavour);
  char prefix = 0;
  std::string path = Flow_Line_Path(file_lines_[current_line_].text, prefix);
  if (prefix == '#') message.Attributes.add(kAttrTFS);
  if (prefix == '^') message.Attributes.add(kAttrKFS);
  message.Subject = New_Str(path);
  Message_Set_Via_Line(message, system_data);
  Address_Merge(PacketAddress, message.ToAddress);
  Address_Merge(PacketAddress, message.IntlDestination);
  Address_Merge(PacketAddress, message.RouteTo);
  const NetAddress own = message.SystemAddress != nullptr ? *message.SystemAddress : MainAddress;
  Address_Merge(own, message.IntlOrigin);
  Address_Merge(own, message.FromAddress);
  message.ToName = New_Str("Sysop");
  message.FromName = New_Str(kProgramName);
  message.SourceArea = this;
  // A line of a flow file in our own outbound names a file this system or
  // its mailer attached.
  message.MadeHere = true;
  uint32_t stamp = File_Time(First_Word(path));
  DateTimeRec when;
  DateTime_Unpack(stamp, when);
  if (stamp == 0 || !Message_Set_Date(message, when)) Message_Set_Date_Now(message);
  Message_Make_Msgid(message);
  Pointnet_To_4D(this, message);
  return true;
}

bool BinkArea::Delete_Message(Message& message) {
  if (FlowPhase) {
    const FileLine& line = file_lines_[current_line_];
    node_file_.Cut(line.start, line.end);
    file_lines_[current_line_].text.clear();
    return true;
  }
  if (!message.Attributes.has(kAttrIGNOREATTACH)) {
    for (std::size_t i : matched_flow_) {
      flow_.Cut(flow_lines_[i].start, flow_lines_[i].end);
      flow_lines_[i].text.clear();
    }
  }
  for (std::size_t i : matched_requests_) {
    request_.Cut(request_lines_[i].start, request_lines_[i].end);
    request_lines_[i].text.clear();
  }
  node_file_.Cut(Read.message_start, Read.message_end);
  return true;
}

void BinkArea::End_Entry(bool damaged, std::size_t fault_offset, const std::string& fault) {
  const PString address = Address_To_Str(PacketAddress);
  bool cut = node_file_.Apply_Cuts();
  if (FlowPhase) {
    bool live = false;
    for (const FileLine& line : Split_File_Lines(node_file_.bytes())) live = live || Flow_Line_Presents(line);
    node_file_.Close();
    if (cut && !live && KillEmptyFlo && File_Delete_Wait(node_file_.path().view())) {
      PString line = "Deleted empty FLO to ";
      line += address;
      line += " type ";
      line += entry_extension_;
      Log_Line(line.view(), '@');
    }
  } else {
    bool empty = cut && !damaged && node_file_.bytes().size() <= kEmptyPacketSize;
    node_file_.Close();
    if (damaged) {
      // The mailer's queue: nothing is cut past the damage, nothing deleted.
      PString line = "Damaged Bundle ";
      line += node_file_.path();
      line += " at offset ";
      line += Int_To_Str(static_cast<int32_t>(fault_offset));
      line += ": ";
      line += std::string_view(fault);
      Log_Line(line.view(), '!');
    }
    if (flow_.Is_Open()) {
      bool flow_cut = flow_.Apply_Cuts();
      flow_.Close();
      if (flow_cut && KillEmptyFlo && flow_.bytes().empty() && File_Delete_Wait(flow_.path().view())) {
        PString line = "Deleted empty FLO  to ";
        line += address;
        line += " ";
        line += flow_.path();
        Log_Line(line.view(), '@');
      }
    }
    if (request_.Is_Open()) {
      bool request_cut = request_.Apply_Cuts();
      request_.Close();
      if (request_cut && request_.bytes().empty() && File_Delete_Wait(request_.path().view())) {
        PString line = "Deleted empty REQ  to ";
        line += address;
        line += " ";
        line += request_.path();
        Log_Line(line.view(), '@');
      }
    }
    if (empty && File_Delete_Wait(node_file_.path().view())) {
      PString line = "Deleted empty Bundle  to ";
      line += address;
      line += " type ";
      line += entry_extension_;
      Log_Line(line.view(), '@');
    }
  }
  if (locked_) Semaphores_Release(PacketAddress, SemaphoreData);
  locked_ = false;
  entry_open_ = false;
  next_position_ = 0;
  file_lines_.clear();
  flow_lines_.clear();
  request_lines_.clear();
  Read = ReadPacket{};
}

PString BinkArea::Get_Extension(Message& message) { return BinkArea_Get_Extension(message); }

}  // namespace zelnor

/*
 * Walks an outbound as a message area in two passes: first the messages inside node packets, then
 * the single lines of flow files. First_Message resets the walk, and Next_Message opens one entry
 * after another, each under its node's lock, until neither pass finds more. Delete_Message only
 * marks ranges to cut while an entry is open; End_Entry applies them, removes emptied files,
 * releases the lock and clears the state of the entry. Offsets and line indexes kept between calls
 * therefore hold only until the walk moves on.
 */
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

// Compares without regard to case. The size test comes first because the loop indexes both words
// by the length of the first.
bool Same_Word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Char_Upper(a[i]) != Char_Upper(b[i])) return false;
  return true;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The flavour attribute of a file's flavour letter; 0 for normal.
uint16_t Flavour_Attribute(char letter) {
  // The letters of normal files, 'o' for packets and 'f' for flow files, fall to the default, so
  // OUT and FLO give 0 while CUT and CLO both give kAttrCRASH.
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
  // A missing file gives -1, which keeps it apart from an existing empty one with size 0.
  if (search.First(path, 0) != 0) return -1;
  return search.Entry().size;
}

// The path without its extension (the node's base name with its directory).
PString Base_Of(std::string_view path) {
  // A dot counts only behind the last separator: "out.002/01180005.hut" becomes
  // "out.002/01180005", while "out.002/01180005" stays whole although its directory has a dot.
  std::size_t dot = path.find_last_of('.');
  std::size_t slash = path.find_last_of("/\\");
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return PString(path);
  return PString(path.substr(0, dot));
}

}  // namespace

uint16_t BinkArea::Default_Zone() const { return no_main_zone ? 0 : MainAddress.zone; }

OutboundPlace BinkArea::Place() const {
  OutboundPlace place;
  place.root = outbound_root;
  place.no_main_zone = no_main_zone;
  return place;
}

// Reads the path, lets PacketArea_Init take the words it needs, then reads the options. The reader
// moves on to the next statement only on success; each failure returns false before that.
bool BinkArea::BinkArea_Init(uint16_t statement_code, Statement* scope) {
  PString root;
  const NameWord got = CurrentReader == nullptr ? NameWord::kNone : Read_Name_Word(root, 254, true);
  if (got != NameWord::kRead) {
    if (got == NameWord::kNone) Report_Error(kErrorPathMissing, Keyword_Name(statement_code, kKindStatement));
    return false;
  }
  // Work names are made by appending to the root: "/mail/out/" would give "/mail/out/.zln", inside
  // the outbound, instead of "/mail/out.zln" beside it. A root of a single separator is left as it
  // is.
  while (root.size() > 1 && (root[root.size() - 1] == '/' || root[root.size() - 1] == '\\'))
    root.truncate(root.size() - 1);
  // Only the last part of the path may not hold a dot, so "/x.y/out" passes and "/x/out.x" is
  // refused. The extension is needed for the directories of other zones, such as "out.002".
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
      // This makes the last level only, so a missing parent directory ends in the reported error
      // code; with AutoCreatePaths the whole path goes to Make_Path instead.
      uint16_t code = Platform_Make_Dir(made.view());
      ok = code == 0;
      if (!ok) Report_Error(code, made.view());
    }
    if (!ok) return false;
    PString line = "Created directory : ";
    line += made.view();
    Log_Line(line.view(), '@');
    // Resolved again so that the root below takes the name now on disk. In a DebugRun nothing is
    // made, and a missing root keeps its configured name.
    resolved = Resolve_Path(made.view());
  }
  // The outbound and its work directory beside it go by their names on disk.
  if (resolved.exists) root = std::string_view(resolved.path);
  outbound_root = root;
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
  // The separator is added after the directory was looked up and made by its bare name, and
  // directory is set before PacketArea_Init runs.
  work += "/";
  directory = work;
  if (!PacketArea_Init(statement_code, scope)) return false;
  // The options have a fixed order and each may come once. A word is accepted only while stage is
  // below its own number: KILLEMPTYFLO sets 4, so a NOMAINZONE after it fails the test for stage <
  // 3 and is reported as unexpected.
  int stage = 0;  // 1 password data, 2 semaphore data, 3 NOMAINZONE, 4 KILLEMPTYFLO
  PString word;
  while (CurrentReader->GetWord(word, 255)) {
    Statement* found = nullptr;
    // A name that is found but is no DataDefinition does not end the search here; the word goes on
    // to the later tests and is reported if none takes it.
    if (stage < 1 && Find(found, word.view(), kPasswordKinds) &&
        dynamic_cast<DataDefinition*>(found) != nullptr) {
      password_data = dynamic_cast<DataDefinition*>(found);
      stage = 1;
    } else if (stage < 2 && Find(found, word.view(), kSemaphoreKinds) &&
               dynamic_cast<DataDefinition*>(found) != nullptr) {
      semaphore_data = dynamic_cast<DataDefinition*>(found);
      stage = 2;
    } else if (stage < 3 && Same_Word(word.view(), "NOMAINZONE")) {
      no_main_zone = true;
      stage = 3;
    } else if (stage < 4 && Same_Word(word.view(), "KILLEMPTYFLO")) {
      kill_empty_flo = true;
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
  // An entry still open has cuts waiting and holds the node's lock, so it is finished before the
  // base class shuts down.
  if (entry_open) End_Entry(false, 0, std::string());
  PacketArea::Done();
}

void BinkArea::End_Scan() {
  // A scan broken off in the middle of a file still keeps the deletions made so far, because they
  // are written here.
  if (entry_open) End_Entry(false, 0, std::string());
  PacketArea::End_Scan();
}

bool BinkArea::First_Message(uint32_t since) {
  if (entry_open) End_Entry(false, 0, std::string());
  flow_phase = false;
  walk_ended = false;
  current_number = 0;
  since_time = since;
  search = OutboundSearch{};
  search.address_pattern = NetAddress{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  search.restart_zones = true;
  return Next_Message(since);
}

// Goes on to the next packet until one can be locked and loaded. A busy node or an unusable file
// is passed over without an error, so false means that the search has run out.
bool BinkArea::Open_Packet_Entry() {
  for (;;) {
    search.extension_pattern = "?UT";
    search.since_time = since_time;
    if (!Find_Next_Outbound_File(search, Place())) return false;
    const char letter = Lower(search.found_extension.empty() ? ' ' : search.found_extension[0]);
    // The pattern's first letter is open, so names such as "XUT" are found too and are dropped
    // here. Packets use 'o' for normal where flow files use 'f', hence the different letter lists
    // in the two methods.
    if (std::string_view("ochid").find(letter) == std::string_view::npos) continue;
    const NetAddress node = search.found_address;
    // The lock comes before the file is read, so that a mailer in session cannot change it between
    // loading and cutting. From here on a path that gives up the entry must release the lock
    // itself, since End_Entry will not run for it.
    if (!Node_Lock_Acquire(node, semaphore_data, outbound_root.view(), Default_Zone())) continue;
    if (!node_file.Open(search.found_path.view(), false) || node_file.bytes().size() < kPacketHeaderSize) {
      node_file.Close();
      Semaphores_Release(node, semaphore_data);
      continue;
    }
    locked = true;
    packet_address = node;
    entry_extension = search.found_extension;
    PString line = "Opening Bundle to ";
    line += Address_To_Str(node);
    line += " type ";
    line += entry_extension;
    Log_Line(line.view(), '@');
    // The companions share the packet's base name: 01180005.CUT leads to 01180005.clo, and
    // 01180005.OUT to 01180005.flo because 'o' turns into 'f'. The request file has no flavour, so
    // packets of different flavours share one .req.
    PString base = Base_Of(search.found_path.view());
    PString flow_path = base;
    flow_path += ".";
    flow_path += letter == 'o' ? 'f' : letter;
    flow_path += "lo";
    PString request_path = base;
    request_path += ".req";
    // Either file may be absent; its lines then stay empty and Is_Open tells Read_Header and
    // End_Entry to leave it out.
    flow_lines.clear();
    request_lines.clear();
    if (Platform_Is_Plain_File(flow_path.view()) && flow.Open(flow_path.view(), true))
      flow_lines = Split_File_Lines(flow.bytes());
    if (Platform_Is_Plain_File(request_path.view()) && request.Open(request_path.view(), true))
      request_lines = Split_File_Lines(request.bytes());
    next_position = kPacketHeaderSize;
    return true;
  }
}

// The counterpart of Open_Packet_Entry for the second pass, with the same rules for busy nodes and
// unusable files. Here node_file holds the flow file itself, and flow and request stay unused.
bool BinkArea::Open_Flow_Entry() {
  for (;;) {
    search.extension_pattern = "?LO";
    search.since_time = since_time;
    if (!Find_Next_Outbound_File(search, Place())) return false;
    const char letter = Lower(search.found_extension.empty() ? ' ' : search.found_extension[0]);
    if (std::string_view("fchid").find(letter) == std::string_view::npos) continue;
    const NetAddress node = search.found_address;
    if (!Node_Lock_Acquire(node, semaphore_data, outbound_root.view(), Default_Zone())) continue;
    if (!Platform_Is_Plain_File(search.found_path.view()) ||
        !node_file.Open(search.found_path.view(), true)) {
      Semaphores_Release(node, semaphore_data);
      continue;
    }
    locked = true;
    packet_address = node;
    entry_extension = search.found_extension;
    PString line = "Opening FLO to ";
    line += Address_To_Str(node);
    line += " type ";
    line += entry_extension;
    Log_Line(line.view(), '@');
    file_lines = Split_File_Lines(node_file.bytes());
    next_line = 0;
    return true;
  }
}

bool BinkArea::Open_Next_Entry() {
  // Once both passes have run out, further calls return at once until First_Message starts a new
  // walk.
  if (walk_ended) return false;
  // The pending log heading belongs to the first message, not the opening.
  PString held = PendingLogHeader;
  PendingLogHeader.clear();
  bool open = false;
  if (!flow_phase) {
    open = Open_Packet_Entry();
    if (!open) {
      flow_phase = true;
      // The flow pass has to visit the zones from the first again; otherwise it would go on from
      // where the packet search ended.
      search.restart_zones = true;
    }
  }
  // Not an else branch: the call that finds no more packets goes straight on to the first flow
  // file.
  if (!open && flow_phase) {
    open = Open_Flow_Entry();
    if (!open) walk_ended = true;
  }
  PendingLogHeader = held;
  entry_open = open;
  return open;
}

// A line is live when it yields a path and that file exists with at least one byte. Comments,
// lines marked sent with '~', and lines whose text Delete_Message cleared yield no path.
bool BinkArea::Flow_Line_Presents(const FileLine& line) const {
  char prefix = 0;
  std::string path = Flow_Line_Path(line.text, prefix);
  if (path.empty()) return false;
  return Size_Of(First_Word(path)) > 0;
}

bool BinkArea::Next_Flow_Line() {
  while (next_line < file_lines.size()) {
    // The position moves on before the test, so a line is looked at once. current_line keeps the
    // accepted index for Read_Message and Delete_Message, which must run before the next call.
    const std::size_t index = next_line++;
    if (!Flow_Line_Presents(file_lines[index])) continue;
    current_line = index;
    return true;
  }
  return false;
}

// Returns the next message, crossing from file to file as needed. The time limit in force is the
// one First_Message stored in since_time, not the argument given here.
bool BinkArea::Next_Message(uint32_t since) {
  for (;;) {
    if (!entry_open && !Open_Next_Entry()) return false;
    if (flow_phase) {
      if (Next_Flow_Line()) {
        ++current_number;
        return true;
      }
      End_Entry(false, 0, std::string());
      continue;
    }
    std::string fault;
    // Read_Packed_Message moves next_position, so the start is kept. The range from here to the
    // new position is what Delete_Message cuts; for a damaged packet it is the offset that gets
    // logged.
    std::size_t at = next_position;
    PacketStep step = Read_Packed_Message(node_file.bytes(), next_position, read.message, fault);
    if (step == PacketStep::kMessage) {
      ++current_number;
      read.message_start = at;
      read.message_end = next_position;
      return true;
    }
    End_Entry(step == PacketStep::kDamaged, at, fault);
  }
}

bool BinkArea::Open_Message(Message&) {
  matched_flow.clear();
  matched_requests.clear();
  return true;
}

bool BinkArea::Read_Header(Message& message) {
  // Cleared before the base class reads, so that after a failed read no line indexes of the
  // previous message are left for Delete_Message to cut.
  matched_flow.clear();
  matched_requests.clear();
  if (!PacketArea::Read_Header(message)) return false;
  std::string_view subject = message.subject.view();
  if (message.attributes.has(kAttrFILE) && flow.Is_Open()) {
    // The subject is replaced by the paths from the flow file, but it may have room for fewer
    // names than matched. The deletion therefore works from matched_flow and not from the subject.
    AttachMatch match = Read_Node_Attaches(subject, flow_lines, true);
    matched_flow = match.lines;
    message.subject = New_Str(match.subject);
    // With this attribute set, deleting the message leaves its flow lines in place, so the files
    // still go out. Whoever wants the lines gone as well must remove it before calling
    // Delete_Message.
    message.attributes.add(kAttrIGNOREATTACH);
  } else if (message.attributes.has(kAttrREQUEST) && request.Is_Open()) {
    matched_requests = Read_Node_Attaches(subject, request_lines, false).lines;
  }
  return true;
}

bool BinkArea::Read_Message(Message& message, bool full) {
  if (!flow_phase) {
    if (!MessageArea::Read_Message(message, full)) return false;
    // The flavour comes from the file's extension and replaces what the packed message gave: a
    // message in a CUT file reads as crash.
    message.attributes_as_read.clear();
    if (uint16_t flavour = Flavour_Attribute(entry_extension.empty() ? ' ' : entry_extension[0]))
      message.attributes_as_read.add(flavour);
    return true;
  }
  // A flow line as a message of its own.
  matched_flow.clear();
  matched_requests.clear();
  // The message object may come with old texts, so everything the line does not supply is reset
  // first.
  message.subject = HeapString();
  message.to_name = HeapString();
  message.from_name = HeapString();
  const uint16_t flavour = Flavour_Attribute(entry_extension.empty() ? ' ' : entry_extension[0]);
  message.attributes_as_read.clear();
  if (flavour != 0) message.attributes_as_read.add(flavour);
  message.attributes.clear();
  for (uint16_t a : {kAttrPRIVATE, kAttrLOCAL, kAttrFILE, kAttrDUMMYATTACH, kAttrINTL, kAttrNULL})
    message.attributes.add(a);
  if (flavour != 0) message.attributes.add(flavour);
  char prefix = 0;
  std::string path = Flow_Line_Path(file_lines[current_line].text, prefix);
  // The prefix is no part of the path and survives as an attribute: "^/f/b.zip" gives the subject
  // "/f/b.zip" with kAttrKFS.
  if (prefix == '#') message.attributes.add(kAttrTFS);
  if (prefix == '^') message.attributes.add(kAttrKFS);
  message.subject = New_Str(path);
  Message_Set_Via_Line(message, system_data);
  Address_Merge(packet_address, message.to_address);
  Address_Merge(packet_address, message.intl_destination);
  Address_Merge(packet_address, message.route_to);
  const NetAddress own = message.system_address != nullptr ? *message.system_address : MainAddress;
  Address_Merge(own, message.intl_origin);
  Address_Merge(own, message.from_address);
  message.to_name = New_Str("Sysop");
  message.from_name = New_Str(kProgramName);
  message.source_area = this;
  // A line of a flow file in our own outbound names a file this system or
  // its mailer attached.
  message.made_here = true;
  uint32_t stamp = File_Time(First_Word(path));
  DateTimeRec when;
  DateTime_Unpack(stamp, when);
  // The message takes the date of the listed file. Without a stamp, or with one that
  // Message_Set_Date refuses, it gets the current time.
  if (stamp == 0 || !Message_Set_Date(message, when)) Message_Set_Date_Now(message);
  Message_Make_Msgid(message);
  Pointnet_To_4D(this, message);
  return true;
}

bool BinkArea::Delete_Message(Message& message) {
  if (flow_phase) {
    const FileLine& line = file_lines[current_line];
    // Cut leaves the loaded bytes as they are until Apply_Cuts, so the offsets of the remaining
    // lines and messages stay valid.
    node_file.Cut(line.start, line.end);
    file_lines[current_line].text.clear();
    return true;
  }
  if (!message.attributes.has(kAttrIGNOREATTACH)) {
    for (std::size_t i : matched_flow) {
      flow.Cut(flow_lines[i].start, flow_lines[i].end);
      // The blank text keeps a later message in the same packet from matching this line again.
      flow_lines[i].text.clear();
    }
  }
  for (std::size_t i : matched_requests) {
    request.Cut(request_lines[i].start, request_lines[i].end);
    request_lines[i].text.clear();
  }
  node_file.Cut(read.message_start, read.message_end);
  return true;
}

void BinkArea::End_Entry(bool damaged, std::size_t fault_offset, const std::string& fault) {
  const PString address = Address_To_Str(packet_address);
  // True means that the file is in order, also when no cut was waiting. A file that was already
  // empty before the scan can therefore be deleted below; after a failed write it is kept.
  bool cut = node_file.Apply_Cuts();
  if (flow_phase) {
    bool live = false;
    // The lines are split anew because file_lines describes the bytes before the cuts. A file left
    // with just comments and sent lines counts as empty.
    for (const FileLine& line : Split_File_Lines(node_file.bytes())) live = live || Flow_Line_Presents(line);
    node_file.Close();
    if (cut && !live && kill_empty_flo && File_Delete_Wait(node_file.path().view())) {
      PString line = "Deleted empty FLO to ";
      line += address;
      line += " type ";
      line += entry_extension;
      Log_Line(line.view(), '@');
    }
  } else {
    // The size is taken after the cuts, so a packet without messages is at most kEmptyPacketSize
    // long. A damaged one is kept whatever its size.
    bool empty = cut && !damaged && node_file.bytes().size() <= kEmptyPacketSize;
    node_file.Close();
    if (damaged) {
      // The mailer's queue: nothing is cut past the damage, nothing deleted.
      PString line = "Damaged Bundle ";
      line += node_file.path();
      line += " at offset ";
      line += Int_To_Str(static_cast<int32_t>(fault_offset));
      line += ": ";
      line += std::string_view(fault);
      Log_Line(line.view(), '!');
    }
    if (flow.Is_Open()) {
      bool flow_cut = flow.Apply_Cuts();
      flow.Close();
      // Stricter than in the flow pass: here the file must have no bytes at all. One that still
      // holds comments or sent lines is left for the flow pass to judge.
      if (flow_cut && kill_empty_flo && flow.bytes().empty() && File_Delete_Wait(flow.path().view())) {
        PString line = "Deleted empty FLO  to ";
        line += address;
        line += " ";
        line += flow.path();
        Log_Line(line.view(), '@');
      }
    }
    if (request.Is_Open()) {
      bool request_cut = request.Apply_Cuts();
      request.Close();
      if (request_cut && request.bytes().empty() && File_Delete_Wait(request.path().view())) {
        PString line = "Deleted empty REQ  to ";
        line += address;
        line += " ";
        line += request.path();
        Log_Line(line.view(), '@');
      }
    }
    if (empty && File_Delete_Wait(node_file.path().view())) {
      PString line = "Deleted empty Bundle  to ";
      line += address;
      line += " type ";
      line += entry_extension;
      Log_Line(line.view(), '@');
    }
  }
  // Released after the last write and deletion, so the mailer does not meet half-changed files.
  // The flag keeps a lock from being released twice.
  if (locked) Semaphores_Release(packet_address, semaphore_data);
  locked = false;
  entry_open = false;
  next_position = 0;
  file_lines.clear();
  flow_lines.clear();
  request_lines.clear();
  read = ReadPacket{};
}

PString BinkArea::Get_Extension(Message& message) { return BinkArea_Get_Extension(message); }

}  // namespace zelnor

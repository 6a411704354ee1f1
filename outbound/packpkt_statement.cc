#include "outbound/packpkt_statement.h"

#include <algorithm>

#include "base/address.h"
#include "base/codec.h"
#include "base/date_time.h"
#include "base/error_codes.h"
#include "base/file_access.h"
#include "base/file_ops.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "base/keywords.h"
#include "base/log.h"
#include "base/strings.h"
#include "base/wildcard.h"
#include "core/config_reader.h"
#include "core/data_definition.h"
#include "core/message_key.h"
#include "data/message_file_name.h"
#include "messages/fido_area.h"
#include "messages/message_stamps.h"
#include "messages/pointnet.h"
#include "messages/via.h"
#include "outbound/bink_area.h"
#include "outbound/bundle_contents.h"
#include "outbound/bundle_name.h"
#include "outbound/flow_lines.h"
#include "outbound/loaded_file.h"
#include "outbound/node_lock.h"
#include "outbound/outbound_names.h"
#include "outbound/outbound_walk.h"
#include "outbound/packer_statement.h"
#include "outbound/packet_file.h"
#include "outbound/pkt_area.h"
#include "platform/console.h"
#include "platform/current_directory.h"
#include "platform/dir_search.h"
#include "platform/path_ops.h"
#include "platform/path_resolve.h"

namespace zelnor {

namespace {

constexpr uint16_t kErrorPktareaNotDefined = 368;
constexpr uint16_t kErrorBlockNotDefined = 354;
constexpr uint16_t kSemaphoreCodes[] = {kStmtFDSEMAPHOR, kStmtBINKSEMAPHOR, 0};
constexpr uint16_t kPktAreaCodes[] = {kStmtPKTAREA, 0};
constexpr uint16_t kTargetCodes[] = {kStmtFIDOAREA, kStmtBINKAREA, 0};
constexpr uint16_t kPackerCodes[] = {kStmtADDRESSPACKER, 0};
constexpr uint16_t kRoutingCodes[] = {kStmtROUTING, 0};
// The length of a bundle name; an attach subject holds at most 71
// characters, a flow line as read at most 254.
constexpr std::size_t kBundleNameLength = 12;
constexpr std::size_t kSubjectMax = 71;
constexpr std::size_t kFlowLineMax = 254;
constexpr std::string_view kAttachSender = "ZelnorMail";
constexpr uint32_t kInterimNamesMax = 4096;
// Beside a bundle while its first archiver run makes it: the node and the
// flow line the bundle gets once it is whole. A run killed before the line
// is written leaves it, and the next run writes the line.
constexpr std::string_view kLineRecordExtension = ".line";
constexpr std::size_t kAddressRecord = 8;

// A file of this run's own (a record); nobody else holds it open.
void Delete_Own(const std::string& path) {
  if (Platform_Delete_Own(path) != 0) File_Delete_Wait(path);
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool Starts_With_Nocase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && Str_Equal_Nocase(text.substr(0, prefix.size()), prefix);
}

// The first blank-separated word, at most 254 characters.
std::string First_Word(std::string_view text) {
  std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return std::string();
  std::size_t end = text.find_first_of(" \t\r\n", start);
  std::string word(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
  if (word.size() > 254) word.resize(254);
  return word;
}

void Drop_Prefix(std::string& word) {
  if (!word.empty() && (word.front() == '^' || word.front() == '#')) word.erase(0, 1);
}

bool Is_Packet_Name(std::string_view name) {
  return name.size() >= 4 && Str_Equal_Nocase(name.substr(name.size() - 4), ".pkt");
}

std::string Address_Text(const NetAddress& address) { return std::string(Address_To_Str(address).view()); }

void Add_Fixed_Attributes(Message& message, bool bundle) {
  for (uint16_t a : {kAttrPRIVATE, kAttrFILE, kAttrKILLSENT, kAttrLOCAL, kAttrLASTVIA, kAttrINTL})
    message.attributes.add(a);
  message.attributes.add(bundle ? kAttrTFS : kAttrKFS);
}

void Apply_Item_Sets(Message& message, DataItem* item) {
  if (item == nullptr) return;
  const AttributeSet* add = item->Get_Attributes();
  const AttributeSet* take = item->Get_Negated_Attributes();
  for (uint16_t a = 0; a < 256; ++a) {
    if (add != nullptr && add->has(a)) message.attributes.add(a);
    if (take != nullptr && take->has(a)) message.attributes.remove(a);
  }
}

std::string Prefix_Of(const Message& message) {
  if (message.attributes.has(kAttrTFS)) return "#";
  if (message.attributes.has(kAttrKFS)) return "^";
  return std::string();
}

char Flow_Flavour(const Message& message) {
  if (message.attributes.has(kAttrHOLD)) return 'h';
  if (message.attributes.has(kAttrCRASH)) return 'c';
  if (message.attributes.has(kAttrIMM)) return 'i';
  return 'f';
}

}  // namespace

std::string PackPktStatement::Pack_Directory_Text() const {
  std::string directory = Native_Separators(pack_area->directory.view());
  if (directory.empty() || directory.front() != '/') {
    std::string here = Current_Directory();
    if (!here.empty() && here.back() != '/') here += '/';
    directory = here + directory;
  }
  std::string resolved = Resolve_Path(directory).path;
  if (resolved.empty()) resolved = directory;
  while (resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
  if (resolved.back() != '/') resolved += '/';
  return resolved;
}

bool PackPktStatement::Packpkt_Init(uint16_t statement_code, Statement* scope) {
  if (!Action_Init(statement_code, scope)) return false;
  const std::string_view keyword = Keyword_Name(statement_code, kKindStatement);
  PString word;
  auto next_word = [&]() {
    if (CurrentReader->GetWord(word, 255)) return true;
    Report_Error(kErrorAreaNameMissing, keyword);
    return false;
  };
  if (!next_word()) return false;
  if (Str_Equal_Nocase(word.view(), "INSESSIONSKIP")) {
    in_session_skip = true;
    if (!next_word()) return false;
  }
  Statement* found = nullptr;
  if (Find(found, word.view(), kSemaphoreCodes) && found != nullptr) {
    semaphore_data = found;
    if (!next_word()) return false;
  }
  if (!Find(found, word.view(), kPktAreaCodes) || (pack_area = dynamic_cast<PktArea*>(found)) == nullptr) {
    Report_Error(kErrorPktareaNotDefined, word.view());
    return false;
  }
  if (!next_word()) return false;
  if (!Find(found, word.view(), kTargetCodes) ||
      (target_area = dynamic_cast<MessageArea*>(found)) == nullptr) {
    Report_Error(kErrorBlockNotDefined, word.view());
    return false;
  }
  if (CurrentReader->GetWord(word, 255)) {
    bool more = true;
    if (Find(found, word.view(), kPackerCodes) && found != nullptr) {
      data_reference = found;
      more = CurrentReader->GetWord(word, 255);
    }
    if (more) {
      if (!Find(found, word.view(), kRoutingCodes) || found == nullptr) {
        Report_Error(kErrorBlockNotDefined, word.view());
        return false;
      }
      routing_data = found;
    }
  }
  CurrentReader->NextStatement();
  // An attach names the pack directory in full: a subject cut short would
  // make the next run drop the attach as stale, and a flow line is read up
  // to 254 characters.
  const std::size_t room = dynamic_cast<BinkArea*>(target_area) != nullptr ? kFlowLineMax : kSubjectMax;
  const std::string pack_directory = Pack_Directory_Text();
  if (pack_directory.size() + 1 + kBundleNameLength > room) {
    Report_Error(kErrorPathTooLong, pack_directory);
    return false;
  }
  return true;
}

MessageArea* PackPktStatement::Area_In_Scan() const {
  auto busy = [](MessageArea* area) {
    if (auto* fido = dynamic_cast<FidoArea*>(area); fido != nullptr) return !fido->scan_stack.empty();
    if (auto* packets = dynamic_cast<PacketArea*>(area); packets != nullptr) return packets->busy;
    return false;
  };
  if (busy(target_area)) return target_area;
  if (busy(pack_area)) return pack_area;
  return nullptr;
}

bool PackPktStatement::Execute(Message&) {
  // The walk of a scan in progress would be restarted under its feet.
  if (MessageArea* scanned = Area_In_Scan(); scanned != nullptr) {
    Log_Line(std::string("   Refused PACKPKT : ") + std::string(scanned->Get_Name().view()), '!');
    return true;
  }
  Message_Init(scratch);
  pack_area->Free_Pkt_List();
  pack_directory = Pack_Directory_Text();
  if (!Resolve_Path(pack_directory).is_directory) {
    Report_Error(os2::kPathNotFound, " changing to pack directory " + pack_directory);
    return false;
  }
  weekday = Read_Clock().weekday;
  list.clear();
  listed.clear();
  bundle_names.Clear();
  Restore_Kept_Packets(pack_directory);
  Delete_Old_Bundles();
  Scan_Packets();
  Message_Init(scratch);

  const std::string name(target_area->Get_Name().view());
  Console_Line_End();
  Console_Write("Scanning " + name + " for mail attaches");
  Console_Line_End();
  Log_Line("Scanning " + name + " for mail attaches", '@');
  auto* bink = dynamic_cast<BinkArea*>(target_area);
  target_area->Begin_Scan();
  if (bink != nullptr)
    Scan_Bink_Attaches(*bink);
  else
    Scan_Fido_Attaches();
  target_area->End_Scan();

  Console_Line_End();
  Console_Write("Creating new attaches in " + name);
  Console_Line_End();
  for (PacketListEntry& entry : list) {
    if (entry.done) continue;
    if (bink != nullptr)
      Create_Bink_Attach(*bink, entry);
    else
      Create_Fido_Attach(entry);
  }
  Message_Clear(scratch);
  return true;
}

void PackPktStatement::Delete_Old_Bundles() {
  const std::string_view code = Weekday_Code(weekday);
  DirSearch search;
  if (search.First(pack_directory + "*", 0) != 0) return;
  for (const FoundEntry& e : search.Entries()) {
    if ((e.attributes & attr::kDirectory) != 0 || e.size != 0) {
      listed.insert(Lower(e.name));
      continue;
    }
    std::size_t dot = e.name.find_last_of('.');
    std::string_view extension =
        dot == std::string::npos ? std::string_view() : std::string_view(e.name).substr(dot);
    if (extension.size() >= 3 && Str_Equal_Nocase(extension.substr(1, 2), code)) {
      listed.insert(Lower(e.name));
      continue;
    }
    if (!File_Delete_Wait(pack_directory + e.name)) listed.insert(Lower(e.name));
  }
}

void PackPktStatement::Scan_Packets() {
  DirSearch search;
  if (search.First(pack_directory + "*.pkt", 0) != 0) return;
  auto* routing = dynamic_cast<DataDefinition*>(routing_data);
  for (const FoundEntry& e : search.Entries()) {
    if ((e.attributes & attr::kDirectory) != 0) continue;
    // An attach names its file by the first word of a subject or flow
    // line, which is looked up as a mask: a name with a blank would be read
    // back as another file, one with a wildcard as any file; its line would
    // be dropped as stale, or outlive its packet, run after run.
    if (e.name.find_first_of(" \t*?") != std::string::npos) {
      Log_Line(e.name + " not attached : blank or wildcard in the name", 'P');
      continue;
    }
    NetAddress destination;
    if (!Read_Pkt_Header(pack_directory, e.name, destination)) continue;
    PacketListEntry entry;
    entry.address = destination;
    if (routing != nullptr) {
      Message_Init(scratch);
      scratch.to_address = destination;
      MessageKey key;
      Message_Key_Init_To(key, scratch);
      DataItem* item = routing->Find_Item(0, key);
      key.Done();
      const NetAddress* target = item != nullptr ? item->Get_Second_Address() : nullptr;
      if (target != nullptr) Address_Merge(*target, entry.address);
    }
    entry.file_name = e.name.substr(0, 254);
    list.push_back(std::move(entry));
  }
  // Newest listed first.
  std::reverse(list.begin(), list.end());
}

void PackPktStatement::Skip_Node_Packets(const NetAddress& address) {
  bool logged = false;
  for (PacketListEntry& entry : list) {
    if (!Address_Match(address, entry.address, false)) continue;
    entry.done = true;
    if (!logged) Log_Line(" SESSION with " + Address_Text(address) + " will be skipped", '@');
    logged = true;
  }
}

bool PackPktStatement::Take_Lock(PacketListEntry& entry, const NetAddress& node, bool lock_each) {
  if (!lock_each || Semaphores_Acquire(node, semaphore_data)) return true;
  if (in_session_skip) {
    Log_Line(" SESSION with " + Address_Text(node) + " will be skipped", 'P');
    entry.done = true;
  } else {
    Log_Line(" SESSION with " + Address_Text(node) + " will create new attach", 'P');
  }
  return false;
}

void PackPktStatement::Extend_Attach(Message& attach, const NetAddress& node, const NetAddress& match,
                                     bool lock_each) {
  const HeapString* subject = Message_Get_Subject(attach);
  if (subject == nullptr) return;
  std::string word = First_Word(subject->view());
  Drop_Prefix(word);
  if (word.empty()) return;
  const std::string_view directory = Path_Directory_Part(word);
  if (!Str_Equal_Nocase(directory, pack_directory)) return;
  // The attached file as it stands on disk; missing or empty: not extended.
  // The name as this system wrote it is asked for first: the folder, which
  // the archiver changes at every run, is read only for another case.
  std::string attached(Path_Name_Part(word));
  ExactEntry file = Platform_Exact_Entry(pack_directory + attached);
  if (!file.exists) {
    attached = File_Name_On_Disk(pack_directory, attached);
    if (attached.empty()) return;
    file = Platform_Exact_Entry(pack_directory + attached);
  }
  if (!file.plain || file.size == 0) return;
  const bool plain_packet = Is_Packet_Name(attached);

  for (PacketListEntry& entry : list) {
    if (entry.done) continue;
    if (plain_packet) {
      if (Str_Equal_Nocase(entry.file_name, attached)) {
        entry.done = true;
        continue;
      }
      if (!Address_Match(match, entry.address, false)) continue;
      if (!Take_Lock(entry, node, lock_each)) continue;
      Merge_Pkts(pack_directory + entry.file_name, pack_directory + attached, entry.address);
      entry.done = true;
    } else {
      if (!Address_Match(match, entry.address, false)) continue;
      Address_Merge(node, attach.to_address);
      attach.route_to = attach.to_address;
      PackerStatement* packer = nullptr;
      DataItem* item = nullptr;
      Find_Address_Packer(packer, item, attach, Packer_Data());
      if (packer == nullptr || packer->packer_command.absent() || packer->packer_command.view().empty())
        continue;
      if (!Take_Lock(entry, node, lock_each)) continue;
      // A packet whose name the bundle holds gets another name first, or
      // the archiver would replace the waiting one; when it cannot, it gets
      // a new bundle.
      const std::string bundle_path = pack_directory + attached;
      if (Free_Name_In_Bundle(entry, bundle_path)) {
        if (Run_Packer(pack_directory, entry.file_name, attached, entry.address, *packer))
          bundle_names.Added(bundle_path, entry.file_name);
        entry.done = true;
      }
    }
    if (lock_each) Semaphores_Release(node, semaphore_data);
  }
}

void PackPktStatement::Scan_Fido_Attaches() {
  if (!target_area->First_Message(0)) return;
  do {
    Console_Write(".");
    Message_Clear(scratch);
    if (!target_area->Read_Message(scratch, false)) continue;
    // Only attaches this system made count: a message from elsewhere that
    // calls itself ours never reaches a bundle.
    const HeapString* from = Message_Get_From_Name(scratch);
    if (!scratch.made_here || !scratch.attributes.has(kAttrFILE) || scratch.attributes.has(kAttrSENT) ||
        from == nullptr || !Str_Equal_Nocase(Str_Trim(from->view()).view(), kAttachSender))
      continue;
    const HeapString* subject = Message_Get_Subject(scratch);
    std::string text = subject != nullptr ? std::string(subject->view()) : std::string();
    Drop_Prefix(text);
    if (Starts_With_Nocase(text, pack_directory) && !File_Exists(text, 0x27, 0)) {
      Console_Write("#");
      if (target_area->Delete_Message(scratch))
        Log_Line("Attach for non existant Bundle deleted : " + std::string(subject->view()), '@');
    }
    Console_Write("*");
    const NetAddress node = scratch.to_address;
    Address_To_Pointnet(scratch);
    const NetAddress match = scratch.to_address;
    Extend_Attach(scratch, node, match, true);
  } while (target_area->Next_Message(0));
  Message_Clear(scratch);
}

void PackPktStatement::Scan_Bink_Attaches(BinkArea& area) {
  Write_Left_Lines(area);
  // Interim flow files an earlier run left when a flow file was busy.
  DirSearch interim;
  if (interim.First(pack_directory + "*.?if", 0) == 0) {
    for (const FoundEntry& e : interim.Entries()) {
      if ((e.attributes & attr::kDirectory) != 0) continue;
      std::size_t dot = e.name.find_last_of('.');
      if (dot == std::string::npos || e.name.size() != dot + 4) continue;
      Console_Write("*");
      std::string extension;
      extension += static_cast<char>(e.name[dot + 1] | 0x20);
      extension += "lo";
      Make_Outbound_Entry(area, pack_directory + e.name, extension);
    }
  }

  OutboundSearch search;
  search.address_pattern = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  search.extension_pattern = "?LO";
  search.since_time = 0;
  search.restart_zones = true;
  while (Find_Next_Outbound_File(search, area.Place())) {
    Console_Write(".");
    const NetAddress node_file = search.found_address;
    if (!Semaphores_Acquire(node_file, semaphore_data)) {
      Skip_Node_Packets(node_file);
      continue;
    }
    // The node's bundles grow and its lines go under its busy flag.
    NodeBusyFlag busy;
    if (!busy.Take(area.outbound_root.view(), node_file, area.Default_Zone())) {
      Skip_Node_Packets(node_file);
      Semaphores_Release(node_file, semaphore_data);
      continue;
    }
    const std::string flow_path(search.found_path.view());
    LoadedFile flow;
    if (!flow.Open(flow_path, true)) {
      // A flow file a mailer holds open: the node's packets get a new
      // attach, written to an interim flow file when the file is still held.
      Semaphores_Release(node_file, semaphore_data);
      continue;
    }
    const std::vector<uint8_t>& bytes = flow.bytes();
    std::size_t last = 0;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
      std::size_t end = pos;
      while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
      std::size_t after = end;
      if (after < bytes.size() && bytes[after] == '\r') ++after;
      if (after < bytes.size() && bytes[after] == '\n') ++after;
      if (after == end) ++after;  // a lone LF
      after = std::min(after, bytes.size());
      const std::string_view line(reinterpret_cast<const char*>(bytes.data()) + pos, end - pos);
      pos = after;
      std::string word = First_Word(line);
      if (word.empty() || word.front() == ';') continue;
      Drop_Prefix(word);
      if (!Starts_With_Nocase(word, pack_directory)) {
        last = after;
        continue;
      }
      Message_Init(scratch);
      Address_Merge(node_file, scratch.to_address);
      Pointnet_To_4D(&area, scratch);
      const NetAddress node = scratch.to_address;
      if (!File_Exists(word, 0x27, 0)) {
        Console_Write("#");
        flow.Cut(last, after);
        Log_Line("Attach for non existant Bundle " + word + " deleted", '@');
        Log_Line(" Dest : " + Address_Text(node) + "  FLO : " + flow_path, '@');
      } else {
        Console_Write("*");
        Message_Set_Subject(scratch, word);
        Extend_Attach(scratch, node, node_file, false);
      }
      last = after;
    }
    if (flow.Has_Cuts()) flow.Apply_Cuts();
    flow.Close();
    busy.Release();
    Semaphores_Release(node_file, semaphore_data);
    Message_Clear(scratch);
  }
}

void PackPktStatement::Attach_File(PacketListEntry& entry, const NetAddress& log_address,
                                   std::string& attach_text,
                                   const std::function<bool(const std::string&)>& before_packing) {
  PackerStatement* packer = nullptr;
  DataItem* item = nullptr;
  Find_Address_Packer(packer, item, scratch, Packer_Data());
  const bool packs =
      packer != nullptr && packer->packer_command.present() && !packer->packer_command.view().empty();
  Add_Fixed_Attributes(scratch, packs);
  Apply_Item_Sets(scratch, item);
  if (item != nullptr && dynamic_cast<BinkArea*>(target_area) == nullptr)
    scratch.attributes_as_read = scratch.attributes;
  if (packs) {
    const PString bundle =
        Bundle_Name(scratch.from_address, scratch.to_address, pack_directory, weekday, &listed);
    const std::string bundle_path = pack_directory + std::string(bundle.view());
    attach_text = bundle_path;
    if (before_packing && !before_packing(attach_text)) return;
    // Only a bundle the archiver made is logged as attached: a failed run
    // has logged its error and left the packet for a later run. What a
    // failed archiver left under the new name goes: the packet is back.
    if (!Run_Packer(pack_directory, entry.file_name, bundle.view(), entry.address, *packer)) {
      if (Platform_Exact_Entry(bundle_path).plain) File_Delete_Wait(bundle_path);
      return;
    }
    bundle_names.Added(bundle_path, entry.file_name);
    entry.done = true;
    Log_Line("Creating Attach : " + std::string(bundle.view()) + " for " + Address_Text(log_address), 'P');
  } else {
    entry.done = true;
    attach_text = pack_directory + entry.file_name;
    Log_Line("Creating Attach : " + entry.file_name + " for " + Address_Text(log_address), 'P');
  }
}

void PackPktStatement::Create_Fido_Attach(PacketListEntry& entry) {
  Message_Init(scratch);
  Console_Write(".");
  scratch.source_area = target_area;
  Address_Merge(entry.address, scratch.to_address);
  scratch.intl_destination = entry.address;
  scratch.route_to = scratch.to_address;
  const NetAddress match = scratch.to_address;
  Message_Set_From_Name(scratch, kAttachSender);
  scratch.to_name = New_Str(SysopName.view());
  scratch.from_address.zone = scratch.to_address.zone;
  Message_Set_Via_Line(scratch, target_area->Get_System_Data());
  if (scratch.system_address != nullptr) scratch.from_address = *scratch.system_address;
  scratch.intl_origin = scratch.from_address;
  Message_Make_Msgid(scratch);
  Pointnet_To_4D(target_area, scratch);
  const NetAddress node = scratch.to_address;

  // The message is stored before the archiver runs: a run that dies while
  // the archiver (or the packing of the node's other packets) is at work
  // leaves a bundle that a message names, which the next run extends, or a
  // message without its bundle, which the next run deletes; never a bundle
  // that is not sent. A message that cannot be stored lets nothing be
  // packed: the packet waits for a later run.
  auto* folder = dynamic_cast<FidoArea*>(target_area);
  bool tried = false;
  int32_t number = 0;  // the stored message's, 0 while none is
  auto store = [&](const std::string& text) {
    tried = true;
    Message_Set_Date_Now(scratch);
    Message_Set_Subject(scratch, (BinkleyMode ? Prefix_Of(scratch) : std::string()) + text);
    scratch.made_here = true;
    if (!target_area->Add_Message(scratch)) {
      Report_Error(kErrorWriteFault, " Failed creating mail attach message for : " + Address_Text(node));
      return false;
    }
    if (folder != nullptr) number = folder->next_free_number - 1;
    return true;
  };
  // Rewrites or deletes the stored message; the area's walk position is
  // kept.
  auto at_stored = [&](const std::function<void()>& work) {
    if (folder == nullptr || number == 0) return;
    const int32_t kept = folder->Get_Current_Number();
    folder->Set_Current_Number(number);
    work();
    folder->Set_Current_Number(kept);
  };
  std::string attach_text;
  Attach_File(entry, node, attach_text, store);
  if (!tried && entry.done && !store(attach_text)) entry.done = false;  // a plain packet
  if (entry.done) {
    const NetAddress stored_to = scratch.to_address;
    Extend_Attach(scratch, node, match, false);
    // What the packing changed in the message goes into the stored one.
    if (scratch.to_address != stored_to)
      at_stored([&] {
        if (!target_area->Rewrite_Message(scratch))
          Report_Error(kErrorWriteFault, " Failed creating mail attach message for : " + Address_Text(node));
      });
  } else {
    // A bundle the archiver did not make keeps no message.
    at_stored([&] { target_area->Delete_Message(scratch); });
  }
  Message_Clear(scratch);
}

void PackPktStatement::Create_Bink_Attach(BinkArea& area, PacketListEntry& entry) {
  Message_Init(scratch);
  Console_Write(".");
  scratch.source_area = target_area;
  Address_Merge(entry.address, scratch.to_address);
  scratch.intl_destination = entry.address;
  scratch.route_to = scratch.to_address;
  const NetAddress match = scratch.to_address;
  Pointnet_To_4D(target_area, scratch);
  const NetAddress node = scratch.to_address;

  // The node's flow file and bundle change under its lock and its busy
  // flag, so a mailer never starts a session in between.
  const PString base = Semaphores_Acquire(node, semaphore_data)
                           ? Outbound_Name(area.outbound_root.view(), entry.address, area.Default_Zone())
                           : PString();
  NodeBusyFlag busy;
  if (base.empty() || !busy.Take(area.outbound_root.view(), entry.address, area.Default_Zone())) {
    Log_Line(" SESSION with " + Address_Text(node) + " will be skipped", 'P');
    if (!base.empty()) Semaphores_Release(node, semaphore_data);
    Message_Clear(scratch);
    return;
  }
  // The flow line names the bundle only once the archiver has made it
  // whole. Until then a record beside it holds the line: a run that dies
  // in between leaves it, and the next run writes the line.
  std::string record;
  auto note_line = [&](const std::string& text) {
    record = Write_Line_Record(entry.address, Flow_Flavour(scratch), Prefix_Of(scratch) + text + "\r\n");
    return !record.empty();
  };
  std::string attach_text;
  Attach_File(entry, match, attach_text, note_line);
  if (entry.done) {
    Address_Merge(node, scratch.to_address);
    scratch.route_to = scratch.to_address;
    const std::string line = Prefix_Of(scratch) + attach_text + "\r\n";
    const char flavour = Flow_Flavour(scratch);
    const std::string flow_path = std::string(base.view()) + "." + flavour + "lo";
    const bool written =
        Append_Flow_Line(flow_path, line) || !Write_Interim_Flow(entry.address, flavour, line).empty();
    // Without a line the record stays for the next run.
    if (written && !record.empty()) Delete_Own(record);
    Message_Set_Subject(scratch, line.substr(0, line.size() - 2));
    Extend_Attach(scratch, node, match, false);
  } else if (!record.empty()) {
    Delete_Own(record);
  }
  busy.Release();
  Semaphores_Release(node, semaphore_data);
  Message_Clear(scratch);
}

std::string PackPktStatement::Write_Line_Record(const NetAddress& address, char flavour,
                                                const std::string& line) {
  std::string word = First_Word(line);
  Drop_Prefix(word);
  ByteWriter record;
  record.Word(address.zone);
  record.Word(address.net);
  record.Word(address.node);
  record.Word(address.point);
  std::string content(reinterpret_cast<const char*>(record.bytes().data()), record.size());
  content += flavour;
  content += line;
  const std::string path = word + std::string(kLineRecordExtension);
  // One a killed run left for the same name is the same bundle's.
  if (Platform_Exact_Entry(path).exists) File_Delete_Wait(path);
  const uint16_t code = Platform_Create_Own(path, content);
  if (code == 0) return path;
  Report_Error(code, " " + path);
  return std::string();
}

void PackPktStatement::Write_Left_Lines(BinkArea& area) {
  DirSearch search;
  if (search.First(pack_directory + "*" + std::string(kLineRecordExtension), 0) != 0) return;
  for (const FoundEntry& e : search.Entries()) {
    if ((e.attributes & attr::kDirectory) != 0) continue;
    const std::string path = pack_directory + e.name;
    FileRec f;
    if (!File_Open_Wait(f, path, OpenReadDenyNone)) continue;
    std::string content(static_cast<std::size_t>(std::min<int64_t>(e.size, 1024)), '\0');
    uint32_t done = 0;
    const uint16_t code = Block_Read(f, content.data(), static_cast<uint32_t>(content.size()), done);
    File_Close(f, path);
    content.resize(code == 0 ? done : 0);
    const std::string bundle = path.substr(0, path.size() - kLineRecordExtension.size());
    const ExactEntry file = Platform_Exact_Entry(bundle);
    std::string line =
        content.size() > kAddressRecord + 1 ? content.substr(kAddressRecord + 1) : std::string();
    std::string word = First_Word(line);
    Drop_Prefix(word);
    // A record whose bundle was never made (or is sent) has nothing to say.
    if (!file.plain || file.size == 0 || !Str_Equal_Nocase(word, bundle) || line.size() < 2 ||
        line.substr(line.size() - 2) != "\r\n") {
      File_Delete_Wait(path);
      continue;
    }
    ByteReader in(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(content.data()), kAddressRecord));
    NetAddress address;
    address.zone = in.Word();
    address.net = in.Word();
    address.node = in.Word();
    address.point = in.Word();
    const char flavour = static_cast<char>(Lower(content.substr(kAddressRecord, 1))[0]);
    Message_Init(scratch);
    Address_Merge(address, scratch.to_address);
    Pointnet_To_4D(&area, scratch);
    const NetAddress node = scratch.to_address;
    Message_Clear(scratch);
    if (!Semaphores_Acquire(node, semaphore_data)) continue;
    const PString base = Outbound_Name(area.outbound_root.view(), address, area.Default_Zone());
    NodeBusyFlag busy;
    if (!base.empty() && busy.Take(area.outbound_root.view(), address, area.Default_Zone())) {
      const std::string flow_path = std::string(base.view()) + "." + flavour + "lo";
      if (Flow_File_Names(flow_path, bundle) || Append_Flow_Line(flow_path, line)) {
        Log_Line("Creating Attach : " + bundle.substr(pack_directory.size()) + " for " + Address_Text(node) +
                     " (left by an earlier run)",
                 'P');
        File_Delete_Wait(path);
      }
      busy.Release();
    }
    Semaphores_Release(node, semaphore_data);
  }
}

bool PackPktStatement::Flow_File_Names(const std::string& flow_path, const std::string& file) {
  if (!Platform_Exact_Entry(flow_path).exists) return false;
  LoadedFile flow;
  if (!flow.Open(flow_path, true)) return false;
  const std::vector<uint8_t>& bytes = flow.bytes();
  for (const FileLine& line : Split_File_Lines(bytes)) {
    std::string word = First_Word(line.text);
    Drop_Prefix(word);
    if (Str_Equal_Nocase(word, file)) return true;
  }
  return false;
}

bool PackPktStatement::Free_Name_In_Bundle(PacketListEntry& entry, const std::string& bundle_path) {
  const std::unordered_set<std::string>& held = bundle_names.Of(bundle_path);
  if (held.count(Lower(entry.file_name)) == 0) return true;
  for (int tries = 0; tries < 1000; ++tries) {
    const PString name = Next_Packet_Name("pkt");
    const std::string taken(name.view());
    if (held.count(taken) != 0 || listed.count(taken) != 0) continue;
    const uint16_t code =
        Result_Code(Platform_Rename(pack_directory + entry.file_name, pack_directory + taken));
    if (code == 0) {
      Log_Line("   " + entry.file_name + " renamed " + taken + " : " +
                   bundle_path.substr(pack_directory.size()) + " holds that name",
               'P');
      listed.insert(taken);
      entry.file_name = taken;
      return true;
    }
    if (code != 5 && code != 65 && code != 80) {
      Report_Error(code, " " + pack_directory + entry.file_name + " -> " + taken);
      return false;
    }
  }
  return false;
}

bool PackPktStatement::Append_Flow_Line(const std::string& path, const std::string& line, int64_t* at) {
  FileRec f;
  if (!File_Open_Wait(f, path, OpenReadWriteDenyAll)) return false;
  std::string text;
  int64_t size = 0;
  uint16_t code = File_Size(f, size);
  if (code == 0 && size > 0) {
    // A last line without its end gets one first.
    uint8_t last = 0;
    uint32_t done = 0;
    code = Block_Read_At(f, size - 1, &last, 1, done);
    if (last == '\r')
      text = "\n";
    else if (last != '\n')
      text = "\r\n";
  }
  if (at != nullptr) *at = size + static_cast<int64_t>(text.size());
  text += line;
  // Written at the end found, in one call: nothing lands anywhere else.
  const bool looked = code == 0;
  if (looked) code = Block_Write_At(f, size, text.data(), static_cast<uint32_t>(text.size()));
  if (code != 0) {
    // Cut back to what was there; the line goes to an interim file instead.
    Report_Error(code, path);
    if (looked) File_Truncate_At(f, size);
    File_Close(f, path);
    return false;
  }
  File_Close(f, path);
  return true;
}

std::string PackPktStatement::Write_Interim_Flow(const NetAddress& address, char flavour, const std::string& line) {
  FileRec f;
  PString temp_name;
  if (Temp_File_Create(f, pack_directory, temp_name, OpenWriteDenyAll)) {
    const std::string temp_path = pack_directory + std::string(temp_name.view());
    ByteWriter record;
    record.Word(address.zone);
    record.Word(address.net);
    record.Word(address.node);
    record.Word(address.point);
    uint16_t code = Block_Write(f, record.bytes().data(), static_cast<uint32_t>(record.size()));
    if (code == 0) code = Block_Write(f, line.data(), static_cast<uint32_t>(line.size()));
    const bool written = code == 0;
    if (File_Close(f, temp_path) && written) {
      // Names taken count on; a directory that refuses every name ends it.
      for (uint32_t counter = 0; counter < kInterimNamesMax; ++counter) {
        std::string name = pack_directory + std::string(Hex_Digits(counter, 8).view()) + "." + flavour + "if";
        Console_Write(" " + name);
        const uint16_t code = Platform_Rename(temp_path, name);
        Console_Write(std::string(13, '\b'));
        if (code == 0) {
          Log_Line("   " + name + "  created for " + Address_Text(address), '|');
          return name;
        }
        if (code != 5 && code != 65 && code != 80) {
          Report_Error(code, " -> " + name);
          break;
        }
      }
      File_Delete_Wait(temp_path);
    }
  }
  Report_Error(kErrorWriteFault, " Creating Attach - Mail may be lost");
  return std::string();
}

}  // namespace zelnor

// Storing messages in a BINKAREA: interim packets and interim flow and
// request files in the work directory, and folding interim files into the
// outbound.
#include <vector>

#include "base/address.h"
#include "base/codec.h"
#include "base/file_info.h"
#include "base/file_ops.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "base/log.h"
#include "base/strings.h"
#include "core/message.h"
#include "data/attach_names.h"
#include "outbound/bink_area.h"
#include "outbound/flow_lines.h"
#include "outbound/node_lock.h"
#include "outbound/outbound_names.h"
#include "platform/dir_search.h"
#include "platform/path_ops.h"

namespace zelnor {

namespace {

constexpr std::size_t kAddressRecord = 8;

int64_t Size_Of(std::string_view path) {
  DirSearch search;
  if (search.First(path, 0) != 0) return 0;
  return search.Entry().size;
}

// A path from mail made elsewhere becomes a flow line only when CHECKPATH
// found it in one of its directories in this run and the path is an
// absolute one, without "..", naming a plain file here. The Local
// attribute and a CHECKEDPATH attribute count for nothing: either can be
// set on any message.
bool Trusted_Attach(const Message& message, std::string_view path) {
  if (message.made_here) return true;
  if (path.empty() || path.front() != '/' || path.find("..") != std::string_view::npos) return false;
  return Attach_Source(message, path).state == AttachName::kUse;
}

// The subject, also of a copy that still shares it with its original.
std::string_view Subject_Of(const Message& message) {
  const HeapString* subject = Message_Get_Subject(message);
  return subject != nullptr ? subject->view() : std::string_view();
}

void Split_Words(std::string_view text, std::vector<std::string>& words) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    std::size_t end = text.find(' ', pos);
    if (end == std::string_view::npos) end = text.size();
    if (end > pos) words.emplace_back(text.substr(pos, std::min<std::size_t>(end - pos, 254)));
    pos = end;
  }
}

}  // namespace

bool BinkArea::Write_Message(Message& message) {
  if (message.attributes.has(kAttrDUMMYATTACH)) return true;
  return MessageArea::Write_Message(message);
}

bool BinkArea::Begin_Write(Message& message) {
  if (!message.attributes.has(kAttrDUMMYATTACH) && !PacketArea::Begin_Write(message)) return false;
  if (message.attributes.has(kAttrIGNOREATTACH)) return true;
  const bool file = message.attributes.has(kAttrFILE);
  const bool request = message.attributes.has(kAttrREQUEST);
  if (!file && !request && !message.attributes.has(kAttrDUMMYATTACH)) return true;
  if (Subject_Of(message).empty()) return true;
  return Write_Interim_Lines(message);
}

bool BinkArea::Write_Interim_Lines(Message& message) {
  const NetAddress destination = message.route_to;
  const bool file = message.attributes.has(kAttrFILE);
  const bool request = message.attributes.has(kAttrREQUEST);
  PString extension;
  extension += Flavour_Flow_Letter(Message_Flavour(message));
  extension += request ? "ir" : "if";

  std::string lines;
  bool refused_any = false;
  if (file) {
    std::vector<std::string> words;
    Split_Words(Subject_Of(message), words);
    for (const std::string& word : words) {
      std::string_view path = word;
      char prefix = 0;
      if (!path.empty() && (path.front() == '^' || path.front() == '#')) {
        prefix = path.front();
        path.remove_prefix(1);
      }
      if (!Trusted_Attach(message, path)) {
        refused_any = true;
        PString refused = "Attach from elsewhere refused : ";
        refused += word;
        Log_Line(refused.view(), '!');
        continue;
      }
      if (prefix == 0)
        prefix = message.attributes.has(kAttrTFS) ? '#' : message.attributes.has(kAttrKFS) ? '^' : 0;
      std::string line;
      if (prefix != 0) line += prefix;
      line += path;
      PString logged = "   ";
      logged += extension;
      logged += " : ";
      logged += line;
      Log_Line(logged.view(), '@');
      lines += line;
      lines += "\r\n";
    }
  }
  if (request) {
    for (const std::string& word : Subject_Words(Subject_Of(message))) {
      PString logged = "   Written to ";
      logged += extension;
      logged += " : ";
      logged += word;
      Log_Line(logged.view(), '@');
      lines += word;
      lines += "\r\n";
    }
  }

  // Nothing left to send: no flow file for it.
  if (lines.empty() && refused_any) return true;
  PString existing = Open_Packet_Path(destination, extension);
  const bool append = !existing.empty() && Size_Of(existing.view()) > 0;
  FileRec f;
  PString temp_path;
  uint16_t code = 0;
  if (append) {
    if (!File_Open_Wait(f, existing.view(), OpenWriteDenyAll)) return false;
    int64_t end = 0;
    code = File_Size(f, end);
    if (code == 0) code = File_Seek(f, end);
  } else {
    PString temp_name;
    if (!Temp_File_Create(f, directory.view(), temp_name, OpenWriteDenyAll)) return false;
    temp_path = directory;
    temp_path += temp_name;
    ByteWriter record;
    record.Word(destination.zone);
    record.Word(destination.net);
    record.Word(destination.node);
    record.Word(destination.point);
    code = Block_Write(f, record.bytes().data(), static_cast<uint32_t>(record.size()));
  }
  if (code == 0 && !lines.empty()) code = Block_Write(f, lines.data(), static_cast<uint32_t>(lines.size()));
  const PString& written = append ? existing : temp_path;
  if (code != 0) {
    Report_Error(code, written.view());
    File_Close(f, written.view());
    if (!append) File_Delete_Wait(temp_path.view());
    return false;
  }
  FileRec closing = std::move(f);
  if (!File_Close(closing, written.view(), code)) {
    Report_Error(code, " in BINK Message Write");
    if (!append) File_Delete_Wait(temp_path.view());
    return false;
  }
  if (append) return true;
  PString path;
  return Name_New_File(temp_path, destination, extension, path);
}

bool BinkArea::End_Write_New(Message& message) {
  if (message.attributes.has(kAttrDUMMYATTACH)) return true;
  if (!PacketArea::End_Write_New(message)) return false;
  // Lines written to interim flow or request files are not taken back:
  // neither is the message that goes with them.
  if (!message.attributes.has(kAttrIGNOREATTACH) &&
      (message.attributes.has(kAttrFILE) || message.attributes.has(kAttrREQUEST)))
    last_added = StoredCopy{};
  return true;
}

bool BinkArea::End_Write_Update(Message& message) {
  // The old copy leaves its file only once the new one is stored.
  if (!End_Write_New(message)) return false;
  return Delete_Message(message);
}

bool Make_Outbound_Entry(BinkArea& area, std::string_view interim_file, std::string_view target_extension) {
  FileRec f;
  if (!File_Open_Wait(f, interim_file, OpenReadDenyNone)) return false;
  uint8_t bytes[kAddressRecord];
  uint32_t done = 0;
  uint16_t code = Block_Read(f, bytes, kAddressRecord, done);
  File_Close(f, interim_file);
  if (code != 0 || done != kAddressRecord) {
    Report_Error(code != 0 ? code : 38, " In merge FLO-REQ");
    return false;
  }
  ByteReader in(bytes);
  NetAddress address;
  address.zone = in.Word();
  address.net = in.Word();
  address.node = in.Word();
  address.point = in.Word();
  if (!Node_Lock_Acquire(address, area.semaphore_data, area.outbound_root.view(), area.Default_Zone())) {
    PString line = "Session with ";
    line += Address_To_Str(address);
    line += " in progress. Making outbound skipped";
    Log_Line(line.view(), '@');
    return false;
  }
  PString base = Outbound_Name(area.outbound_root.view(), address, area.Default_Zone());
  bool merged = false;
  if (!base.empty()) {
    PString target = base;
    target += ".";
    for (char c : target_extension) target += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    merged = Merge_Flo_Req(interim_file, target.view(), address, kAddressRecord);
    // A crash or immediate request wakes the mailer through the flow file.
    std::size_t dot = interim_file.find_last_of('.');
    char letter = dot != std::string_view::npos && dot + 1 < interim_file.size()
                      ? Char_Upper(interim_file[dot + 1])
                      : ' ';
    bool request = target_extension.size() == 3 && Char_Upper(target_extension[0]) == 'R';
    if (merged && request && (letter == 'C' || letter == 'I')) {
      PString flow = base;
      flow += ".";
      flow += static_cast<char>(letter - 'A' + 'a');
      flow += "lo";
      File_Touch(flow.view());
      PString line = " Touched : ";
      line += flow;
      Log_Line(line.view(), 'P');
    }
  }
  Semaphores_Release(address, area.semaphore_data);
  return merged;
}

bool Merge_Flo_Req(std::string_view source, std::string_view target, const NetAddress& address,
                   uint16_t skip) {
  // The source is small: read whole, behind its skipped head.
  FileRec in;
  if (!File_Open_Wait(in, source, OpenReadDenyNone)) return false;
  int64_t size = File_Size(in);
  std::vector<uint8_t> body;
  if (size > skip) {
    body.resize(static_cast<std::size_t>(size - skip));
    uint32_t done = 0;
    const uint16_t code = Block_Read_At(in, skip, body.data(), static_cast<uint32_t>(body.size()), done);
    if (code != 0 || done != body.size()) {
      Report_Error(code != 0 ? code : 38, " In merge FLO-REQ");
      File_Close(in, source);
      return false;
    }
  }
  if (!File_Close(in, source)) return false;

  // Opened, or created when missing, never emptied: a target a failed
  // listing hides still keeps its lines.
  const bool existed = File_Exists(target, 0x27, 0);
  FileRec out;
  if (!File_Open_Wait(out, target, OpenReadWriteDenyAll)) {
    // An open refused after it made the file leaves it behind empty.
    if (!existed && Platform_Is_Plain_File(target) && Size_Of(target) == 0) File_Delete_Wait(target);
    return false;
  }
  // Every read and write below names its place: none goes elsewhere after
  // a positioning that failed, and a failed look fails the merge.
  int64_t old_size = 0;
  uint16_t code = File_Size(out, old_size);
  std::vector<uint8_t> tail;
  if (code == 0 && old_size > 0) {
    // The target's last line gets its end first, so two paths never join.
    uint8_t last = 0;
    uint32_t done = 0;
    code = Block_Read_At(out, old_size - 1, &last, 1, done);
    if (last == '\r') {
      tail.push_back('\n');
    } else if (last != '\n') {
      tail.push_back('\r');
      tail.push_back('\n');
    }
  }
  const bool looked = code == 0;
  tail.insert(tail.end(), body.begin(), body.end());
  if (looked && !tail.empty())
    code = Block_Write_At(out, old_size, tail.data(), static_cast<uint32_t>(tail.size()));
  bool failed = code != 0;
  if (failed) Report_Error(code, " In merge FLO-REQ ");
  auto restore = [&]() {
    if (!existed && old_size <= 0) {
      File_Close(out, target);
      File_Delete_Wait(target);
      return;
    }
    // Nothing was written without the size known.
    if (!looked) {
      File_Close(out, target);
      return;
    }
    if (!out.Is_Open() && !File_Open_Wait(out, target, OpenReadWriteDenyAll)) return;
    File_Truncate_At(out, old_size);
    File_Close(out, target);
  };
  if (failed) {
    restore();
    return false;
  }
  if (!File_Close(out, target) || !File_Delete_Wait(source)) {
    restore();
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

}  // namespace zelnor

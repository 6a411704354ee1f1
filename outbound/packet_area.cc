#include "outbound/packet_area.h"

#include <algorithm>
#include <cstring>

#include "base/address.h"
#include "base/date_time.h"
#include "base/file_ops.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "base/log.h"
#include "base/progress_word.h"
#include "base/strings.h"
#include "messages/system_data.h"
#include "outbound/node_lock.h"
#include "platform/dir_search.h"
#include "platform/path_ops.h"
#include "platform/result_codes.h"

namespace zelnor {

namespace {

constexpr uint16_t kErrorWriteTextline = 101;
// Rename codes that mean the name is taken: try the next one.
constexpr uint16_t kNameTaken[] = {5, 65, 80, 183};
constexpr int kNameTries = 1000;
constexpr std::size_t kAppendedKept = 256;

// Offered to a password list: the items compare its address only.
class AddressKey : public DataItem {
 public:
  explicit AddressKey(const NetAddress& address) : address(address) {}
  const NetAddress* Get_Address() override { return &address; }
  bool Match(uint8_t, DataItem&) override { return true; }

 private:
  NetAddress address;
};

bool Same_Destination(const NetAddress& a, const NetAddress& b) {
  auto word = [](uint16_t x, uint16_t y) { return x == y || x == 0xFFFF || y == 0xFFFF; };
  return word(a.zone, b.zone) && word(a.net, b.net) && word(a.node, b.node) && word(a.point, b.point);
}

bool Same_Text_Ignoring_Case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Char_Upper(a[i]) != Char_Upper(b[i])) return false;
  return true;
}

int64_t Size_Of(std::string_view path) {
  DirSearch search;
  if (search.First(path, 0) != 0) return 0;
  return search.Entry().size;
}

}  // namespace

bool PacketArea::PacketArea_Init(uint16_t statement_code, Statement* scope) {
  open_packets.clear();
  password_data = nullptr;
  semaphore_data = nullptr;
  busy = false;
  current_number = 0;
  read = ReadPacket{};
  return Area_Init(statement_code, scope);
}

void PacketArea::Done() {
  Free_Pkt_List();
  Drop_Write();
  MessageArea::Done();
}

void PacketArea::Free_Pkt_List() { open_packets.clear(); }

bool PacketArea::Begin_Scan() {
  bool was_free = !busy;
  busy = true;
  return was_free;
}

void PacketArea::End_Scan() { busy = false; }

NetAddress PacketArea::Own_Address(const NetAddress& destination) {
  SystemIdentity identity;
  if (System_Data_Find_Zone(system_data, destination.zone, identity) && identity.address != nullptr)
    return *identity.address;
  return MainAddress;
}

PString PacketArea::Packet_Password(const NetAddress& destination) {
  if (password_data == nullptr) return PString();
  AddressKey key(destination);
  DataItem* item = password_data->Find_Item(1, key);
  if (item == nullptr) return PString();
  const HeapString* text = item->Get_Text();
  if (text == nullptr) return PString();
  return PString(text->view().substr(0, 8));
}

bool PacketArea::Create_Packet(const NetAddress& destination, const NetAddress& own, const PString& extension,
                               PString& path) {
  FileRec temp;
  PString temp_name;
  if (!Temp_File_Create(temp, directory.view(), temp_name, OpenWriteDenyAll)) return false;
  PString temp_path = directory;
  temp_path += temp_name;
  PacketHeader header;
  header.origin = own;
  header.destination = destination;
  DateTimeRec now;
  DateTime_Now(now);
  header.year = now.year;
  header.month = static_cast<uint16_t>(now.month - 1);
  header.day = now.day;
  header.hour = now.hour;
  header.minute = now.minute;
  header.second = now.second;
  header.password = Packet_Password(destination);
  std::vector<uint8_t> bytes = Encode_Packet_Header(header);
  bytes.push_back(0);
  bytes.push_back(0);
  if (uint16_t code = Block_Write(temp, bytes.data(), static_cast<uint32_t>(bytes.size())); code != 0) {
    Report_Error(code, temp_path.view());
    File_Close(temp, temp_path.view());
    File_Delete_Wait(temp_path.view());
    return false;
  }
  if (!File_Close(temp, temp_path.view())) {
    File_Delete_Wait(temp_path.view());
    return false;
  }
  return Name_New_File(temp_path, destination, extension, path);
}

bool PacketArea::Name_New_File(const PString& temp_path, const NetAddress& destination,
                               const PString& extension, PString& path) {
  for (int tries = 0;; ++tries) {
    PString name = Next_Packet_Name(extension.view());
    if (Name_Taken(name.view())) {
      --tries;  // the names taken are finite: the loop still ends
      continue;
    }
    path = directory;
    path += name;
    // The new packet's name stands at the cursor while it is named.
    const std::string shown = " " + std::string(name.view());
    Show_Progress_Word(shown);
    uint16_t code = Platform_Rename(temp_path.view(), path.view());
    if (code == 0) {
      PString line = "   ";
      line += name;
      line += "  created for ";
      line += Address_To_Str(destination);
      Log_Line(line.view(), '|');
      Erase_Progress_Word(shown);
      OpenPacketNode node;
      node.address = destination;
      node.base_name = name.view().substr(0, 8);
      node.extension = name.view().substr(9);
      open_packets.push_front(node);
      return true;
    }
    Erase_Progress_Word(shown);
    bool taken = std::find(std::begin(kNameTaken), std::end(kNameTaken), code) != std::end(kNameTaken);
    if (!taken || tries >= kNameTries) {
      PString detail = " -> ";
      detail += path;
      Report_Error(code, detail.view());
      File_Delete_Wait(temp_path.view());
      return false;
    }
  }
}

PString PacketArea::Open_Packet_Path(const NetAddress& destination, const PString& extension) const {
  for (const OpenPacketNode& node : open_packets) {
    if (!Same_Destination(node.address, destination) ||
        !Same_Text_Ignoring_Case(node.extension.view(), extension.view()))
      continue;
    PString path = directory;
    path += node.base_name;
    path += ".";
    path += node.extension;
    return path;
  }
  return PString();
}

bool PacketArea::Begin_Write(Message& message) {
  Drop_Write();
  const NetAddress destination = message.route_to;
  const NetAddress own = Own_Address(destination);
  const PString extension = Get_Extension(message);
  PString path = Open_Packet_Path(destination, extension);
  int64_t size = path.empty() ? 0 : Size_Of(path.view());
  // A packet that holds no message any more (sent, or taken away) is not
  // written to again.
  bool made = false;
  if (size <= static_cast<int64_t>(kEmptyPacketSize)) {
    if (!Create_Packet(destination, own, extension, path)) return false;
    size = static_cast<int64_t>(kEmptyPacketSize);
    made = true;
  }
  if (!File_Open_Wait(write_file, path.view(), OpenReadWriteDenyAll)) return false;
  write_path = path;
  // The size found decides where the message goes: a failed look at it
  // must not put the message over the packet's others.
  if (const uint16_t code = File_Size(write_file, write_start); code != 0) {
    Report_Error(code, path.view());
    File_Close(write_file, path.view());
    return false;
  }
  write_size_before = made ? 0 : write_start;
  write_start -= 2;
  if (write_start < static_cast<int64_t>(kPacketHeaderSize))
    write_start = static_cast<int64_t>(kPacketHeaderSize);
  write_buffer = ByteWriter();
  writing = true;
  PString line = "   Routing to ";
  line += Address_To_Str(destination);
  line += "  ";
  line += path;
  Log_Line(line.view(), '@');
  return true;
}

bool PacketArea::Write_Header(Message& message) {
  if (!writing) return false;
  Encode_Packed_Message_Head(message, write_buffer);
  return true;
}

bool PacketArea::Write_Textline(std::string_view line) {
  if (!writing) {
    Report_Error(kErrorWriteTextline, " Fido_Write_textline");
    return false;
  }
  write_buffer.Bytes({reinterpret_cast<const uint8_t*>(line.data()), line.size()});
  return true;
}

void PacketArea::Drop_Write() {
  if (write_file.Is_Open()) File_Close(write_file, write_path.view());
  writing = false;
  write_buffer = ByteWriter();
}

bool PacketArea::End_Write_New(Message& message) {
  if (!writing) return false;
  if (write_failed) {
    // Nothing reached the file yet: the packet stays as it was.
    Drop_Write();
    return false;
  }
  write_buffer.Byte(0);  // the message's end
  write_buffer.Word(0);  // the packet's end
  // Every write names its place: none can land elsewhere after a
  // positioning that failed.
  const std::vector<uint8_t>& bytes = write_buffer.bytes();
  const uint8_t end_word[2] = {0, 0};
  uint16_t code = Block_Write_At(write_file, write_start, bytes.data(), static_cast<uint32_t>(bytes.size()));
  if (code != 0) {
    // Cut the partial message off and end the packet where it ended.
    Report_Error(code, " in PKT Message Write");
    if (Block_Write_At(write_file, write_start, end_word, 2) == 0)
      File_Truncate_At(write_file, write_start + 2);
    Drop_Write();
    return false;
  }
  writing = false;
  if (!File_Close(write_file, write_path.view())) {
    // Not stored, so not in the packet either: the caller keeps the
    // message where it is, and it must not go out twice.
    FileRec again;
    if (File_Open_Wait(again, write_path.view(), OpenReadWriteDenyAll)) {
      if (Block_Write_At(again, write_start, end_word, 2) == 0) File_Truncate_At(again, write_start + 2);
      File_Close(again, write_path.view());
    }
    write_buffer = ByteWriter();
    return false;
  }
  const int64_t size_after = write_start + static_cast<int64_t>(bytes.size());
  appended[++appended_count] = Appended{write_path, write_size_before, size_after};
  // Taken back only while the message it was stored for is treated: the
  // oldest are forgotten.
  if (appended.size() > kAppendedKept) appended.erase(appended.begin());
  last_added = StoredCopy{this, appended_count, static_cast<uint64_t>(size_after)};
  write_buffer = ByteWriter();
  PString line = "   written to Bundle ";
  line += Get_Name().view();
  Log_Line(line.view(), 'W');
  return true;
}

bool PacketArea::Take_Back(const StoredCopy& copy) {
  auto found = appended.find(copy.number);
  if (copy.area != this || found == appended.end()) return false;
  const Appended a = found->second;
  appended.erase(found);
  FileRec f;
  if (!File_Open_Wait(f, a.path.view(), OpenReadWriteDenyAll)) return false;
  int64_t size = 0;
  uint16_t code = File_Size(f, size);
  if (code == 0 && size != a.size_after) {
    // Written to or sent since: what stands behind the old end is not
    // this message alone.
    code = os2::kFileNotFound;
  }
  bool cut = false;
  if (code == 0 && a.size_before != 0) {
    // The old end word first: from then on every reader ends the packet
    // there, so the message is gone, and the cut only drops what no reader
    // takes (bytes it could not drop are stray bytes behind the end).
    const uint8_t end_word[2] = {0, 0};
    code = Block_Write_At(f, a.size_before - 2, end_word, 2);
    cut = code == 0;
    if (cut) {
      if (const uint16_t cut_code = File_Truncate_At(f, a.size_before); cut_code != 0)
        Report_Error(cut_code, a.path.view());
    }
  }
  const bool closed = File_Close(f, a.path.view());
  if (code != 0) {
    Report_Error(code, a.path.view());
    return false;
  }
  if (!closed && !cut) return false;
  // A packet made for this message holds nothing else: it goes.
  if (a.size_before == 0 && !File_Delete_Wait(a.path.view())) return false;
  PString line = "   Message taken back from ";
  line += a.path;
  Log_Line(line.view(), '!');
  return true;
}

bool PacketArea::Read_Header(Message& message) {
  const PackedMessage& m = read.message;
  Address_Merge(packet_address, message.route_to);
  message.from_address.zone = packet_address.zone;
  message.to_address.zone = packet_address.zone;
  message.from_address.net = m.origin.net;
  message.from_address.node = m.origin.node;
  message.to_address.net = m.destination.net;
  message.to_address.node = m.destination.node;
  AttributeSet bits = Attributes_From_Packed_Word(m.attributes);
  for (uint16_t code = kAttrPRIVATE; code <= kAttrUPDATE; ++code)
    if (bits.has(code)) message.attributes.add(code);
  // Mail from a packet is never this system's own.
  message.attributes.remove(kAttrLOCAL);
  message.date_text = New_Str(m.date);
  message.to_name = New_Str(m.to_name);
  message.from_name = New_Str(m.from_name);
  message.subject = New_Str(m.subject);
  message.cost = m.cost;
  read.text_position = 0;
  read.text_ended = false;
  return true;
}

bool PacketArea::Read_Textline(PString& line) {
  line.clear();
  if (read.text_ended) return false;
  const std::string& text = read.message.text;
  constexpr std::size_t kMaxLine = 254;
  if (read.text_position < text.size()) {
    // The line runs to its first CR, LF or NUL (included), at most 254
    // bytes; it is appended in one piece.
    const char* start = text.data() + read.text_position;
    std::size_t take = std::min(text.size() - read.text_position, kMaxLine);
    for (const char end : {'\r', '\n', '\0'})
      if (const void* at = std::memchr(start, end, take))
        take = static_cast<std::size_t>(static_cast<const char*>(at) - start) + 1;
    line += std::string_view(start, take);
    read.text_position += take;
  }
  if (read.text_position >= text.size()) read.text_ended = true;
  if (line.empty()) {
    read.text_ended = true;
    return false;
  }
  return true;
}

}  // namespace zelnor

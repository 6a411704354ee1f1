// The message areas that live on packets (PKTAREA, and the Binkley
// outbound's area): storing a message into the packet for its destination,
// and reading the packed messages of a packet.
//
// Writing: Begin_Write finds the packet this area made for the destination
// earlier in the run (same address and extension, still holding a message)
// or makes a new one under a temporary name, renamed once complete; the
// message is gathered in memory and End_Write_New appends it in one write
// behind the packet's last message. A failed write puts the packet back as
// it was.
//
// Reading: a subclass opens a packet with Load_Packet; the whole packet is
// read into memory and the messages are taken from there.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "base/codec.h"
#include "base/file_access.h"
#include "base/pstring.h"
#include "core/data_definition.h"
#include "messages/message_area.h"
#include "outbound/packet_file.h"

namespace zelnor {

struct OpenPacketNode {
  NetAddress address;
  PString base_name;  // eight hex digits
  PString extension;  // as written in the name
};

class PacketArea : public MessageArea {
 public:
  // PacketArea_Init: the common part of the constructors, after the
  // subclass has read its directory into `directory`.
  bool PacketArea_Init(uint16_t statement_code, Statement* scope);
  void Done() override;

  // Forget the packets made so far: the next message for any destination
  // starts a new packet.
  void Free_Pkt_List();

  bool Begin_Scan() override;
  void End_Scan() override;
  bool Rescan(uint32_t since) override { return false; }
  bool Begin_Write(Message& message) override;
  bool End_Write_New(Message& message) override;
  bool Read_Header(Message& message) override;
  bool Read_Textline(PString& line) override;
  bool Write_Header(Message& message) override;
  bool Write_Textline(std::string_view line) override;
  // Cuts a message End_Write_New appended in this run off its packet again:
  // the packet ends where it ended before (its end word written back
  // first, so it is whole at every step), and a packet made for that
  // message alone is deleted. Refused, reported, when the packet has
  // changed since (another message behind it, or sent).
  bool Take_Back(const StoredCopy& copy) override;
  // The packet's zone: that of the message's RouteTo, its destination.
  uint16_t Header_Zone(const Message& message) const override { return message.route_to.zone; }

  // The extension of the packet a message goes into ("pkt", "oip", ...).
  virtual PString Get_Extension(Message& message) = 0;

  PString directory;
  std::list<OpenPacketNode> open_packets;    // newest first
  DataDefinition* password_data = nullptr;   // PASSWORDADDRESS or VERSION7 items; not owned
  DataDefinition* semaphore_data = nullptr;  // the node lock's items; not owned
  bool busy = false;
  // The destination of the packet being read.
  NetAddress packet_address;

 protected:
  // The message at hand of the packet being read, and where the reading
  // stands.
  struct ReadPacket {
    PackedMessage message;
    std::size_t message_start = 0;  // where the message at hand starts
    std::size_t message_end = 0;    // just behind its closing NUL
    std::size_t text_position = 0;  // the next unread byte of its text
    bool text_ended = false;
  };
  ReadPacket read;

  // The own address for a destination: the area's SYSTEM item for the
  // zone, else MainAddress.
  NetAddress Own_Address(const NetAddress& destination);
  // The password for the destination from password_data, at most 8
  // characters; empty when there is none.
  PString Packet_Password(const NetAddress& destination);
  // Gives a complete temporary file of `directory` its final name: eight hex
  // digits of the packet counter and the extension, the next number while
  // a name is taken. Logs "   <name>  created for <destination>" and puts
  // the file at the head of open_packets. A failure is reported and the
  // temporary file deleted.
  bool Name_New_File(const PString& temp_path, const NetAddress& destination, const PString& extension,
                     PString& path);
  // True when a new file must not take `name` although the directory has
  // no file of that name (a bundle waiting in the directory holds it).
  virtual bool Name_Taken(std::string_view name) { return false; }
  // The packet or interim file this run made for the destination and
  // extension, as a path; empty when there is none.
  PString Open_Packet_Path(const NetAddress& destination, const PString& extension) const;

 private:
  // A message appended in this run, by the number its StoredCopy carries.
  struct Appended {
    PString path;
    int64_t size_before = 0;  // 0: the packet was made for the message
    int64_t size_after = 0;
  };
  std::map<int32_t, Appended> appended;
  int32_t appended_count = 0;

  bool Create_Packet(const NetAddress& destination, const NetAddress& own, const PString& extension,
                     PString& path);
  void Drop_Write();

  FileRec write_file;
  PString write_path;
  int64_t write_start = 0;  // where the message goes: the old end word
  int64_t write_size_before = 0;  // the packet's size then; 0 for a new one
  ByteWriter write_buffer;
  bool writing = false;
};

}  // namespace zelnor

// PKTAREA: a directory of packets (*.pkt) as a message area.
//
// As a destination it writes each message into a packet per destination.
// As a source it presents the messages of every packet newer than the
// stamp, one packet at a time under the node lock of its destination;
// killed and moved messages are cut out of their packet when the packet is
// done, and a packet left without messages is deleted.
//
// While a packet is read it is named <name>.held: each message stored
// elsewhere or killed is marked gone in the file at once (one byte, see
// kGoneMessageWord), so a run that dies leaves every message in exactly one
// place; the next run reads the .held packets first and passes over what is
// marked. At the packet's end the packet without its gone messages is
// written whole to a temporary file that replaces the .held file in one
// step, and then takes its name back, or the .held file is deleted when
// nothing is left. Other programs toss only *.pkt, so they never see a
// packet with marks in it.
//
// A damaged packet is never cut short or deleted: the messages before the
// damage are handled (and the killed ones cut), then the file is renamed
// aside to <name>.bad with a `!` line naming the offset and the fault. A
// file shorter than a header is left alone (it may still be growing), and
// so is a packet whose type is not 2 (renamed aside).
#pragma once

#include <deque>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "outbound/loaded_file.h"
#include "outbound/packet_area.h"

namespace zelnor {

class PktArea : public PacketArea {
 public:
  // PktArea_Init: "PKTAREA <directory> <area name> [<SYSTEM data>]
  // [<password data>] [<semaphore data>]".
  bool PktArea_Init(uint16_t statement_code, Statement* scope);
  void Done() override;

  void End_Scan() override;
  bool First_Message(uint32_t since) override;
  bool Next_Message(uint32_t since) override;
  bool Open_Message(Message& message) override { return true; }
  bool Delete_Message(Message& message) override;
  // Mail in a packet for this system's node that is meant for one of its
  // points is routed to that point (RouteTo takes the point of TOPT), as
  // the same message from a *.MSG folder is. Always true.
  bool Close_Message(Message& message) override;
  bool End_Write_Update(Message& message) override;
  PString Get_Extension(Message& message) override { return "pkt"; }

 protected:
  // The packet names that the bundles of the directory hold: a new packet
  // never takes one, or the archiver would replace the waiting packet of
  // that name when the new one is packed into the same bundle. The
  // bundles are read at the first new packet of the run; the counter only
  // moves on after that, past every name the run has given.
  bool Name_Taken(std::string_view name) override;

 public:
  // The packets still to be read in this scan; the front is being read.
  std::deque<PString> packet_names;
  NetAddress origin_address;

 private:
  bool Open_Next_Packet();
  // Ends the open packet: cuts what was killed, deletes an empty packet or
  // renames a damaged one aside, gives the node lock back.
  void End_Packet(bool damaged, std::size_t fault_offset, const std::string& fault);
  bool Mark_Cut();
  void Set_Aside(std::size_t offset, std::string_view fault);
  // The end of a packet read under its .held name.
  void End_Held_Packet(bool damaged, std::size_t fault_offset, const std::string& fault);
  bool Write_Compacted(const std::vector<uint8_t>& kept);
  void Log_Deleted();

  std::unordered_set<std::string> bundled_names;
  bool bundles_read = false;

  LoadedFile packet;
  // The packet's own name (without .held) as a path.
  PString original_path;
  // The packet is read under its .held name; marks go into the file.
  bool packet_held = false;
  // It came under that name: messages marked gone are passed over.
  bool gone_allowed = false;
  bool locked = false;
  std::size_t next_position = 0;
};

}  // namespace zelnor

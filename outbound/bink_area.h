// BINKAREA: a Binkley-style outbound as a message area.
//
// Scanned, it presents first the messages of every node's packet (?ut),
// each under the node lock with the node's flow and request files open, and
// then every live line of every flow file (?lo) as a message of its own.
// Killed messages are cut out of their packet, and the flow and request
// lines they matched out of those files (keeping their time stamps); files
// left empty are deleted (flow files only with KILLEMPTYFLO). A damaged
// node packet keeps everything from the damage on, stays in the mailer's
// queue and is logged on every scan.
//
// Stored messages never go straight into the outbound: they go into the
// work directory `<outbound>.zln` as interim packets (.?ip) and interim
// flow and request files (.?if, .?ir), which DOBINKOUTBOUND folds in.
#pragma once

#include <vector>

#include "outbound/flow_lines.h"
#include "outbound/loaded_file.h"
#include "outbound/outbound_walk.h"
#include "outbound/packet_area.h"

namespace zelnor {

class BinkArea : public PacketArea {
 public:
  // BinkArea_Init: "BINKAREA <outbound> <area name> [<SYSTEM data>]
  // [<password data>] [<semaphore data>] [NOMAINZONE] [KILLEMPTYFLO]".
  bool BinkArea_Init(uint16_t statement_code, Statement* scope);
  void Done() override;

  void End_Scan() override;
  bool First_Message(uint32_t since) override;
  bool Next_Message(uint32_t since) override;
  bool Open_Message(Message& message) override;
  bool Delete_Message(Message& message) override;
  bool Close_Message(Message& message) override { return true; }
  bool Begin_Write(Message& message) override;
  bool End_Write_New(Message& message) override;
  bool End_Write_Update(Message& message) override;
  bool Read_Header(Message& message) override;
  bool Read_Message(Message& message, bool full) override;
  bool Write_Message(Message& message) override;
  PString Get_Extension(Message& message) override;

  // The default zone of names in this outbound: 0 with NOMAINZONE.
  uint16_t Default_Zone() const;
  OutboundPlace Place() const;

  PString outbound_root;  // as configured, without a trailing separator
  bool no_main_zone = false;
  bool kill_empty_flo = false;
  bool flow_phase = false;
  bool walk_ended = false;
  OutboundSearch search;

 private:
  bool Open_Next_Entry();
  bool Open_Packet_Entry();
  bool Open_Flow_Entry();
  void End_Entry(bool damaged, std::size_t fault_offset, const std::string& fault);
  // The next flow line naming an existing file, from next_line_ on.
  bool Next_Flow_Line();
  bool Flow_Line_Presents(const FileLine& line) const;
  bool Write_Interim_Lines(Message& message);

  LoadedFile node_file;                 // the node's packet, or the flow file walked
  LoadedFile flow;                      // packet phase: the node's flow file
  LoadedFile request;                   // packet phase: the node's request file
  std::vector<FileLine> file_lines;     // flow phase: lines of the flow file
  std::vector<FileLine> flow_lines;     // packet phase: lines of the node's flow file
  std::vector<FileLine> request_lines;  // packet phase: lines of the node's request file
  std::vector<std::size_t> matched_flow;
  std::vector<std::size_t> matched_requests;
  bool locked = false;
  bool entry_open = false;
  std::size_t next_position = 0;  // packet phase
  std::size_t next_line = 0;      // flow phase
  std::size_t current_line = 0;   // flow phase: the line of the message at hand
  PString entry_extension;
  uint32_t since_time = 0;
};

// Folds one interim flow or request file into the node's file of the
// target extension ("?lo" or "req") under the node lock. False, leaving the
// interim file, when the node is in a session ("Session with <address> in
// progress. Making outbound skipped") or the merge fails.
bool Make_Outbound_Entry(BinkArea& area, std::string_view interim_file, std::string_view target_extension);

// Appends the source's bytes behind its first `skip` bytes to the target
// (created when missing), then deletes the source; logs
// " <address> <source> added to <target>" with `P`. A target whose last
// line lacks its end gets one first, so two paths never run together. A
// failure leaves the source and restores the target.
bool Merge_Flo_Req(std::string_view source, std::string_view target, const NetAddress& address,
                   uint16_t skip);

}  // namespace zelnor

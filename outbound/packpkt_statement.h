// PACKPKT [INSESSIONSKIP] [<semaphore data>] <pktarea> <target>
//         [<ADDRESSPACKER data>] [<ROUTING data>]
//
// Hands the packets a PKTAREA has collected (its directory is the pack
// directory) to the mailer: each packet goes to the node of its header's
// destination (or the route target ROUTING lays over it) and is packed
// into a bundle by the archiver ADDRESSPACKER names for the node, or
// attached as it is. An attach is a file-attach netmail from "ZelnorMail"
// in a FIDOAREA, or a line of the node's flow file in a BINKAREA.
//
// A run first extends the attaches of earlier runs that still wait with
// the node's new packets (dropping attaches whose file has gone), then
// makes one new attach per node for the packets left. Paths in subjects
// and flow lines are the pack directory's absolute path as it stands on
// disk. A node in session is left for a later run; a flow file held open
// by a mailer gets its line through an interim flow file of the pack
// directory ("00000000.fif"), which the next run folds in.
#pragma once

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/types.h"
#include "core/message.h"
#include "core/statement.h"
#include "outbound/bundle_contents.h"

namespace zelnor {

class BinkArea;
class MessageArea;
class PktArea;

struct PacketListEntry {
  NetAddress address;     // the destination, or the route target laid over it
  std::string file_name;  // without directory, as on disk
  bool done = false;
};

class PackPktStatement : public ActionStatement {
 public:
  bool Packpkt_Init(uint16_t statement_code, Statement* scope);
  bool Execute(Message& message) override;

  // The ADDRESSPACKER data is the action's data reference.
  Statement* Packer_Data() const { return data_reference; }

  MessageArea* target_area = nullptr;
  PktArea* pack_area = nullptr;
  Statement* routing_data = nullptr;
  Statement* semaphore_data = nullptr;
  bool in_session_skip = false;

  // The pack directory as attaches name it: absolute, as on disk, with
  // one trailing separator.
  std::string Pack_Directory_Text() const;

 private:
  // The target or pack area when a scan of it is under way.
  MessageArea* Area_In_Scan() const;
  void Delete_Old_Bundles();
  void Scan_Packets();
  void Scan_Fido_Attaches();
  void Scan_Bink_Attaches(BinkArea& area);
  void Skip_Node_Packets(const NetAddress& address);
  void Extend_Attach(Message& attach, const NetAddress& node, const NetAddress& match, bool lock_each);
  // False when the lock was refused (the entry is then skipped or left).
  bool Take_Lock(PacketListEntry& entry, const NetAddress& node, bool lock_each);
  void Create_Fido_Attach(PacketListEntry& entry);
  void Create_Bink_Attach(BinkArea& area, PacketListEntry& entry);
  // Common to both: the scratch message for the entry; the file attached
  // and whether the entry is done. `log_address` is shown in the log.
  // `before_packing`, when given, runs with the attach text once the
  // bundle is named and before the archiver makes it; when it answers
  // false, nothing is packed and nothing logged: the entry stays open.
  void Attach_File(PacketListEntry& entry, const NetAddress& log_address, std::string& attach_text,
                   const std::function<bool(const std::string&)>& before_packing = nullptr);
  // `at`: where the line begins (after an end added to the last line).
  bool Append_Flow_Line(const std::string& path, const std::string& line, int64_t* at = nullptr);
  // Writes the record of the flow line a bundle gets once it is whole
  // (beside the bundle, "<bundle>.line": the node's address record, the
  // flavour letter, the line). Its path; empty (reported) when it cannot.
  std::string Write_Line_Record(const NetAddress& address, char flavour, const std::string& line);
  // Writes the lines that records of earlier runs hold for bundles that
  // are whole and named by no line of the node's flow file; drops records
  // whose bundle is missing or empty. A node in session keeps its record.
  void Write_Left_Lines(BinkArea& area);
  // Whether a line of the flow file names `file` (a path).
  bool Flow_File_Names(const std::string& flow_path, const std::string& file);
  // Renames the entry's packet when the bundle holds an entry of its name
  // (the archiver would replace it); false when no name could be had.
  bool Free_Name_In_Bundle(PacketListEntry& entry, const std::string& bundle_path);
  // The name of the interim flow file made, empty when none was.
  std::string Write_Interim_Flow(const NetAddress& address, char flavour, const std::string& line);

  std::vector<PacketListEntry> list;
  // The names of the pack directory when the run began, lower-cased.
  std::unordered_set<std::string> listed;
  BundleNames bundle_names;
  std::string pack_directory;
  uint16_t weekday = 0;
  Message scratch;
};

}  // namespace zelnor

// The walk that lists one kind of file across the whole outbound, with the
// node address each file belongs to: zones in the order of the listing of
// the root's parent, within a zone the node files first, then the files of
// each point directory in turn. The walk takes no lock; callers take the
// node lock of each node reported before they open its files.
#pragma once

#include <cstdint>
#include <string>

#include "base/pstring.h"
#include "base/types.h"
#include "platform/dir_search.h"

namespace zelnor {

// The outbound a walk runs over.
struct OutboundPlace {
  PString root;               // the root path, without extension
  bool no_main_zone = false;  // NOMAINZONE: the root itself holds no zone
};

struct OutboundSearch {
  DirSearch zone_listing;
  DirSearch node_listing;
  DirSearch point_listing;
  bool in_point_directories = false;
  // Only files whose address matches this pattern are reported.
  NetAddress address_pattern;
  // The wanted extension; `?` stands for any one character (?UT, ?LO, REQ).
  PString extension_pattern;
  // The extension of the file found, as on disk.
  PString found_extension;
  // The file found: its address and its name as on disk, with its directory.
  NetAddress found_address;
  PString found_path;
  // Only files whose time stamp is later are reported (signed compare); 0
  // reports all.
  uint32_t since_time = 0;
  bool restart_zones = true;
  bool restart_nodes = false;
  bool restart_points = false;

  // Internal: where each listing stands and the zone's directory.
  bool zone_started = false;
  bool node_started = false;
  bool point_started = false;
  PString zone_directory;
  PString point_directory;
};

// Moves to the next matching file; false when the outbound is exhausted.
bool Find_Next_Outbound_File(OutboundSearch& search, const OutboundPlace& place);

}  // namespace zelnor

/*
 * Walks three nested directory listings, zones, nodes and points, and hands back one matching file
 * per call. All progress sits in the OutboundSearch, so a caller passes the same object again
 * until the result is false. Each outer scan sets the directory and a restart flag for the scan
 * inside it; when the inner one runs dry, the outer one steps on. Later calls resume from the
 * innermost scan outward.
 */
#include "outbound/outbound_walk.h"

#include "base/address.h"
#include "base/globals.h"
#include "base/strings.h"
#include "outbound/outbound_names.h"
#include "platform/path_resolve.h"

namespace zelnor {

namespace {

constexpr uint16_t kFilesOnly = 0;
constexpr uint16_t kDirectories = attr::kDirectory;

uint16_t Main_Zone(const OutboundPlace& place) { return place.no_main_zone ? 0 : MainAddress.zone; }

// Steps a listing: the first entry of a new search, else the next one.
// False when there is none (a search that cannot start counts as done).
bool Step(DirSearch& listing, bool& started, bool restart, std::string_view mask, uint16_t attributes) {
  // The mask counts only when a search starts; a listing under way keeps its first one until the
  // caller asks for a restart.
  if (restart || !started) {
    started = true;
    return listing.First(mask, attributes) == 0;
  }
  return listing.Next() == 0;
}

std::string_view Extension_Of(std::string_view name) {
  return name.size() >= 3 ? name.substr(name.size() - 3) : name;
}

bool Reportable(OutboundSearch& search, const FoundEntry& entry, std::string_view directory) {
  // The test is strict: with since_time 100, a stamp of 100 is passed over and 101 goes on.
  if (static_cast<int32_t>(entry.time) <= static_cast<int32_t>(search.since_time)) return false;
  // Points are compared: a pattern naming point 0 means the node itself.
  if (!Address_Match(search.address_pattern, search.found_address, false)) return false;
  search.found_extension = Extension_Of(entry.name);
  search.found_path = directory;
  search.found_path += std::string_view(entry.name);
  return true;
}

bool Scan_Points(OutboundSearch& search) {
  for (;;) {
    PString mask = search.point_directory;
    mask += "*.";
    mask += search.extension_pattern;
    bool restart = search.restart_points;
    search.restart_points = false;
    if (!Step(search.point_listing, search.point_started, restart, mask.view(), kFilesOnly)) return false;
    const FoundEntry& entry = search.point_listing.Entry();
    uint16_t high = 0, point = 0;
    // The first number in a point file's name must be 0 and the second is the point: 0 and 5 give
    // point 5. Net and node stay as the point directory set them.
    if (!Parse_Net_Node(entry.name, high, point) || high != 0) continue;
    search.found_address.point = point;
    if (Reportable(search, entry, search.point_directory.view())) return true;
  }
}

bool Scan_Nodes(OutboundSearch& search) {
  while (!search.in_point_directories) {
    PString mask = search.zone_directory;
    mask += "*.";
    mask += search.extension_pattern;
    bool restart = search.restart_nodes;
    search.restart_nodes = false;
    if (!Step(search.node_listing, search.node_started, restart, mask.view(), kFilesOnly)) {
      search.in_point_directories = true;
      // node_listing serves both passes, so the search for point directories has to start afresh
      // instead of continuing the file listing.
      search.restart_nodes = true;
      break;
    }
    const FoundEntry& entry = search.node_listing.Entry();
    uint16_t net = 0, node = 0;
    if (!Parse_Net_Node(entry.name, net, node)) continue;
    // Node files are exactly eight digits and an extension.
    if (entry.name.size() != 12 || entry.name[8] != '.') continue;
    search.found_address.net = net;
    search.found_address.node = node;
    search.found_address.point = 0;
    if (Reportable(search, entry, search.zone_directory.view())) return true;
  }
  // A resumed call can enter here directly with restart_nodes clear and goes on to the next point
  // directory.
  for (;;) {
    PString mask = search.zone_directory;
    mask += "*.pnt";
    bool restart = search.restart_nodes;
    search.restart_nodes = false;
    if (!Step(search.node_listing, search.node_started, restart, mask.view(), kDirectories)) return false;
    const FoundEntry& entry = search.node_listing.Entry();
    if ((entry.attributes & attr::kDirectory) == 0) continue;
    uint16_t net = 0, node = 0;
    if (!Parse_Net_Node(entry.name, net, node)) continue;
    search.found_address.net = net;
    search.found_address.node = node;
    search.point_directory = search.zone_directory;
    search.point_directory += std::string_view(entry.name);
    search.point_directory += "/";
    // Without this the old point listing would go on and its files would be reported under the new
    // directory.
    search.restart_points = true;
    if (Scan_Points(search)) return true;
  }
}

bool Scan_Zones(OutboundSearch& search, const OutboundPlace& place) {
  for (;;) {
    PString root = place.root;
    Strip_Backslash(root);
    // The mask has to extend the root's last name: for a root /bink/outbound it is
    // /bink/outbound.*, which finds the zone directories beside it.
    PString mask = root;
    mask += ".*";
    bool restart = search.restart_zones;
    search.restart_zones = false;
    if (!Step(search.zone_listing, search.zone_started, restart, mask.view(), kDirectories)) return false;
    const FoundEntry& entry = search.zone_listing.Entry();
    if ((entry.attributes & attr::kDirectory) == 0) continue;
    std::string_view name = entry.name;
    std::size_t dot = name.find('.');
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    uint16_t zone = 0;
    if (ext.empty()) {
      if (place.no_main_zone) continue;
      zone = MainAddress.zone;
    } else if (!Parse_Zone_Ext(name, zone)) {
      continue;
    }
    // Clears the net, node and point left by the previous zone; the flags below make the new zone
    // begin with its node files.
    search.found_address = NetAddress{};
    search.found_address.zone = zone;
    search.restart_nodes = true;
    search.in_point_directories = false;
    if (ext.empty()) {
      search.zone_directory = Zone_Directory(place.root.view(), zone, Main_Zone(place));
    } else {
      // The directory found is walked, under its own name: a directory of
      // the main zone beside the outbound holds that zone's mail too, and
      // the outbound itself is walked once, as the entry without extension.
      std::string_view written = root.view();
      // Root /bink/outbound and entry outbound.002 give /bink/ here and /bink/outbound.002/ in the
      // end.
      std::size_t cut = written.find_last_of("/\\");
      search.zone_directory = cut == std::string_view::npos ? PString() : PString(written.substr(0, cut + 1));
      // The 1 is the closing slash; a path too long for a PString is skipped.
      if (search.zone_directory.size() + name.size() + 1 > PString::kMax) continue;
      search.zone_directory += name;
      search.zone_directory += "/";
    }
    if (search.zone_directory.empty()) continue;
    if (Scan_Nodes(search)) return true;
  }
}

}  // namespace

bool Find_Next_Outbound_File(OutboundSearch& search, const OutboundPlace& place) {
  if (search.restart_zones) return Scan_Zones(search, place);
  // The open point directory is finished first, since Scan_Nodes would step past it to the next.
  if (search.in_point_directories && Scan_Points(search) && search.in_point_directories) return true;
  if (Scan_Nodes(search)) return true;
  return Scan_Zones(search, place);
}

}  // namespace zelnor

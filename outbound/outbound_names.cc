/*
 * Builds the paths of a node's outbound files from an address and reads addresses back out of
 * names found on disk. Outbound_Name asks Zone_Directory for the directory, makes what is missing,
 * then adds the node or point digits; Busy_Flag_Name builds on it, so even asking for a flag's
 * name can create directories. The path builders return an empty PString on failure, which callers
 * must test for before adding an extension. The parsers go the other way, touch no disk and return
 * false for a name that does not fit.
 */
#include "outbound/outbound_names.h"

#include <cstdio>

#include "base/address.h"
#include "base/crc32.h"
#include "base/exit_chain.h"
#include "base/file_access.h"
#include "base/file_info.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "base/log.h"
#include "core/message.h"
#include "platform/path_ops.h"
#include "platform/path_resolve.h"

namespace zelnor {

namespace {

constexpr uint16_t kErrorCannotMakeDirectory = 82;
constexpr uint16_t kErrorNameTooLong = 206;
constexpr int kExitOutboundBroken = 255;

bool Is_Separator(char c) { return c == '/' || c == '\\'; }

// A lone separator is kept, so a root of "/" does not become empty; "/mail/outb//" becomes
// "/mail/outb".
std::string_view Strip_Separators(std::string_view root) {
  while (root.size() > 1 && Is_Separator(root.back())) root.remove_suffix(1);
  return root;
}

bool Directory_Exists(std::string_view path) { return File_Exists(path, 0x20, 0x10); }

void Log_Created(std::string_view path) {
  PString line = "Created directory : ";
  line += path;
  Log_Line(line.view(), '@');
}

// Joins without cutting: false when the result would not fit.
bool Append(PString& path, std::string_view part) {
  // Checked before adding, so a refused part leaves the path as it was, and that shorter path is
  // what the error shows.
  if (path.size() + part.size() > PString::kMax) {
    Report_Error(kErrorNameTooLong, path.view());
    return false;
  }
  path += part;
  return true;
}

int Hex_Value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Parse_Hex(std::string_view digits, uint32_t& value) {
  if (digits.empty() || digits.size() > 8) return false;
  value = 0;
  for (char c : digits) {
    int v = Hex_Value(c);
    // The value then holds the digits read so far, so callers use it only on true.
    if (v < 0) return false;
    value = value * 16 + static_cast<uint32_t>(v);
  }
  return true;
}

}  // namespace

// The width pads but never cuts: 5 at width 4 gives "0005", 4096 at width 3 gives "1000".
PString Hex_Digits(uint32_t value, int width) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*x", width, value);
  return PString(buffer);
}

Flavour Message_Flavour(const Message& message) {
  const AttributeSet& a = message.attributes_as_read;
  if (a.has(kAttrHOLD)) return Flavour::kHold;
  if (a.has(kAttrIMM)) return Flavour::kImmediate;
  if (a.has(kAttrCRASH)) return Flavour::kCrash;
  if (a.has(kAttrDIR)) return Flavour::kDirect;
  return Flavour::kNormal;
}

char Flavour_Packet_Letter(Flavour flavour) { return static_cast<char>(flavour); }

char Flavour_Flow_Letter(Flavour flavour) {
  return flavour == Flavour::kNormal ? 'f' : static_cast<char>(flavour);
}

PString Zone_Directory(std::string_view root, uint16_t zone, uint16_t default_zone) {
  std::string_view bare = Strip_Separators(root);
  PString dir;
  if (zone == default_zone) {
    // The default zone keeps the root's spelling as given; only the other branch looks at the
    // disk.
    dir = bare;
  } else {
    // The zone directory sits beside the root and carries the root's name
    // as it stands on disk, so the mailer finds the name it would build.
    ResolvedPath resolved = Resolve_Path(bare);
    std::string on_disk = resolved.exists ? resolved.path : std::string(bare);
    // Leaves room for the dot, up to eight digits and the closing separator. The empty result
    // tells Outbound_Name to report the name as too long.
    if (on_disk.size() + 1 + 8 + 1 > PString::kMax) return PString();
    dir = on_disk;
    dir += ".";
    dir += Hex_Digits(zone, 3).view();
  }
  if (dir.size() < PString::kMax) dir += "/";
  return dir;
}

PString Outbound_Name(std::string_view root, const NetAddress& address, uint16_t default_zone) {
  PString zone_dir = Zone_Directory(root, address.zone, default_zone);
  if (zone_dir.empty()) {
    Report_Error(kErrorNameTooLong, root);
    return PString();
  }
  PString zone_path = zone_dir;
  // Drops the closing separator for the directory calls. The result is used only for another zone,
  // where Zone_Directory has made sure the separator fitted.
  zone_path.truncate(zone_path.size() - 1);
  if (address.zone != default_zone && !Directory_Exists(zone_path.view())) {
    if (AutoCreatePaths) {
      Make_Path(zone_path.view());
    } else {
      uint16_t code = Platform_Make_Dir(zone_path.view());
      if (code != 0) {
        Report_Error(kErrorCannotMakeDirectory, zone_path.view());
        Halt(kExitOutboundBroken);
        return PString();
      }
      Log_Created(zone_path.view());
    }
  }
  // Net 280 is 0118 and node 5 is 0005 in hex, giving "01180005".
  PString node_name = Hex_Digits(address.net, 4);
  node_name += Hex_Digits(address.node, 4).view();
  PString path = zone_dir;
  if (address.point != 0) {
    if (!Append(path, node_name.view()) || !Append(path, ".pnt")) return PString();
    // The zone directory above has been dealt with by now, which matters because this make creates
    // one level only.
    if (!Directory_Exists(path.view())) {
      if (Platform_Make_Dir(path.view()) != 0) {
        PString line = "Unable to create directory : ";
        line += path.view();
        Log_Line(line.view(), '!');
        Halt(kExitOutboundBroken);
        return PString();
      }
      Log_Created(path.view());
    }
    if (!Append(path, "/") || !Append(path, Hex_Digits(address.point, 8).view())) return PString();
    return path;
  }
  if (!Append(path, node_name.view())) return PString();
  return path;
}

PString Busy_Flag_Name(std::string_view root, const NetAddress& address, uint16_t default_zone) {
  PString name = Outbound_Name(root, address, default_zone);
  // Testing for empty first keeps a failed name from turning into a file called ".bsy".
  if (name.empty() || !Append(name, ".bsy")) return PString();
  return name;
}

PString Address_Crc_Name(const NetAddress& address) {
  PString text = Address_To_Str(address);
  uint32_t crc = Crc32_Update(0xFFFFFFFFu, text.view().data(), static_cast<uint16_t>(text.size()));
  return Hex_Digits(crc, 8);
}

// Characters after the eighth are not looked at, and net and node are written only when both
// halves parse: "0118ZZZZ.OUT" leaves them alone.
bool Parse_Net_Node(std::string_view name, uint16_t& net, uint16_t& node) {
  if (name.size() < 8) return false;
  uint32_t high = 0, low = 0;
  if (!Parse_Hex(name.substr(0, 4), high) || !Parse_Hex(name.substr(4, 4), low)) return false;
  net = static_cast<uint16_t>(high);
  node = static_cast<uint16_t>(low);
  return true;
}

bool Parse_Zone_Ext(std::string_view name, uint16_t& zone) {
  std::size_t dot = name.find('.');
  // Everything after the first dot counts as digits, so "outb.00f" gives 15 while "outb.02" and
  // "outb.zln" are refused.
  std::string_view digits = dot == std::string_view::npos ? name.substr(0, 3) : name.substr(dot + 1);
  // binkd writes zones above 4095 with more than three digits.
  if (digits.size() < 3 || digits.size() > 4) return false;
  uint32_t value = 0;
  if (!Parse_Hex(digits, value)) return false;
  zone = static_cast<uint16_t>(value);
  return true;
}

PString BinkArea_Get_Extension(const Message& message) {
  PString ext;
  ext += Flavour_Packet_Letter(Message_Flavour(message));
  ext += "ip";
  return ext;
}

}  // namespace zelnor

#include "outbound/bundle_name.h"

#include <vector>

#include "base/address.h"
#include "base/codec.h"
#include "base/crc32.h"
#include "base/error_codes.h"
#include "base/file_access.h"
#include "base/file_ops.h"
#include "base/log.h"
#include "base/program_runner.h"
#include "base/strings.h"
#include "core/data_definition.h"
#include "core/message.h"
#include "core/message_key.h"
#include "data/text_file_items.h"
#include "outbound/bundle_contents.h"
#include "outbound/outbound_names.h"
#include "outbound/packer_statement.h"
#include "platform/console.h"
#include "platform/dir_search.h"
#include "platform/path_ops.h"
#include "platform/process.h"
#include "platform/write_open.h"

namespace zelnor {

namespace {

constexpr std::string_view kWeekdayCodes[] = {"su", "mo", "tu", "we", "th", "fr", "sa"};
constexpr std::string_view kKeepExtension = ".keep";

void Put_Address(ByteWriter& out, const NetAddress& address) {
  out.Word(address.zone);
  out.Word(address.net);
  out.Word(address.node);
  out.Word(address.point);
}

bool Plain_File_There(std::string_view directory, std::string_view name) {
  return !File_Name_On_Disk(directory, name).empty();
}

// A name that begins with "-" would read as an option.
std::string Argument_Name(std::string_view name) {
  std::string out;
  if (!name.empty() && name.front() == '-') out = "./";
  out += name;
  return out;
}

}  // namespace

std::string_view Weekday_Code(uint16_t weekday) { return kWeekdayCodes[weekday % 7]; }

PString Bundle_Name(const NetAddress& origin, const NetAddress& destination, std::string_view pack_directory,
                    uint16_t weekday, const std::unordered_set<std::string>* listed) {
  ByteWriter records;
  Put_Address(records, origin);
  Put_Address(records, destination);
  uint32_t crc =
      Crc32_Update(0xFFFFFFFFu, records.bytes().data(), static_cast<uint16_t>(records.size())) ^ 0xFFFFFFFFu;
  const std::string_view code = Weekday_Code(weekday);
  // Ten digits per CRC value and every value of the CRC: the loop ends.
  for (;;) {
    for (char digit = '0'; digit <= '9'; ++digit) {
      PString name = Hex_Digits(crc, 8);
      name += ".";
      name += code;
      name += digit;
      const std::string path = std::string(pack_directory) + std::string(name.view());
      if (listed != nullptr) {
        // One look at the name as the archiver will make it; other cases
        // from the listing the run began with.
        if (!Platform_Exact_Entry(path).exists && listed->count(std::string(name.view())) == 0) return name;
        continue;
      }
      // A symbolic link is never a free name: the archiver would make its
      // bundle where the link points.
      if (Platform_Is_Link(path)) continue;
      if (!Plain_File_There(pack_directory, name.view())) return name;
    }
    ++crc;
  }
}

void Find_Address_Packer(PackerStatement*& packer, DataItem*& item, Message& message,
                         Statement* packer_data) {
  packer = nullptr;
  item = nullptr;
  auto* definition = dynamic_cast<DataDefinition*>(packer_data);
  if (definition == nullptr) return;
  MessageKey key;
  if (!Message_Key_Init_To(key, message)) return;
  item = definition->Find_Item(0, key);
  key.Done();
  if (auto* address_packer = dynamic_cast<AddressPackerItem*>(item); address_packer != nullptr)
    packer = dynamic_cast<PackerStatement*>(address_packer->AddressPacker_Get_Packer());
  if (packer == nullptr) item = nullptr;
}

std::string File_Name_On_Disk(std::string_view directory, std::string_view name) {
  if (name.empty() || name.find_first_of("*?/\\") != std::string_view::npos) return std::string();
  std::string mask(directory);
  mask += name;
  DirSearch search;
  if (search.First(mask, 0x27) != 0) return std::string();
  for (const FoundEntry& e : search.Entries())
    if (Str_Equal_Nocase(e.name, name) && (e.attributes & attr::kDirectory) == 0) return e.name;
  return std::string();
}

bool Run_Packer(std::string_view pack_directory, std::string_view packet, std::string_view bundle,
                const NetAddress& address, const PackerStatement& packer) {
  std::vector<std::string> words = Split_Command_Arguments(packer.packer_command.view());
  words.push_back(Argument_Name(bundle));
  words.push_back(Argument_Name(packet));
  std::string command;
  for (const std::string& w : words) {
    if (!command.empty()) command += ' ';
    command += w;
  }
  Console_Line_End();
  Log_Line(" Calling : " + command, '@');

  // The packet keeps a second name while the archiver runs. The names are
  // those on disk (the packet's) and those handed to the archiver (the
  // bundle's): each is asked for as written, and the folder the archiver
  // changed is not read again.
  const std::string packet_path = std::string(pack_directory) + std::string(packet);
  const std::string bundle_path = std::string(pack_directory) + std::string(bundle);
  const std::string keep_path = packet_path + std::string(kKeepExtension);
  // A second name another run holds open: that run is packing the packet.
  if (Platform_Exact_Entry(keep_path).exists && Platform_Delete(keep_path) != 0) {
    Log_Line(
        "Error packing  " + std::string(packet) + " to " + std::string(bundle) + " : packed by another run",
        'P');
    return false;
  }
  bool kept = Platform_Hard_Link(packet_path, keep_path) == 0 || File_Copy(packet_path, keep_path);
  if (!kept) {
    Log_Line("Error packing  " + std::string(packet) + " to " + std::string(bundle) + " : no copy kept", 'P');
    return false;
  }
  // Held open while the archiver runs, so that another run leaves it be.
  FileRec hold;
  File_Open_Wait(hold, keep_path, OpenReadDenyNone);

  std::string directory(pack_directory);
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  const uint16_t result = Run_Program_Words(words, directory);
  if (result != 0) {
    const std::string level = std::to_string(static_cast<int16_t>(result));
    Log_Line("Error packing  " + std::string(packet) + " to " + std::string(bundle), 'P');
    Log_Line("Errorlevel : " + level, 'P');
    // An archiver that says it failed is not trusted with the packet, even
    // when the files look right; one that could not start was reported by
    // the runner.
    if (result != kProgramNotStarted)
      Report_Error(kErrorDuringRun, ": " + command + " ended with exit code " + level);
  }
  Console_Line_End();

  bool packed = false;
  const bool packet_there = Platform_Exact_Entry(packet_path).plain;
  if (!Platform_Exact_Entry(bundle_path).plain) {
    Log_Line(" Error creating packed mail : " + std::string(bundle), 'P');
  } else if (packet_there) {
    Log_Line(" Error moving mail : " + std::string(packet) + " to " + std::string(bundle), 'P');
  } else if (result == 0) {
    PString line = " Mail : ";
    line += packet;
    line += " moved to ";
    line += bundle;
    line += " for ";
    line += Address_To_Str(address);
    Log_Line(line.view(), 'P');
    packed = true;
  }
  File_Close(hold, keep_path);
  if (!packed && !packet_there) {
    // The archiver took the packet without packing it (or failed): it
    // comes back.
    const uint16_t code = Result_Code(Platform_Rename(keep_path, packet_path));
    if (code == 0) {
      Log_Line("   Packet restored : " + std::string(packet), 'P');
      return false;
    }
    Report_Error(code, " restoring " + packet_path);
    return false;
  }
  // The second name is this run's own, held by nobody now.
  if (Platform_Delete(keep_path) != 0) File_Delete_Wait(keep_path);
  return packed;
}

void Restore_Kept_Packets(std::string_view pack_directory) {
  DirSearch search;
  std::string mask(pack_directory);
  mask += "*";
  mask += kKeepExtension;
  if (search.First(mask, 0x27) != 0) return;
  // What the bundles of the directory hold: a packet the archiver moved into
  // one before the run was killed is there already, and comes back no more.
  std::unordered_set<std::string> bundled;
  bool bundles_read = false;
  for (const FoundEntry& e : search.Entries()) {
    if ((e.attributes & attr::kDirectory) != 0 || e.name.size() <= kKeepExtension.size()) continue;
    const std::string keep_path = std::string(pack_directory) + e.name;
    const std::string packet = e.name.substr(0, e.name.size() - kKeepExtension.size());
    // One that a running archiver's run holds open is passed over.
    if (!Plain_File_There(pack_directory, packet)) {
      if (!bundles_read) {
        bundles_read = true;
        DirSearch all;
        if (all.First(std::string(pack_directory) + "*", 0x27) == 0)
          for (const FoundEntry& b : all.Entries())
            if ((b.attributes & attr::kDirectory) == 0 && b.size > 0 && Is_Bundle_Name(b.name))
              Zip_Entry_Names(std::string(pack_directory) + b.name, bundled);
      }
      std::string lower = packet;
      for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (bundled.count(lower) != 0) {
        Platform_Delete(keep_path);
        continue;
      }
      const std::string packet_path = std::string(pack_directory) + packet;
      if (Platform_Rename(keep_path, packet_path) == 0) Log_Line("   Packet restored : " + packet, 'P');
    } else {
      Platform_Delete(keep_path);
    }
  }
}

}  // namespace zelnor

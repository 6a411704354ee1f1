// Bundles: the archives PACKPKT packs packets into. A bundle is named by
// a CRC-32 of the origin and destination addresses in eight lower-case hex
// digits, "." and today's weekday code with a digit ("3a8e4b08.mo0"); the
// digit, then the CRC, counts on while a file of the name exists.
//
// The archiver is the PACKER statement's command text split into words,
// with the bundle and the packet as arguments of their own, run without a
// shell in the pack directory. Whether it worked is judged by the files
// alone: the bundle must exist and the packet must be gone. A hard link,
// held open, keeps the packet for the run's length, so a failed run never
// loses it and another run leaves the packet to this one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "base/pstring.h"
#include "base/types.h"

namespace zelnor {

struct Message;
class Statement;
class DataItem;
class PackerStatement;

// "su" ... "sa" for the days 0 (Sunday) to 6.
std::string_view Weekday_Code(uint16_t weekday);

// The free bundle name (without directory) in `pack_directory` (ending in
// a separator) for the two addresses, on the given weekday. With `listed`
// (the lower-cased names of the directory, listed once by the caller), a
// name is free when that list lacks it and one look finds no entry of the
// name as written; without it, the directory is searched.
PString Bundle_Name(const NetAddress& origin, const NetAddress& destination, std::string_view pack_directory,
                    uint16_t weekday, const std::unordered_set<std::string>* listed = nullptr);

// The ADDRESSPACKER item of `packer_data` that takes the message's
// destination, and its PACKER statement; both nullptr when none does.
void Find_Address_Packer(PackerStatement*& packer, DataItem*& item, Message& message, Statement* packer_data);

// The name of a file of `directory` as it stands on disk, found in any
// case; empty when there is none (directories do not count).
std::string File_Name_On_Disk(std::string_view directory, std::string_view name);

// Runs the packer over the packet (both names without directory, in the
// pack directory): true when it ended with exit code 0, the bundle exists
// and the packet is gone. An exit code other than 0 is reported as an
// error (the run ends with exit code 6); a packet that is gone after a
// failure is put back.
bool Run_Packer(std::string_view pack_directory, std::string_view packet, std::string_view bundle,
                const NetAddress& address, const PackerStatement& packer);

// Puts back packets that a killed archiver run took with it: each
// "<packet>.keep" link of the pack directory becomes its packet again when
// the packet is missing, and is removed otherwise.
void Restore_Kept_Packets(std::string_view pack_directory);

}  // namespace zelnor

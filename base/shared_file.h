// Files that other programs use at the same moment and that know nothing of
// the share markers: the message bases, which tossers, editors and mailers
// hold open beside us. The region lock on a byte is what keeps writers
// apart there.
//
// Every call answers the result code (0 = success, else the code of the
// failing step) and reports nothing. Nothing is
// retried but a lock another process holds: Shared_Lock_Range waits for it
// through Held_File_Wait (file_access.h). A refused permission fails at
// once.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/file_access.h"
#include "platform/file_io.h"

namespace zelnor {

// Opens `name` (found in any case; a new file keeps the case given) in the
// open-mode word `mode`, as `action` says; an open f is closed first.
uint16_t Shared_Open(FileRec& f, std::string_view name, uint16_t mode, OpenAction action);
// Reads up to `count` bytes at the file position; `done` the number read.
uint16_t Shared_Read(FileRec& f, void* buffer, uint32_t count, uint32_t& done);
// Writes all `count` bytes at the file position; 0 bytes make no call.
uint16_t Shared_Write(FileRec& f, const void* buffer, uint32_t count);
// Positions at `offset`, then reads or writes as above.
uint16_t Shared_Read_At(FileRec& f, int64_t offset, void* buffer, uint32_t count, uint32_t& done);
uint16_t Shared_Write_At(FileRec& f, int64_t offset, const void* buffer, uint32_t count);
uint16_t Shared_Seek(FileRec& f, int64_t offset);
uint16_t Shared_Size(FileRec& f, int64_t& size);
// Cuts (or extends) the file to `size` bytes.
uint16_t Shared_Cut(FileRec& f, int64_t size);
// Closes f when it is open (0 when it is not).
uint16_t Shared_Close(FileRec& f);
// Whether the open file is still the one its name leads to.
bool Shared_Is_Same_File(FileRec& f);
// Locks the byte range against every other open of the file, waiting while
// another holds it (Held_File_Wait): 0, or the last code (33 when the lock
// stayed held).
uint16_t Shared_Lock_Range(FileRec& f, int64_t offset, int64_t length);
uint16_t Shared_Unlock_Range(FileRec& f, int64_t offset, int64_t length);

// Writes `count` bytes at `offset` of the named file, opened read-write,
// deny-none (created empty when missing), then closes it: 0 or the code of
// the first failing step.
uint16_t Shared_Write_Named(std::string_view name, const void* buffer, uint32_t count, int64_t offset);
// The size of the named file (found in any case), -1 when there is none.
int32_t Shared_File_Size(std::string_view name);
// Whether a plain file of that name exists (in any case).
bool Shared_File_Exists(std::string_view name);

}  // namespace zelnor

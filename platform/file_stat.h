// Exact file times and permissions, for the checks that the packed 2-second
// stamps cannot make: whether a file may still be being written, whether a
// message arrived after a scan began, whether a source changed after it was
// compiled, and keeping a rewritten file's mode and owner.
#pragma once

#include <cstdint>
#include <string_view>

namespace zelnor {

// Times in nanoseconds since 1970-01-01 UTC.
struct FileTimes {
  int64_t modified_ns = 0;  // the last write (a rename keeps it)
  int64_t changed_ns = 0;   // the last change of the entry: a write, a rename
                            // into place, a change of mode or time
  uint64_t identity = 0;    // the file itself (device and inode mixed): two
                            // names with one identity name one file
};

// The times of a file (of a link's target); the name is found without
// regard to case. 0 or an OS/2 code.
uint16_t Platform_File_Times(std::string_view name, FileTimes& times);

// The system's real time in nanoseconds, also under the test clock: it is
// compared with the times the file system gives.
int64_t Platform_Real_Time_Ns();

// The times and identity of the open file `handle`. 0 or an OS/2 code.
uint16_t Platform_Handle_Times(int handle, FileTimes& times);
// Sets the write time of the open file `handle` (its change time becomes
// now, as the system keeps it). 0 or an OS/2 code.
uint16_t Platform_Set_Handle_Modified(int handle, int64_t modified_ns);

}  // namespace zelnor

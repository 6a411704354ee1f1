/*
 * Reads file times by name or by open descriptor as single nanosecond counts, and sets a write
 * time. The handle calls skip the name lookup, so they stay on the open file even after a rename.
 */
#include "platform/file_stat.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/path_resolve.h"
#include "platform/result_codes.h"

namespace zelnor {

namespace {

int64_t Ns(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

uint16_t Stat(std::string_view name, struct stat& st) {
  ResolvedPath rp = Resolve_Path(name);
  if (rp.path.empty() || !rp.exists) return rp.parent_exists ? os2::kFileNotFound : os2::kPathNotFound;
  if (stat(rp.path.c_str(), &st) != 0) return Os2_Code_From_Errno(errno);
  return os2::kOk;
}

}  // namespace

uint16_t Platform_File_Times(std::string_view name, FileTimes& times) {
  struct stat st {};
  uint16_t code = Stat(name, st);
  // On failure `times` keeps what the caller had in it.
  if (code != os2::kOk) return code;
  times.modified_ns = Ns(st.st_mtim);
  times.changed_ns = Ns(st.st_ctim);
  // Device 2, inode 5 gives 2 * 2^40 + 5. Platform_Handle_Times must mix alike, or one file would
  // show two identities.
  times.identity = (static_cast<uint64_t>(st.st_dev) << 40) ^ static_cast<uint64_t>(st.st_ino);
  return os2::kOk;
}

int64_t Platform_Real_Time_Ns() {
  struct timespec t {};
  clock_gettime(CLOCK_REALTIME, &t);
  return Ns(t);
}

uint16_t Platform_Handle_Times(int handle, FileTimes& times) {
  struct stat st {};
  if (fstat(handle, &st) != 0) return Os2_Code_From_Errno(errno);
  times.modified_ns = Ns(st.st_mtim);
  times.changed_ns = Ns(st.st_ctim);
  times.identity = (static_cast<uint64_t>(st.st_dev) << 40) ^ static_cast<uint64_t>(st.st_ino);
  return os2::kOk;
}

uint16_t Platform_Set_Handle_Modified(int handle, int64_t modified_ns) {
  struct timespec times[2] = {};
  // Keeps the access time; the zeroed entry would set it to 1970.
  times[0].tv_nsec = UTIME_OMIT;
  // 1500000000 splits into 1 s and 500000000 ns.
  times[1].tv_sec = static_cast<time_t>(modified_ns / 1000000000);
  times[1].tv_nsec = static_cast<long>(modified_ns % 1000000000);
  if (futimens(handle, times) != 0) return Os2_Code_From_Errno(errno);
  return os2::kOk;
}

}  // namespace zelnor

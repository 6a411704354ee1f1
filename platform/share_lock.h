// Share modes between processes.
//
// Every open states what it does (read, write) and what it denies others
// (read, write). An open fails with 32 (sharing violation) when an open that
// already exists denies its access, or holds an access that it denies. The
// rule also binds two opens of one process, so copying a file onto itself
// is refused instead of emptying it.
//
// Linux has no share modes, so each open marks itself with shared
// open-file-description locks (F_OFD_SETLK) on marker bytes far beyond any
// data: one byte each for "open for reading", "open for writing", "denies
// reading" and "denies writing". OFD locks belong to the open file
// description, so they conflict between two opens of one process too and
// last exactly as long as the descriptor; classic POSIX record locks would
// belong to the process and vanish when any of its descriptors of the file
// closes. The markers end when the descriptor is closed.
//
// Only cooperating processes (other copies of this program) see the markers;
// mailers and tossers are met through busy flags and semaphore files. Byte
// range locks of the message bases lie far below kShareMarkerBase.
#pragma once

#include <cstdint>

namespace zelnor {

// The first marker byte: 2^62. Data and message-base locks stay below it.
constexpr int64_t kShareMarkerBase = int64_t{1} << 62;

struct ShareRequest {
  bool read = false;
  bool write = false;
  bool deny_read = false;
  bool deny_write = false;
};

// The request an OS/2 open-mode word makes: access in bits 0-2 (0 read,
// 1 write, 2 read-write), sharing in bits 4-6 (0x10 deny all, 0x20 deny
// write, 0x30 deny read, 0x40 deny none; 0 = no share bits: nothing denied).
ShareRequest Share_Request_From_Mode(uint16_t mode);

// Takes the markers of `req` on the freshly opened descriptor `fd` when no
// other open conflicts; 0, or 32 on a conflict. The descriptor must not have
// been duplicated. File systems without lock support let every open through.
uint16_t Share_Acquire(int fd, const ShareRequest& req);
// The same for a descriptor opened with `open_flags` (its access mode is
// taken from them instead of asking the system).
uint16_t Share_Acquire(int fd, const ShareRequest& req, int open_flags);

// A claim among copies of the program on a file (folder_lock.h): a shared
// lock on this byte, above the markers and their gate.
constexpr int64_t kClaimByte = kShareMarkerBase + 8;

// For a read-only descriptor that denies nothing and claims its file: takes
// "open for reading" and the claim, then tests both against other opens in
// one look over the bytes from "denies reading" to the claim (each of the
// two asked alone only when something lies there). 0; 32 when another open
// denies reading or another descriptor holds the claim; another code when
// the system refuses the lock. Nothing is kept unless 0.
uint16_t Share_Acquire_Read_Claimed(int fd);
// Drops the markers of an open (it no longer reads or writes through the
// descriptor); a claim on it stays.
void Share_Release_Markers(int fd);

// Tests whether an open with `req` would be refused by an open held through
// another descriptor; 0 or 32. Takes nothing.
uint16_t Share_Test(int fd, const ShareRequest& req);

}  // namespace zelnor

// Locks between copies of the program on a message folder and its messages.
//
// A copy that treats a message of a folder (reads it, then rewrites,
// moves or deletes it) holds the folder shared and claims the message
// file; a renumbering holds the folder alone. So no message changes its
// number while another copy treats it, and no two copies treat one
// message at the same time.
//
// The folder lock is a flock() on a descriptor of the directory, with a
// marker byte (a shared open-file-description lock on the directory) for
// a renumbering that waits: while it is there no new shared holder comes
// in, so the renumbering gets the folder once the treatments under way
// end. A walk keeps its shared hold from message to message and only looks
// for that wish before each message: a holder that finds it lets go and
// waits, so a renumbering gets in between two messages and never starves.
// A claim is a shared open-file-description lock on one byte of the
// message file above the share-mode markers (share_lock.h), taken on the
// descriptor the message is read through (Platform_Open_Claimed) and then
// tested for other holders; that descriptor is kept as the hold of the
// message until the walk moves on, and a rewrite replaces the file under
// it (Platform_Replace_Held_*). Neither is
// seen by a share-mode test, nor by other programs: what they meet of
// our share modes stays as it was. All of it goes when the descriptor
// closes, also when the holder is killed.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/file_io.h"
#include "platform/path_ops.h"

namespace zelnor {

class FolderLock {
 public:
  FolderLock() = default;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();

  // Holds the folder shared: 0; 33 while another copy renumbers it or
  // waits to (nothing is then held); 3 when the folder is missing. A hold
  // already taken is kept: a further Share only looks for a renumbering's
  // wish, and lets the folder go when it finds one.
  uint16_t Share(std::string_view dir);
  // Holds the folder alone: 0; 33 while other copies hold it (the wish
  // stays marked until Release, so that no new holder comes in); 3 when
  // the folder is missing. A shared hold of this lock becomes exclusive.
  uint16_t Exclusive(std::string_view dir);
  // Gives up every hold and the wish.
  void Release();

 private:
  uint16_t Open(std::string_view dir);
  int fd = -1;
  bool shared = false;
};

// Claims the plain file that `fd` has open, which `path` named, for this
// caller alone among the copies of the program. 0: `claim` holds a
// descriptor of its own with the claim, and `path` names the file still;
// 32 when another copy holds a claim on it; 2 when `path` names another
// file or none by now (it was removed, replaced or renamed meanwhile).
// Nothing is held unless the answer is 0.
uint16_t Platform_Claim_File(int fd, std::string_view path, int& claim);
// A claim taken by Platform_Open_Claimed outlives the reading: the
// descriptor drops its share markers (others see no open any more) and
// keeps the claim.
void Platform_Claim_Reads_No_More(int fd);
// Gives up a claim (closes the descriptor); -1 is left.
void Platform_Claim_Release(int& claim);

// Replacing a claimed file (Platform_Open_Claimed) by a temporary file in
// its folder, which the caller has written through `temp_fd` and not yet
// closed. Stage one, under the lock waits: the claimed descriptor `held`
// takes a deny-all open, as a delete holds a file (32 while another open
// stands; `stage` tells a file whose protection cannot change); the name
// must still lead to the claimed file (2 when another program removed or
// replaced it meanwhile, kNotPlainFile when something else stands there);
// the temporary file takes the old one's mode (without write bits when
// `read_only`, with the owner's when not) and owner, and the time `stamp`
// (packed DOS; 0 leaves it), through its descriptor and only where they
// differ from what it has. Then the caller closes the temporary file and
// calls stage two, which renames it over the name. What fails leaves the
// old file as it was and the temporary file one the caller can remove.
uint16_t Platform_Replace_Held_Prepare(int held, const ClaimedFile& file, int temp_fd, bool read_only,
                                       uint32_t stamp, ReplaceStage& stage);
uint16_t Platform_Replace_Held_Rename(std::string_view temp, const ClaimedFile& file, bool read_only,
                                      ReplaceStage& stage);

}  // namespace zelnor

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
// end. A claim is a shared open-file-description lock on one byte of the
// message file above the share-mode markers (share_lock.h), taken on a
// descriptor of its own and then tested for other holders. Neither is
// seen by a share-mode test, nor by other programs: what they meet of
// our share modes stays as it was. All of it goes when the descriptor
// closes, also when the holder is killed.
#pragma once

#include <cstdint>
#include <string_view>

namespace zelnor {

class FolderLock {
 public:
  FolderLock() = default;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();

  // Holds the folder shared: 0; 33 while another copy renumbers it or
  // waits to (nothing is then held); 3 when the folder is missing.
  uint16_t Share(std::string_view dir);
  // Holds the folder alone: 0; 33 while other copies hold it (the wish
  // stays marked until Release, so that no new holder comes in); 3 when
  // the folder is missing. A shared hold of this lock becomes exclusive.
  uint16_t Exclusive(std::string_view dir);
  // Gives up every hold and the wish.
  void Release();

 private:
  uint16_t Open(std::string_view dir);
  int fd_ = -1;
};

// Claims the plain file that `fd` has open, which `path` named, for this
// caller alone among the copies of the program. 0: `claim` holds a
// descriptor of its own with the claim, and `path` names the file still;
// 32 when another copy holds a claim on it; 2 when `path` names another
// file or none by now (it was removed, replaced or renamed meanwhile).
// Nothing is held unless the answer is 0.
uint16_t Platform_Claim_File(int fd, std::string_view path, int& claim);
// Gives up a claim (closes the descriptor); -1 is left.
void Platform_Claim_Release(int& claim);

}  // namespace zelnor

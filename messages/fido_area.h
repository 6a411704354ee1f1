// FIDOAREA: a netmail folder of numbered message files, "<n>.msg", one
// message per file: the 190-byte header (msg_header.h), the text lines and a
// closing NUL.
//
// The walk goes through the folder in number order, only files newer than
// the scan's time stamp, a thousand-block at a time: each block is listed
// once into a presence map, and a block without a message is skipped with
// one listing of the whole folder that jumps to the next existing number.
// The walk's start, a rescan and the free-number search read the folder
// afresh, because other programs add and remove messages while the system
// runs; the block listings take the folder's cached listing, which is read
// again whenever another program changed the folder (platform/dir_cache.h).
//
// A file's number is the part of its name before the first ".": decimal
// digits only, 1 to 99999999. Other names (ABC.MSG, 12A.MSG, a name with a
// leading dot or more than 8 digits) are no message to any walk. Existing
// files are found in any case; new files are written as "<n>.msg".
//
// A message is written under a temporary name in the folder and appears
// under its number only when complete (fido_write.cc).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "base/error_codes.h"
#include "base/pstring.h"
#include "base/streams.h"
#include "messages/message_area.h"
#include "platform/dir_search.h"
#include "platform/folder_lock.h"

namespace zelnor {

// Numbers run from 1 to this; the walk never passes it and writing never
// uses a larger one.
constexpr int32_t kFidoNumberLimit = 99999999;

// Logs "Not a plain file, skipped : " and the path with marker '!', once a
// run for each path: a link, pipe or device named like a message is never
// read or written through.
void Log_Not_Plain_File(std::string_view path);

// The message number a file name gives, or 0 when the name gives none.
int32_t Fido_Name_Number(std::string_view name);

class FidoArea : public MessageArea {
 public:
  FidoArea() = default;
  ~FidoArea() override;

  // Fido_Area_Init: "FIDOAREA <directory> <area name> [<SYSTEM data>]". The
  // directory (at most 254 characters) gets a separator; unless /D is in
  // force it must exist (Check_Path; made with /P). No directory: error 341
  // with the keyword. False when the constructor fails.
  bool Fido_Area_Init(uint16_t statement_code, Statement* scope);

  void Done() override;
  // Messages of a *.MSG folder with the Local attribute were made here.
  // So mail from elsewhere is stored without the Local attribute (unless
  // this system wrote its header anew: Message::composed_here): no later run
  // can take it for mail made here.
  bool Local_Mark_Trusted() const override { return true; }
  virtual bool Keeps_Local_Of_Mail_From_Elsewhere() const { return false; }

  bool Begin_Scan() override;
  void End_Scan() override;
  bool First_Message(uint32_t since) override;
  bool Rescan(uint32_t since) override;
  bool Next_Message(uint32_t since) override;
  bool Open_Message(Message& message) override;
  bool Delete_Message(Message& message) override;
  bool Close_Message(Message& message) override;
  bool Begin_Write(Message& message) override;
  bool End_Write_New(Message& message) override;
  bool End_Write_Update(Message& message) override;
  bool Read_Header(Message& message) override;
  bool Read_Textline(PString& line) override;
  bool Write_Header(Message& message) override;
  bool Write_Textline(std::string_view line) override;
  bool Current_Change_Time(int64_t& ns) override;
  // Deletes the file of `copy` when its number still names the file that
  // End_Write_New made.
  bool Take_Back(const StoredCopy& copy) override;

  // Fido_Renumber (fido_renumber.cc): renames the plain message files, in
  // rising order, to 1, 2, 3 ... and maps the words of the lastread files
  // (LASTREAD, LASTREAD.BBS) to the messages' new numbers. Read-only,
  // hidden and system messages keep their numbers. The current number
  // follows the message the area stood on. False when a rename failed with
  // another code than a taken number (the words mapped so far are written
  // back). A lastread file that exists but cannot be held or read skips the
  // renumbering for this run (logged; the answer is true). The folder is
  // held alone while it is renumbered: it waits for other copies that
  // treat a message of it, and a folder they keep past the lock waits is
  // skipped for this run (logged; the answer is true).
  bool Renumber() override;
  // Puts the lastread words right after a renumbering that was killed, from
  // its journal (renumber_journal.h), and removes the journal. False when
  // the renumbering must wait: a lastread file or the journal could not be
  // held, read or removed (reported).
  bool Recover_Renumbering(const PString& journal_name);

  // Fido_Find_Free_Number: lists every *.MSG of the folder, hidden ones
  // included, and sets next_free_number above the highest number (1 for an
  // empty folder). True when the listing ended normally; a listing error is
  // reported with the mask (a folder too long for the mask: error 206).
  virtual bool Find_Free_Number();
  // The listing flags of the walk for a scan since `since`.
  int Walk_Listing_Flags(uint32_t since) const;

  // "<Directory><n>.msg": the name a message file of number n is looked up
  // by (in any case) and written under. False (error 206 reported) when the
  // path would pass 255 bytes: such a message cannot be read or written.
  bool Message_Path(int32_t n, PString& path) const;

  // Set once the folder's highest number has been searched.
  bool listed = false;
  // The folder, ending in a separator.
  PString directory;
  // The name (without directory) of the temporary file being written;
  // empty while a new message is written into a file without a name, which
  // gets its number when whole.
  PString temp_name;
  // The file of a message read through open_file, when Open_Message opened
  // it itself (open_file closes it; declared first, so that it outlives it).
  FileRec read_file;
  // The message file being read or written; none between messages.
  std::unique_ptr<FileStream> open_file;
  // The size of the file open_file reads, as the open found it (-1: not
  // known); its text ends there.
  int64_t read_size = -1;
  // Saved scan positions, newest last.
  std::vector<int32_t> scan_stack;
  // The highest number the last First_Message found among newer files.
  int32_t highest_number = 0;
  // The number the next new message gets.
  int32_t next_free_number = 1;
  // Entry i: message map_block*1000+i exists and is newer than the walk's
  // time limit.
  bool presence_map[1000] = {};
  int32_t map_block = kNoBlock;
  bool map_stale = true;
  // Attribute mask of the walk's listings: normal, read-only and archived
  // files.
  uint16_t search_attributes = kListNormalFiles;

  static constexpr int32_t kNoBlock = 0x7FFFFFFF;

 protected:
  // Whether a new message may be written into a file without a name (the
  // temporary area reads its file back by its temporary name).
  virtual bool New_Without_Name() const { return true; }
  // Copies the whole file without a name being written into a new
  // temporary file stamped `stamp`, which takes its place in open_file (and
  // temp_name). False (reported) when it cannot be made.
  bool Copy_To_Temporary(uint32_t stamp);
  // Closes and frees open_file, if any; the close code (0 when none).
  uint16_t Close_Open_File();
  // The shared part of the two end-of-writes: the closing NUL, the close of
  // the temporary file. False (reported) when nothing was open or the close
  // failed; a writing the common code marked failed drops the file.
  bool Finish_Temp_File();
  // Fills the presence map for the thousand-block of n; true when it marked
  // a message.
  bool Scan_Block(int32_t n, uint32_t since);
  // Opens the named file for reading into open_file.
  bool Open_For_Reading(std::string_view path);
  // Open_Message by a search of the name, for what a plain open did not
  // settle: waits for a file another process holds, reports the rest.
  bool Open_Message_Searched(Message& message, const PString& path);

  // Whether the walk offers a listed file: by the scan's mark when there is
  // one, else when it is newer than `since`.
  bool Offered(const FoundEntry& entry, uint32_t since) const;

  // Checks of the walk, each made at one place of it:
  // Removes the temporary files ("ZLNRTMP.<n>") that a run which broke off
  // left in the folder: older than kLeftoverAge and held by no process (the
  // test open a delete makes). Once per run of the program; each removal is
  // logged.
  void Remove_Leftover_Temp_Files();
  // Logs, once a run for each number, the names of a number that several
  // files carry (5.msg, 5.MSG, 05.msg); the walk takes the one that
  // Message_Path finds.
  void Note_Several_Names(const std::vector<FoundEntry>& entries);
  // A file shorter than a header that was written less than a minute ago
  // may still be being written by another program: true, with a log line,
  // and it is left for a later run.
  bool Short_File_Young(std::string_view path, const FoundEntry& entry);

  bool leftovers_checked = false;

  // Other copies of the program meet a treated message here: from its
  // open until the walk moves on (Next_Message, Rescan, End_Scan, Done)
  // the message file is claimed, and the folder is held shared from the
  // first open until the walk ends (platform/folder_lock.h), so a
  // renumbering elsewhere waits for the message under way and another copy
  // waits for the message, then reads what it became. Gives up both.
  void Release_Hold();
  // Gives up the claim of the message; the folder stays held.
  void Release_Claim();
  // Holds the folder shared, waiting while another copy renumbers it.
  // False when the wait ran out (reported).
  bool Hold_Folder();

  // Rewrites the message by its name (a message claimed on a descriptor
  // of its own, not the one it was read through).
  bool End_Write_Update_By_Name(Message& message);

  FolderLock folder;
  // The claim of the message; while claim_reads, it is the descriptor the
  // message was read through, ClaimedFile what its open found.
  int claim_fd = -1;
  bool claim_reads = false;
  ClaimedFile claimed;
};

}  // namespace zelnor

// File operations: create, delete, close, temporary files, move, copy,
// append, and free names for copies and moves that must not replace.
//
// Each operation reports its own failures (Report_Error, or Show_Error when
// a lock wait ran out) and returns a success flag, so callers do not report
// again. Files an operation opens are closed before it returns, on every
// path; Temp_File_Create and File_Create_Wait leave theirs open on success.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/file_access.h"
#include "base/pstring.h"

namespace zelnor {

// Whether File_Copy, File_Move and File_Append go through a symbolic link
// in the last part of the source and of the destination. By default a
// source is read through one and nothing is written through one. A name
// the sysop wrote out in the configuration is followed both ways (a link
// he made); a name mail from elsewhere helped to make, neither.
struct NameLinks {
  bool source_follow = true;
  bool target_follow = false;
};

// Creates the file (an existing one is emptied, after its share check) in
// `mode`, waiting while it is locked, and leaves it open in f.
bool File_Create_Wait(FileRec& f, std::string_view name, uint16_t mode);

// Deletes the file after a read-write deny-all test open, waiting while it
// is locked or busy. A missing file is reported as error 2; a read-only
// file, or one the run has no right to remove, at once (5, 19), once.
bool File_Delete_Wait(std::string_view name);

// Closes f when it is open; a result other than 0 and 18 is reported and
// gives false. A file that is not open is left alone, with true.
bool File_Close(FileRec& f, std::string_view name);
// The same, with the code of the close in `code` (0 when f was not open).
bool File_Close(FileRec& f, std::string_view name, uint16_t& code);

// Creates the first free "ZLNRTMP.<n>" (n 0-999, no leading zeros) in dir
// (empty or ending in a separator) exclusively, and leaves it open in f;
// `name` receives the name without the directory. All names taken: error
// 367 with dir + "ZLNRTMP.###". A name that would pass 255 bytes: error 206
// with it, and nothing is made.
bool Temp_File_Create(FileRec& f, std::string_view dir, PString& name, uint16_t mode);

// Renames src to dst, waiting while locked; on any other failure of the
// rename (the destination exists, another file system, ...) copies and
// deletes the source, the copy keeping the source's time stamp. A source
// that cannot be deleted (reported) takes the copy away again: false, and
// the file stays only where it was.
// `links` tells whether a symbolic link in the last part of either name
// is gone through; one that is not gives kNotPlainFile, reported.
bool File_Move(std::string_view src, std::string_view dst, NameLinks links = {});
// Copies src to dst (created or replaced); dst takes src's time stamp.
bool File_Copy(std::string_view src, std::string_view dst, NameLinks links = {});
// Appends src to dst (created when missing); dst takes src's time stamp.
// On a read or write error dst is cut back to its former length.
bool File_Append(std::string_view src, std::string_view dst, NameLinks links = {});
// Adds text as one line (CR LF) at the end of the file, with a CR LF in front
// when the file's last byte is not a line end. The line is cut at 255 bytes,
// its line end included.
bool File_Append_Line(std::string_view name, std::string_view text);

// Varies `name` in place until no file or directory of that name exists,
// starting at `stage` (0: the last character through 0-9 and A-Z; 1: the
// digits of the base name, padding a short one; 2: every base-name position
// up to 8 as a digit). `stage` ends at the stage that found it, or 3. On
// failure logs "   MOVE/COPY with Rename all possible filenames exist".
// `second_stage` is not consulted.
bool Find_Free_Name(PString& name, bool second_stage, uint16_t& stage);

// Find_Free_Name from stage 1 (second_stage) or 0, then copy or move; dst
// returns the name used.
bool File_Copy_Rename(std::string_view src, PString& dst, bool second_stage);
bool File_Move_Rename(std::string_view src, PString& dst, bool second_stage);

}  // namespace zelnor

// The two compiled files while a run compiles the configuration: the token
// file (.CTX) and the index file (.CTI), both held open write-only and
// exclusive from their creation to the end of the main configuration text.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/globals.h"
#include "base/pstring.h"
#include "config/token_file.h"

namespace zelnor {

// ProgramTime and ConfigBaseName live in base/globals.h.

// HomeDirectory + ConfigBaseName + ".CTX" / ".CTI".
PString Token_File_Path();
PString Index_File_Path();

// Creates both files write-only, deny-all, and empties them. False when
// either cannot be created (the file operations report why); `emptied` tells
// whether a failure came from emptying them (reported here).
bool Compiled_Files_Create(bool& emptied_failed);

// Appends bytes to the token file. Nothing is written while token_output_off is
// set or the file is not open. A write error is reported with the file's
// path, both files are closed and deleted, and the program ends with exit
// code 4.
void Write_CTX(const void* buffer, uint16_t count);
// The same for the index file (not held back by token_output_off: source
// records are written also while an internal text is read).
void Write_CTI(const void* buffer, uint16_t count);

// One encoded token.
inline void Emit_Token(const TokenBytes& token) { Write_CTX(token.data, static_cast<uint16_t>(token.size)); }
// The string token 20004 with the text.
void Emit_String_Token(std::string_view text);

// A source record {path, stamp} to the index file.
void Write_Source_Record(const PString& path, uint32_t stamp);

// Closes both files at the end of the configuration; a failing close deletes
// both and ends the program with exit code 4.
void Compiled_Files_Close_At_End();

// Closes each file and, when its close succeeds, deletes it.
void Compiled_Files_Close_And_Delete();

// Ends a failed write: both files closed and deleted, exit code 4.
void Compiled_Files_Write_Failed();

// Whether this run still holds either file open for its compile.
bool Compiled_Files_Held();
// Takes the file system's present time from the freshly begun index; the
// compiled files get it as their write time when they are closed at the
// end (Compiled_Files_Close_At_End), so that a later run can tell every
// source stamped since (Compiled_Time) from those read before.
void Compiled_Files_Take_Mark();

// The path a source record holds: the full path, a relative one with the
// current directory in front, so that the record names one file whatever
// directory a later run starts in.
PString Recorded_Path(const PString& path);

}  // namespace zelnor

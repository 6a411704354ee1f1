#include "config/compiled_files.h"

#include "base/exit_chain.h"
#include "base/file_access.h"
#include "base/file_info.h"
#include "base/file_ops.h"
#include "base/globals.h"
#include "base/log.h"
#include "core/config_reader.h"
#include "platform/current_directory.h"
#include "platform/file_stat.h"
#include "platform/private_file.h"

namespace zelnor {

namespace {
FileRec TokenFile;
FileRec IndexFile;
// The file system's time when this compile began, before any source was
// read; 0 when it could not be taken.
int64_t CompileMark = 0;
}  // namespace

PString Token_File_Path() { return HomeDirectory + ConfigBaseName + ".CTX"; }
PString Index_File_Path() { return HomeDirectory + ConfigBaseName + ".CTI"; }

bool Compiled_Files_Create(bool& emptied_failed) {
  emptied_failed = false;
  // The index first: while it is held another copy waits or gives up, and
  // once it is emptied no run takes the token file for whole.
  if (!File_Create_Wait(IndexFile, Index_File_Path(), OpenWriteDenyAll)) return false;
  if (!File_Create_Wait(TokenFile, Token_File_Path(), OpenWriteDenyAll)) return false;
  CompilingConfiguration = true;
  for (FileRec* f : {&IndexFile, &TokenFile}) {
    // Every word of the configuration ends up here, passwords included: the
    // owner alone may read and write the files. A file system without
    // permission bits keeps its own (the result is not used).
    Platform_Make_Private(f->handle);
    uint16_t code = File_Seek(*f, 0);
    if (code == 0) code = File_Truncate(*f);
    if (code != 0) {
      Report_Error(code, f->name);
      emptied_failed = true;
      return false;
    }
  }
  return true;
}

bool Compiled_Files_Held() { return IndexFile.Is_Open() || TokenFile.Is_Open(); }

void Compiled_Files_Take_Mark() {
  FileTimes times;
  CompileMark =
      IndexFile.Is_Open() && Platform_Handle_Times(IndexFile.handle, times) == 0 ? times.changed_ns : 0;
}

PString Recorded_Path(const PString& path) {
  if (path.empty() || path[0] == '/' || path[0] == '\\') return path;
  std::string here = Current_Directory();
  if (here.empty()) return path;
  if (here.back() != '/') here += '/';
  here += path.view();
  // A full path that would not fit is kept as it was given: a cut one would
  // name another file.
  return here.size() <= 255 ? PString(here) : path;
}

namespace {

void Write_Or_Fail(FileRec& f, const PString& path, const void* buffer, uint16_t count) {
  if (!f.Is_Open()) return;
  uint16_t result = Block_Write(f, buffer, count);
  if (result == 0) return;
  Report_Error(result, path);
  Compiled_Files_Write_Failed();
}

}  // namespace

void Write_CTX(const void* buffer, uint16_t count) {
  if (TokenOutputOff) return;
  Write_Or_Fail(TokenFile, Token_File_Path(), buffer, count);
}

void Write_CTI(const void* buffer, uint16_t count) {
  if (TokenOutputOff) return;
  Write_Or_Fail(IndexFile, Index_File_Path(), buffer, count);
}

void Emit_String_Token(std::string_view text) { Emit_Token(Encode_String_Token(text)); }

void Write_Source_Record(const PString& path, uint32_t stamp) {
  uint8_t record[kSourceRecordSize];
  Encode_Source_Record(SourceRecord{Recorded_Path(path), stamp}, record);
  Write_Or_Fail(IndexFile, Index_File_Path(), record, kSourceRecordSize);
}

void Compiled_Files_Close_At_End() {
  // Both files carry the time the compile began as their write time: a
  // source the file system stamped at or after it may have changed after
  // it was read, however coarse the file system's clock. Where the time
  // cannot be set, a file keeps the later time of its last write.
  if (CompileMark != 0 && TokenFile.Is_Open()) Platform_Set_Handle_Modified(TokenFile.handle, CompileMark);
  bool token_closed = File_Close(TokenFile, Token_File_Path());
  // The index was begun with a head no run accepts; the real one goes in
  // only now that the token file is whole and closed, so a compile that was
  // killed halfway leaves files the next run compiles again.
  bool head_written = !IndexFile.Is_Open();
  if (token_closed && IndexFile.Is_Open()) {
    uint8_t head[kIndexHeadSize];
    Encode_Index_Head(IndexHead{ProgramVersion, ProgramTime}, head);
    uint16_t code = File_Seek(IndexFile, 0);
    if (code == 0) code = Block_Write(IndexFile, head, kIndexHeadSize);
    head_written = code == 0;
    if (!head_written) Report_Error(code, Index_File_Path());
  }
  if (CompileMark != 0 && IndexFile.Is_Open()) Platform_Set_Handle_Modified(IndexFile.handle, CompileMark);
  bool index_closed = File_Close(IndexFile, Index_File_Path());
  if (!token_closed || !head_written || !index_closed) {
    // A file that did not close may lack its last bytes while its sources'
    // stamps still match: neither may be read by the next run.
    File_Delete_Wait(Token_File_Path());
    File_Delete_Wait(Index_File_Path());
    // The configuration was read; what failed is the writing of the
    // compiled files (a full disk, say): an I/O error of the run.
    Halt(6);
  }
}

void Compiled_Files_Close_And_Delete() {
  if (File_Close(TokenFile, Token_File_Path())) File_Delete_Wait(Token_File_Path());
  if (File_Close(IndexFile, Index_File_Path())) File_Delete_Wait(Index_File_Path());
}

void Compiled_Files_Write_Failed() {
  Compiled_Files_Close_And_Delete();
  Halt(6);
}

}  // namespace zelnor

// Writing netmail folders: a message is written into a temporary file in the
// folder and appears under its number only when it is complete, so other
// programs see either no file or the whole message.
#include <functional>

#include "base/date_time.h"
#include "base/error_codes.h"
#include "base/file_access.h"
#include "base/file_info.h"
#include "base/file_ops.h"
#include "base/keyword_codes.h"
#include "base/log.h"
#include "base/numbers.h"
#include "base/path_join.h"
#include "core/message.h"
#include "messages/fido_area.h"
#include "messages/msg_header.h"
#include "platform/console.h"
#include "platform/dos_time.h"
#include "platform/file_io.h"
#include "platform/file_stat.h"
#include "platform/folder_lock.h"
#include "platform/path_ops.h"
#include "platform/result_codes.h"

namespace zelnor {

namespace {

void Show_Number(int32_t n) { Console_Write(Int_To_Str_Right(n, 8).view()); }
void Replace_Number(int32_t n) {
  Console_Write("\b\b\b\b\b\b\b\b");
  Show_Number(n);
}
void Erase_Number() { Console_Write("\b\b\b\b\b\b\b\b        \b\b\b\b\b\b\b\b"); }

// A new message's file gets its number under the hold of the writing
// stream's own deny-all open (fd): a file without a name (from empty) is
// linked, a temporary file renamed; never onto an existing name in any
// case.
uint16_t Give_Name(int fd, std::string_view from, std::string_view to) {
  uint16_t code = from.empty() ? Platform_Link_Unnamed(fd, to) : Platform_Rename_Held(fd, from, to);
  return Result_Code(code);
}

// The network's "Access denied" (65).
constexpr uint16_t kNetworkAccessDenied = 65;

// A taken number: the next one is tried.
bool Is_Taken_Code(uint16_t code) {
  return code == os2::kAccessDenied || code == kNetworkAccessDenied || code == os2::kFileExists;
}

// Reports a replace that failed at `stage`, as a delete or a change of
// protection reports it.
void Report_Replace_Failure(uint16_t code, bool gave_up, ReplaceStage stage, std::string_view old);

// Puts `temp` in the place of the file `old` in one step. The old file is
// held as a delete holds it (a deny-all open, with the lock waits) while it
// is replaced: a file that another copy holds is left as it is, and a file
// that is gone (another program removed the message meanwhile) is not
// written again. The new file keeps the old one's mode and owner, is
// read-only when `read_only`, and is stamped with the present time.
// Failures are reported as a delete reports them; false leaves the old file
// unchanged.
bool Replace_Wait(std::string_view temp, std::string_view old, bool read_only) {
  ReplaceStage stage = ReplaceStage::kHold;
  auto attempt = [&]() -> uint16_t {
    DateTimeRec now;
    DateTime_Now(now);
    uint16_t code = Platform_Replace_File(temp, old, read_only, DateTime_Pack(now), stage);
    // A link or device put in the message's place is never replaced.
    if (code == os2::kNotPlainFile) code = os2::kAccessDenied;
    return Result_Code(code);
  };
  bool gave_up = false;
  uint16_t code = Lock_Wait_Loop(attempt, true, old, gave_up);
  if (code == 0) return true;
  Report_Replace_Failure(code, gave_up, stage, old);
  return false;
}

void Report_Replace_Failure(uint16_t code, bool gave_up, ReplaceStage stage, std::string_view old) {
  PString detail = Int_To_Str(code);
  detail += ' ';
  if (stage == ReplaceStage::kProtection) {
    // Another open denies writing: the message's protection cannot be
    // changed, reported as such a change reports it.
    if (gave_up) {
      detail += " Changing Attr ";
      detail += old;
      Report_Error(code, detail.view());
    } else {
      Report_Error(code, old);
    }
  } else if (gave_up) {
    detail += "  Deleting ";
    detail += old;
    Show_Error(code, detail.view());
  } else if (stage == ReplaceStage::kRename) {
    PString to = " -> ";
    to += old;
    Report_Error(code, to.view());
  } else {
    Report_Error(code, old);
  }
}

}  // namespace

bool FidoArea::Copy_To_Temporary(uint32_t stamp) {
  auto stream = std::make_unique<FileWriteStream>();
  PString name;
  if (!stream->FileStream_Create_Temp(32768, directory.view(), name, OpenWriteDenyAll, false)) return false;
  stream->Set_Time_At_Done(stamp);
  const int from = open_file->Handle();
  int64_t at = 0;
  uint16_t code = Platform_Seek(from, 0, SEEK_SET, at);
  char buffer[8192];
  for (;;) {
    uint32_t got = 0;
    if (code == 0) code = Platform_Read(from, buffer, sizeof buffer, got);
    if (code != 0 || got == 0) break;
    uint16_t done = 0;
    if (!stream->Buffered_Write(buffer, static_cast<uint16_t>(got), done) || done < got) {
      code = kErrorWriteFault;
      break;
    }
  }
  if (code == 0) code = stream->Complete();
  PString path;
  Path_Join({directory.view(), name.view()}, path);
  if (code != 0) {
    Report_Error(code, path.view());
    stream.reset();
    File_Delete_Wait(path.view());
    return false;
  }
  // The file without a name goes; the temporary file stands in its place.
  Close_Open_File();
  open_file = std::move(stream);
  temp_name = name;
  return true;
}

bool FidoArea::Begin_Write(Message&) {
  if (!listed) Find_Free_Number();
  Close_Open_File();
  auto stream = std::make_unique<FileWriteStream>();
  temp_name.clear();
  // A new message is written into a file without a name where the folder's
  // file system can make one: nothing to clear away if the run dies, and
  // the file gets its number in one step when whole.
  bool unsupported = true;
  if (writing_new && New_Without_Name() &&
      stream->FileStream_Create_Unnamed(32768, directory.view(), OpenWriteDenyAll, false, unsupported)) {
    open_file = std::move(stream);
    return true;
  }
  if (!unsupported) return false;
  // A rewrite's temporary file is renamed over the message at once (when
  // the message was claimed on its reading descriptor, End_Write_Update).
  const uint16_t mode = writing_new || !claim_reads
                            ? OpenWriteDenyAll
                            : static_cast<uint16_t>(OpenWriteDenyAll | kOpenRenamedAtOnce);
  if (!stream->FileStream_Create_Temp(32768, directory.view(), temp_name, mode, false)) return false;
  open_file = std::move(stream);
  return true;
}

bool FidoArea::Write_Header(Message& message) {
  if (!open_file) return false;
  MsgHeader header;
  Msg_Header_From_Message(message, header);
  if (!message.made_here && !message.composed_here && !Keeps_Local_Of_Mail_From_Elsewhere())
    header.attribute = static_cast<uint16_t>(header.attribute & ~(1u << (kAttrLOCAL - 1)));
  uint8_t bytes[kMsgHeaderSize];
  Msg_Header_Encode(header, bytes);
  uint16_t done = 0;
  if (!open_file->Buffered_Write(bytes, kMsgHeaderSize, done)) return false;
  if (done < kMsgHeaderSize) {
    PString path = directory;  // a report: cut when long
    path += Int_To_Str(current_number);
    path += ".msg";
    Report_Error(kErrorMsgHeaderWrite, path.view());
    return false;
  }
  return true;
}

bool FidoArea::Write_Textline(std::string_view line) {
  if (!open_file) return false;
  uint16_t done = 0;
  if (!open_file->Buffered_Write(line.data(), static_cast<uint16_t>(line.size()), done) ||
      done < line.size()) {
    Report_Error(kErrorWriteFault, " Fido_Write_textline");
    return false;
  }
  return true;
}

bool FidoArea::Finish_Temp_File() {
  // The closing NUL.
  Write_Textline(std::string_view("\0", 1));
  if (!open_file) return false;
  uint16_t err = Close_Open_File();
  PString temp;
  Path_Join({directory.view(), temp_name.view()}, temp);  // the temporary file was made under it
  if (err != 0) {
    Report_Error(err, " in Fido Message Write");
    // The last of the text may never have reached the file.
    File_Delete_Wait(temp.view());
    return false;
  }
  if (write_failed) {
    // The common writer failed on the way: what was written is incomplete
    // and must not appear as a message.
    File_Delete_Wait(temp.view());
    return false;
  }
  return true;
}

bool FidoArea::End_Write_New(Message& message) {
  if (!listed) Find_Free_Number();
  // The new message carries the time it was stored.
  uint32_t stamp = 0;
  if (open_file) {
    DateTimeRec now;
    DateTime_Now(now);
    stamp = DateTime_Pack(now);
  }
  // The closing NUL.
  Write_Textline(std::string_view("\0", 1));
  if (!open_file) return false;
  // The whole text is written, and the file stays open: a temporary file's
  // deny-all open is the hold under which it gets its number, as a rename
  // holds the file it renames, and it is closed after.
  uint16_t err = open_file->Complete();
  // Its time is set while it is still open, so the rename or link keeps it;
  // a file written within the stamp's two seconds already carries it. The
  // same look gives the file's identity, for taking it back.
  FileTimes own;
  bool own_known = false;
  if (err == 0 && !write_failed) {
    own_known = Platform_Handle_Times(open_file->Handle(), own) == 0;
    // As for any stamp, one the system refuses is no failure of the write.
    if (!own_known || Dos_Time_From_Unix(static_cast<time_t>(own.modified_ns / 1000000000)) != stamp)
      Platform_Set_File_Time(open_file->Handle(), stamp);
  }
  bool unnamed = temp_name.empty();
  PString temp;
  if (!unnamed)
    Path_Join({directory.view(), temp_name.view()}, temp);  // the temporary file was made under it
  // Gives up the temporary file: no message appears. A file without a name
  // goes with its close.
  auto drop_temp = [&]() {
    Close_Open_File();
    if (!unnamed) File_Delete_Wait(temp.view());
  };
  // A failed close may have lost the last of the text; a failure of the
  // common writer on the way left it incomplete: either way it must not
  // appear as a message.
  if (err != 0 || write_failed) {
    if (err != 0) Report_Error(err, " in Fido Message Write");
    drop_temp();
    return false;
  }
  // Where the system refuses to name a file without a name, its text goes
  // into a temporary file, which is renamed as such files are.
  auto to_temporary = [&]() {
    if (!Copy_To_Temporary(stamp)) return false;
    unnamed = false;
    own_known = false;  // another file now
    Path_Join({directory.view(), temp_name.view()}, temp);
    return true;
  };

  int32_t n = next_free_number;
  PString target;
  if (n <= kFidoNumberLimit && !Message_Path(n, target)) {
    // The number's name does not fit the folder: no message appears.
    drop_temp();
    return false;
  }
  if (n <= kFidoNumberLimit) {
    Show_Number(n);
    uint16_t code = Give_Name(open_file->Handle(), temp.view(), target.view());
    if (code == os2::kNotSupported && unnamed) {
      if (!to_temporary()) {
        Erase_Number();
        drop_temp();
        return false;
      }
      code = Give_Name(open_file->Handle(), temp.view(), target.view());
    }
    if (code != 0) {
      // Another program took the number: search the folder again and go on
      // above what it holds now.
      Find_Free_Number();
      n = next_free_number;
      for (;;) {
        if (!Is_Taken_Code(code)) {
          Erase_Number();
          PString detail = " -> ";
          detail += target;
          Report_Error(code, detail.view());
          drop_temp();
          return false;
        }
        if (n > kFidoNumberLimit) break;
        if (!Message_Path(n, target)) {
          Erase_Number();
          drop_temp();
          return false;
        }
        Replace_Number(n);
        code = Give_Name(open_file->Handle(), temp.view(), target.view());
        if (code == 0) break;
        ++n;
      }
    }
    Erase_Number();
  }
  // No number is left: the text stays under a temporary name, its only copy.
  if (n > kFidoNumberLimit && unnamed && !to_temporary()) {
    drop_temp();
    return false;
  }
  // The message has its number (or stays under the temporary name when no
  // number is left): the hold goes. Its text was written before the rename;
  // a close that fails after it is reported, and the message stays.
  err = Close_Open_File();
  if (err != 0) Report_Error(err, " in Fido Message Write");
  if (n > kFidoNumberLimit) {
    // The temporary file stays: it holds the only copy of the text.
    PString detail = directory;
    detail += " : ";
    detail += Int_To_Str(n);
    Report_Error(kErrorMsgNumberTooHigh, detail.view());
    return false;
  }
  const PString& path = target;
  if (message.attributes.has(kAttrLOK)) File_Set_Attr_Wait(path.view(), kFileArchiveReadOnly);
  FileTimes made = own;
  if (own_known || Platform_File_Times(path.view(), made) == 0)
    last_added = StoredCopy{this, n, made.identity};
  if (!scan_stack.empty()) {
    // Written while this folder is scanned: that scan passes over it. Its
    // change time is the one it has now that it has its name.
    FileTimes named;
    written_in_scan[n] = Platform_File_Times(path.view(), named) == 0 ? named.changed_ns : 0;
  }
  PString text = "   ";
  text += Int_To_Str(n);
  text += " created in ";
  text += Get_Name().view();
  Log_Line(text.view(), 'W');
  next_free_number = n + 1;
  return true;
}

bool FidoArea::Take_Back(const StoredCopy& copy) {
  PString path;
  if (copy.area != this || copy.number <= 0 || !Message_Path(copy.number, path)) return false;
  FileTimes now;
  if (Platform_File_Times(path.view(), now) != 0 || now.identity != copy.identity) {
    // Another program renumbered or replaced it meanwhile: what stands
    // there now is not ours to remove.
    Report_Error(os2::kFileNotFound, path.view());
    return false;
  }
  File_Set_Attr_Wait(path.view(), kFileArchive);
  if (!File_Delete_Wait(path.view())) return false;
  PString text = "   ";
  text += Int_To_Str(copy.number);
  text += " taken back from ";
  text += Get_Name().view();
  Log_Line(text.view(), '!');
  return true;
}

bool FidoArea::End_Write_Update(Message& message) {
  if (!listed) Find_Free_Number();
  if (claim_fd < 0 || !claim_reads || claimed.path.empty() || temp_name.empty() || !open_file)
    return End_Write_Update_By_Name(message);
  const int32_t n = current_number;
  // The closing NUL; the text reaches the file, which stays open until its
  // mode and time are set.
  Write_Textline(std::string_view("\0", 1));
  if (!open_file) return false;
  PString temp;
  Path_Join({directory.view(), temp_name.view()}, temp);  // the temporary file was made under it
  const bool read_only = message.attributes.has(kAttrLOK);
  // Gives up the temporary file: the message stays as it was.
  auto drop_temp = [&]() {
    Close_Open_File();
    if (read_only) File_Set_Attr_Wait(temp.view(), kFileArchive);
    File_Delete_Wait(temp.view());
  };
  uint16_t err = open_file->Complete();
  if (err != 0 || write_failed) {
    if (err != 0) Report_Error(err, " in Fido Message Write");
    drop_temp();
    return false;
  }
  PString path;
  if (!Message_Path(n, path)) {
    drop_temp();
    return false;
  }

  // The old file is replaced in one step, never deleted first, under the
  // hold of the descriptor it was read and claimed through: whatever fails,
  // the message is either the old one or the new one, and the old file
  // keeps its protection.
  Show_Number(n);
  ReplaceStage stage = ReplaceStage::kHold;
  const int temp_fd = open_file->Handle();
  auto attempt = [&]() -> uint16_t {
    DateTimeRec now;
    DateTime_Now(now);
    uint16_t code =
        Platform_Replace_Held_Prepare(claim_fd, claimed, temp_fd, read_only, DateTime_Pack(now), stage);
    // A link or device put in the message's place is never replaced.
    if (code == os2::kNotPlainFile) code = os2::kAccessDenied;
    return Result_Code(code);
  };
  bool gave_up = false;
  uint16_t code = Lock_Wait_Loop(attempt, true, path.view(), gave_up);
  if (code == 0) {
    err = Close_Open_File();
    if (err != 0) {
      Erase_Number();
      Report_Error(err, " in Fido Message Write");
      drop_temp();
      return false;
    }
    code = Result_Code(Platform_Replace_Held_Rename(temp.view(), claimed, read_only, stage));
  }
  Erase_Number();
  if (code != 0) {
    Report_Replace_Failure(code, gave_up, stage, path.view());
    drop_temp();
    return false;
  }
  PString text = "   ";
  text += Int_To_Str(n);
  text += " updated in ";
  text += Get_Name().view();
  Log_Line(text.view(), 'U');
  return true;
}

bool FidoArea::End_Write_Update_By_Name(Message& message) {
  const int32_t n = current_number;
  if (!Finish_Temp_File()) return false;
  PString temp;
  Path_Join({directory.view(), temp_name.view()}, temp);
  PString path;
  if (!Message_Path(n, path)) {
    File_Delete_Wait(temp.view());
    return false;
  }

  // The old file is replaced in one step, never deleted first: whatever
  // fails, the message is either the old one or the new one, and the old
  // file keeps its protection. The name resolves to the existing file in
  // whatever case it has.
  Show_Number(n);
  bool replaced = Replace_Wait(temp.view(), path.view(), message.attributes.has(kAttrLOK));
  Erase_Number();
  if (!replaced) {
    File_Delete_Wait(temp.view());
    return false;
  }
  PString text = "   ";
  text += Int_To_Str(n);
  text += " updated in ";
  text += Get_Name().view();
  Log_Line(text.view(), 'U');
  return true;
}

}  // namespace zelnor

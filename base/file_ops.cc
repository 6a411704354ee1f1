#include "base/file_ops.h"

#include <memory>
#include <new>
#include <string>

#include "base/error_codes.h"
#include "base/file_info.h"
#include "base/log.h"
#include "base/numbers.h"
#include "base/path_join.h"
#include "base/strings.h"
#include "platform/file_io.h"
#include "platform/path_ops.h"
#include "platform/result_codes.h"
#include "platform/write_open.h"

namespace zelnor {

namespace {

constexpr uint32_t kCopyBufferSize = 32768;
constexpr uint32_t kFallbackBufferSize = 256;

PString GiveUpDetail(uint16_t code, std::string_view verb, std::string_view name) {
  PString d = Int_To_Str(code);
  d += " ";
  d += verb;
  d += ' ';
  d += name;
  return d;
}

// The block copy of copy, move and append: 0, or the code of the first read
// or write error.
uint16_t Block_Copy(FileRec& from, FileRec& to) {
  char small[kFallbackBufferSize];
  std::unique_ptr<char[]> big(new (std::nothrow) char[kCopyBufferSize]);
  char* buffer = big ? big.get() : small;
  uint32_t size = big ? kCopyBufferSize : kFallbackBufferSize;
  uint32_t done = 0;
  do {
    if (uint16_t code = Block_Read(from, buffer, size, done); code != 0) return code;
    if (uint16_t code = Block_Write(to, buffer, done); code != 0) return code;
  } while (done == size);
  return 0;
}

// Step 2 of a move and the whole of a copy: copy src onto dst.
// The open-mode words of a source and a destination under `links`.
uint16_t Source_Mode(NameLinks links) {
  return static_cast<uint16_t>(OpenReadDenyNone | (links.source_follow ? 0 : kOpenNoFollow));
}
uint16_t Target_Mode(uint16_t mode, NameLinks links) {
  return static_cast<uint16_t>(mode | (links.target_follow ? kOpenFollowLink : 0));
}

bool Copy_Then(std::string_view src, std::string_view dst, bool delete_source, NameLinks links) {
  uint32_t stamp = File_Time(src);
  FileRec in, out;
  if (!File_Open_Wait(in, src, Source_Mode(links))) return false;
  if (!File_Create_Wait(out, dst, Target_Mode(OpenWriteDenyAll, links))) {
    File_Close(in, src);
    return false;
  }
  uint16_t code = Block_Copy(in, out);
  if (code != 0) {
    Report_Error(code, src);
    File_Close(in, src);
    File_Close(out, dst);
    File_Delete_Wait(dst);
    return false;
  }
  bool closed_in = File_Close(in, src);
  bool closed_out = File_Close(out, dst);
  bool ok = closed_in && closed_out;
  if (ok && delete_source && !File_Delete_Wait(src)) {
    // A move is all or nothing: the source stays, so the copy goes again.
    File_Delete_Wait(dst);
    return false;
  }
  File_Set_Time(dst, stamp, nullptr, links.target_follow);
  return ok;
}

bool Exists_Any(const PString& name) { return File_Exists(name.view(), 0x37, 0); }

struct Parts {
  PString dir, base, ext;  // ext with its dot
};

Parts Split_Name(const PString& name) {
  std::string_view v = name.view();
  std::size_t slash = v.find_last_of("/\\");
  std::size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
  std::size_t dot = v.find_last_of('.');
  if (dot == std::string_view::npos || dot < name_start) dot = v.size();
  Parts p;
  p.dir = v.substr(0, name_start);
  p.base = v.substr(name_start, dot - name_start);
  p.ext = v.substr(dot);
  return p;
}

class FreeNameVary {
 public:
  FreeNameVary(Parts& parts, PString& name, uint16_t stage) : p(parts), name(name), stage(stage) {}

  bool Vary(std::size_t pos, std::size_t depth) {
    if (pos > 8 || pos > depth) return false;
    bool short_base = p.base.size() < pos;
    if (short_base || stage == 2 || Is_Digit(p.base.byte1(pos))) {
      if (short_base) p.base += "0";
      if (p.base.size() < pos) return false;  // the base cannot grow (255 bytes)
      for (char d = '0'; d <= '9'; ++d) {
        p.base[pos - 1] = d;
        // A name grown past 255 bytes would be cut into another: none fits.
        if (!Path_Join({p.dir.view(), p.base.view(), p.ext.view()}, name)) return false;
        if (!Exists_Any(name)) return true;
        if (Vary(pos + 1, depth)) return true;
      }
      p.base[pos - 1] = '0';  // the name stays the last one tried
      return false;
    }
    return Vary(pos + 1, depth);
  }

 private:
  Parts& p;
  PString& name;
  uint16_t stage;
};

}  // namespace

bool File_Create_Wait(FileRec& f, std::string_view name, uint16_t mode) {
  if (f.Is_Open()) File_Close(f, f.name.view());
  f.name = name;
  int fd = -1;
  auto create = [&]() -> uint16_t {
    uint16_t code = Platform_Open_For_Write(name, mode, OpenAction::kCreateReplace, fd);
    // A symbolic link of that name is refused as access denied.
    if (code == os2::kNotPlainFile) code = os2::kAccessDenied;
    return Result_Code(code);
  };
  auto attempt = [&]() -> uint16_t {
    uint16_t code = create();
    if (code == 2 || code == 3) code = create();  // once more at once
    return code;
  };
  bool gave_up = false;
  uint16_t code = Lock_Wait_Loop(attempt, false, name, gave_up);
  if (code == 0) {
    f.handle = fd;
    return true;
  }
  if (gave_up)
    Show_Error(code, GiveUpDetail(code, "  Creating", name).view());
  else
    Report_Error(code, name);
  return false;
}

bool File_Delete_Wait(std::string_view name) {
  auto attempt = [&]() -> uint16_t {
    int fd = -1;
    // The open only asks whether another process holds the file. A link
    // is not opened through (nothing is written through one) and holds
    // nothing: the link itself goes, what it points at stays.
    uint16_t code = Platform_Open(name, OpenReadWriteDenyAll, OpenAction::kOpenExisting, fd);
    if (code == 0) Platform_Close(fd);
    if (code == 0 || code == os2::kNotPlainFile) code = Platform_Delete(name);
    return Result_Code(code);
  };
  bool gave_up = false;
  uint16_t code = Lock_Wait_Loop(attempt, true, name, gave_up);
  if (code == 0) return true;
  if (gave_up)
    Show_Error(code, GiveUpDetail(code, "  Deleting", name).view());
  else
    Report_Error(code, name);
  return false;
}

bool File_Close(FileRec& f, std::string_view name) {
  uint16_t code = 0;
  return File_Close(f, name, code);
}

bool File_Close(FileRec& f, std::string_view name, uint16_t& code) {
  code = 0;
  if (!f.Is_Open()) return true;
  code = Result_Code(Platform_Close(f.handle));
  f.handle = -1;
  if (code != 0 && code != 18) {
    Report_Error(code, name);
    return false;
  }
  return true;
}

bool Temp_File_Create(FileRec& f, std::string_view dir, PString& name, uint16_t mode) {
  // The exclusive create itself decides whether a name is free (80: taken,
  // in any case of it): the next one is tried.
  for (int n = 0;; ++n) {
    if (n == 1000) {
      Report_Error(kErrorNoTemporaryName, (PString(dir) + "zlnrtmp." + "###").view());
      return false;
    }
    PString full;
    // A name that does not fit is never cut into another file's name.
    if (!Path_Join_Reported({dir, "zlnrtmp.", Int_To_Str(n).view()}, full)) return false;
    if (f.Is_Open()) File_Close(f, f.name.view());
    int fd = -1;
    // Exclusive: a name another process takes meanwhile is never shared.
    uint16_t code = Platform_Open_For_Write(full.view(), mode, OpenAction::kCreateNew, fd);
    if (code == 0) {
      f.handle = fd;
      f.name = full;
      name = PString("zlnrtmp.") + Int_To_Str(n);
      return true;
    }
    // Taken; or another process took the name meanwhile and may have
    // dropped it again (it held the file we made, which went again): the
    // next name is tried.
    if (code == 80 || code == 32 || Exists_Any(full)) continue;
    Report_Error(Result_Code(code), full.view());
    return false;
  }
}

bool File_Move(std::string_view src, std::string_view dst, NameLinks links) {
  auto attempt = [&]() -> uint16_t { return Result_Code(Platform_Rename(src, dst)); };
  bool gave_up = false;
  uint16_t code = Lock_Wait_Loop(attempt, false, src, gave_up);
  if (code == 0) return true;
  if (gave_up) {
    PString d = Int_To_Str(code);
    d += " Moving ";
    d += src;
    d += "->";
    d += dst;
    Report_Error(code, d.view());
    return false;
  }
  return Copy_Then(src, dst, true, links);
}

bool File_Copy(std::string_view src, std::string_view dst, NameLinks links) {
  return Copy_Then(src, dst, false, links);
}

bool File_Append(std::string_view src, std::string_view dst, NameLinks links) {
  uint32_t stamp = File_Time(src);
  FileRec in, out;
  if (!File_Open_Wait(in, src, Source_Mode(links))) return false;
  if (!File_Open_Wait(out, dst, Target_Mode(OpenReadWriteDenyWrite, links))) {
    File_Close(in, src);
    return false;
  }
  int64_t former = 0;
  uint16_t code = File_Size(out, former);
  const bool looked = code == 0;
  if (looked) code = File_Seek(out, former);
  if (code == 0) code = Block_Copy(in, out);
  if (code != 0) {
    Report_Error(code, src);
    // What was appended of the source goes again; the destination stays.
    if (looked) File_Truncate_At(out, former);
    File_Close(in, src);
    File_Close(out, dst);
    return false;
  }
  bool closed_in = File_Close(in, src);
  bool closed_out = File_Close(out, dst);
  File_Set_Time(dst, stamp, nullptr, links.target_follow);
  return closed_in && closed_out;
}

bool File_Append_Line(std::string_view written, std::string_view text) {
  FileRec f;
  const PString target = New_Name_Case(written);
  std::string_view name = target.view();
  if (!File_Open_Wait(f, name, OpenReadWriteDenyWrite)) return false;
  PString line;
  // The line goes at the end found, in one call; a failed look writes
  // nothing.
  int64_t size = 0;
  uint16_t code = File_Size(f, size);
  if (code == 0 && size > 0) {
    char last = 0;
    uint32_t done = 0;
    code = Block_Read_At(f, size - 1, &last, 1, done);
    if (done == 1 && !Is_Line_End(static_cast<unsigned char>(last))) line = "\r\n";
  }
  line += text;
  line += "\r\n";  // cut at 255 with the rest: a 254-byte text keeps CR, loses LF
  if (code == 0) code = Block_Write_At(f, size, line.data(), static_cast<uint32_t>(line.size()));
  bool ok = true;
  if (code != 0) {
    Report_Error(code, name);
    ok = false;
  }
  File_Close(f, name);
  return ok;
}

bool Find_Free_Name(PString& name, bool second_stage, uint16_t& stage) {
  (void)second_stage;
  while (stage <= 2 && Exists_Any(name)) {
    if (stage == 0) {
      if (!name.empty()) {
        std::size_t last = name.size() - 1;
        name[last] = '0';
        while (Exists_Any(name) && name[last] != '9') ++name[last];
        if (Exists_Any(name)) {
          name[last] = 'A';
          while (Exists_Any(name) && name[last] != 'Z') ++name[last];
        }
      }
    } else {
      Parts parts = Split_Name(name);
      FreeNameVary vary(parts, name, stage);
      for (std::size_t depth = 1; depth <= 8; ++depth)
        if (vary.Vary(1, depth)) break;
    }
    if (Exists_Any(name)) ++stage;
  }
  if (!Exists_Any(name)) return true;
  Log_Line("   MOVE/COPY with Rename all possible filenames exist", '&');
  return false;
}

bool File_Copy_Rename(std::string_view src, PString& dst, bool second_stage) {
  uint16_t stage = second_stage ? 1 : 0;
  if (!Find_Free_Name(dst, second_stage, stage)) return false;
  return File_Copy(src, dst.view());
}

bool File_Move_Rename(std::string_view src, PString& dst, bool second_stage) {
  uint16_t stage = second_stage ? 1 : 0;
  if (!Find_Free_Name(dst, second_stage, stage)) return false;
  return File_Move(src, dst.view());
}

}  // namespace zelnor

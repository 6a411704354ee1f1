#include "config/config_loader.h"

#include "base/exit_chain.h"
#include "base/file_access.h"
#include "base/file_info.h"
#include "base/file_ops.h"
#include "base/globals.h"
#include "base/keywords.h"
#include "base/log.h"
#include "base/numbers.h"
#include "base/path_join.h"
#include "base/strings.h"
#include "config/compiled_config_reader.h"
#include "config/compiled_files.h"
#include "config/internal_config_reader.h"
#include "config/text_config_reader.h"
#include "config/token_file.h"
#include "core/config_reader.h"
#include "platform/console.h"
#include "platform/file_io.h"
#include "platform/file_stat.h"
#include "platform/path_ops.h"
#include "platform/program_file.h"
#include "platform/result_codes.h"

namespace zelnor {

namespace {

// The directory part of a path, with its last separator; empty for a bare
// name.
PString Directory_Of(const PString& path) {
  std::size_t cut = path.view().find_last_of("/\\");
  if (cut == std::string_view::npos) return PString();
  return path.substr1(1, cut + 1);
}

PString Name_Of(const PString& path) {
  std::size_t cut = path.view().find_last_of("/\\");
  if (cut == std::string_view::npos) return path;
  return path.substr1(cut + 2);
}

PString Base_Name_Of(const PString& path) {
  PString name = Name_Of(path);
  std::size_t dot = name.view().find_last_of('.');
  if (dot != std::string_view::npos) name.truncate(dot);
  return name;
}

void Show_Line(std::string_view text) {
  Console_Write(text);
  Console_Line_End();
}

// The write time of the older of the two compiled files, to the
// nanosecond: the time their compile began (Compiled_Files_Take_Mark); 0
// when one cannot be read.
int64_t Compiled_Time() {
  FileTimes index, tokens;
  if (Platform_File_Times(Index_File_Path().view(), index) != 0 ||
      Platform_File_Times(Token_File_Path().view(), tokens) != 0)
    return 0;
  return index.modified_ns < tokens.modified_ns ? index.modified_ns : tokens.modified_ns;
}

// A source the file system stamped at or after the beginning of the
// compile may hold an edit that the compiled files lack, even when its
// 2-second stamp is still the recorded one: the file system's clock moves
// in steps, so a change made after the source was read can carry the very
// time the compile began, and such a source counts as changed. The change
// time is the one the system sets itself: a write time set into the future
// does not make every later run compile again.
bool Written_Since_Compile(std::string_view source, int64_t compiled) {
  FileTimes times;
  if (Platform_File_Times(source, times) != 0) return false;  // a missing one has its stamp 0
  return compiled == 0 || times.changed_ns >= compiled;
}

// Compiled files this run may not read were left by a run that failed (or
// by another user): no process holds them, so they are no lock. They go,
// and this run compiles afresh.
void Remove_Unreadable_Compiled_Files() {
  for (const PString& path : {Index_File_Path(), Token_File_Path()}) {
    if (!Platform_Is_Plain_File(path.view())) continue;
    int fd = -1;
    uint16_t code = Platform_Open(path.view(), OpenReadDenyNone, OpenAction::kOpenExisting, fd);
    if (code == os2::kOk) Platform_Close(fd);
    if (code == os2::kAccessDenied) Platform_Delete(path.view());
  }
}

// Compares the index with the program file and the sources. False when the
// program has ended (through Halt); `compile` tells the verdict.
bool Check_Index(bool& compile) {
  const int64_t compiled = Compiled_Time();
  PString path = Index_File_Path();
  FileRec index;
  if (!File_Open_Wait(index, path, OpenReadDenyNone)) {
    Report_Error(511, "Reading Configuration");
    Halt(11);
    return false;
  }
  compile = false;
  uint8_t head[kIndexHeadSize] = {};  // a short index leaves the rest zero
  uint32_t done = 0;
  if (uint16_t code = Block_Read(index, head, kIndexHeadSize, done); code != 0) {
    Report_Error(code, path);
    File_Close(index, path);
    Halt(3);
    return false;
  }
  IndexHead decoded = Decode_Index_Head(head);
  if (done < kIndexHeadSize || decoded.version != ProgramVersion || decoded.program_time != ProgramTime) {
    compile = true;
  } else {
    // The first record names the main file: compiled files made from a
    // configuration at another path (a copied home directory) are not this
    // one's.
    bool first = true;
    while (!compile) {
      uint8_t record[kSourceRecordSize] = {};
      if (uint16_t code = Block_Read(index, record, kSourceRecordSize, done); code != 0) {
        Report_Error(code, path);
        File_Close(index, path);
        Halt(3);
        return false;
      }
      if (done == 0) break;  // the end of the index
      if (done < kSourceRecordSize) {
        compile = true;
      } else {
        SourceRecord source = Decode_Source_Record(record);
        if (first && source.path != Recorded_Path(ConfigFileName)) compile = true;
        first = false;
        if (!compile && !NoTimestampCheck &&
            (File_Time(source.path) != source.stamp || Written_Since_Compile(source.path.view(), compiled)))
          compile = true;
      }
    }
  }
  if (!File_Close(index, path)) {
    Halt(3);
    return false;
  }
  return true;
}

}  // namespace

void Config_Init() {
  Config_Reader_State_Reset();
  New_Internal_Reader = Make_Internal_Reader;
  Abandon_Compiled_Files = Compiled_Files_Close_And_Delete;
  Exit_Chain_Push(Config_Exit_Procedure);
}

void Load_Configuration() {
  Dummy_Reader_Init();
  PString program = Program_File_Path();  // the running executable
  ProgramTime = File_Time(program);

  if (Name_Has_Directory(ConfigFileName))
    HomeDirectory = Directory_Of(ConfigFileName);
  else
    ConfigFileName = HomeDirectory + ConfigFileName;

  if (!File_Exists(ConfigFileName, 0x27, 0)) {
    PString first_place = ConfigFileName;
    HomeDirectory = Directory_Of(program);
    ConfigFileName = HomeDirectory + Name_Of(ConfigFileName);
    if (!File_Exists(ConfigFileName, 0x27, 0)) {
      // Every place looked in, so that the sysop sees where to put it.
      PString places = first_place;
      if (first_place.view() != ConfigFileName.view()) places += PString(" nor ") + ConfigFileName;
      Report_Error(500, places);
      Halt(10);
      return;
    }
  }
  Add_Backslash(HomeDirectory);
  IncludePath = HomeDirectory;
  TimestampPath = HomeDirectory;
  TemplatePath = HomeDirectory;
  ConfigBaseName = Base_Name_Of(ConfigFileName);
  // The compiled files sit beside the text under its base name; a name cut
  // at the text limit would be another file.
  PString compiled;
  if (!Path_Join_Reported({HomeDirectory.view(), ConfigBaseName.view(), ".CTX"}, compiled)) {
    Halt(3);
    return;
  }

  bool compile = true;
  Remove_Unreadable_Compiled_Files();
  if (!ForceCompile && File_Exists(Index_File_Path(), 0x20, 0)) {
    if (!Check_Index(compile)) return;
    if (File_Exists(Token_File_Path(), 0x20, 0) && (!compile || NoTimestampCheck)) {
      Show_Line("Reading Compiled Configuration");
      compile = false;
      CurrentLine = " ";
      LinePosition = 1;
      Compiled_Reader_Init(Token_File_Path());
      return;
    }
    compile = true;
  }

  CurrentLine = " ";
  LinePosition = 1;
  Show_Line("Compiling Configuration");
  bool emptied_failed = false;
  if (!Compiled_Files_Create(emptied_failed)) {
    Halt(3);
    return;
  }
  // A head no run accepts, until the compile is done (the real one is
  // written when the compiled files are closed).
  uint8_t head[kIndexHeadSize];
  Encode_Index_Head(IndexHead{"", 0}, head);
  Write_CTI(head, kIndexHeadSize);
  Compiled_Files_Take_Mark();
  Text_Reader_Init(ConfigFileName);
}

void Free_Configuration_Readers() {
  ConfigReader* reader = CurrentReader;
  while (Is_Configuration_Reader(reader)) {
    ConfigReader* below = reader->previous;
    if (Is_Compiled_Reader(reader))
      Compiled_Reader_Free();
    else
      delete reader;
    reader = below;
  }
  CurrentReader = DummyReader;
}

void Config_Exit_Procedure() {
  if (ExitCode == 11) {
    Show_Line("Configuration Locked by another task, Zelnor aborted");
    Halt(11);
    return;
  }
  bool early_code = ExitCode == 0 || ExitCode == 2 || ExitCode == 3;
  if (!early_code && !ConfigReadToEnd && CompilingConfiguration && Compiled_Files_Held()) {
    // A compile that ended any other way leaves nothing a later run could
    // take for whole or for another copy's.
    Compiled_Files_Close_And_Delete();
  }
  if (early_code && !ConfigReadToEnd) {
    bool place_known = Is_Configuration_Reader(CurrentReader);
    PString place;
    if (place_known) place = CurrentReader->name + "(" + Int_To_Str(CurrentReader->line_number) + ")";
    if (CompilingConfiguration) {
      if (place_known) {
        // Nothing said yet: the reading stopped at a word that is no
        // statement of this place.
        PString word = ErrorFlag ? PString() : Next_Line_Word();
        if (!word.empty()) {
          uint16_t code = 0;
          word = (Keyword_Find(Str_Upper(word.view()).view(), kKindStatement, code)
                      ? "Keyword not allowed here : "
                      : "Unknown keyword : ") +
                 word;
        }
        Report_Error(501, place + " : " + word);
        Report_Error(501, PString(" -> ") + CurrentLine);
      }
      Free_Configuration_Readers();
      Compiled_Files_Close_And_Delete();
      Console_Line_End();
      Show_Line("Error in Config - Compiled Config Deleted");
      Halt(2);
    } else {
      if (place_known) Report_Error(501, place);
      Free_Configuration_Readers();
      Compiled_Files_Close_And_Delete();
      Console_Line_End();
      Show_Line("Error in Compiled Config - Deleted");
      Halt(3);
    }
    return;
  }
  if (early_code && ErrorFlag) {
    Report_Error(513, "");
    Halt(6);
    return;
  }
  Console_Line_End();
}

}  // namespace zelnor

#include "config/text_config_reader.h"

#include "base/error_codes.h"
#include "base/exit_chain.h"
#include "base/file_access.h"
#include "base/file_info.h"
#include "base/file_ops.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/numbers.h"
#include "base/path_join.h"
#include "base/tokeniser.h"
#include "config/compiled_files.h"

namespace zelnor {

bool Name_Has_Directory(std::string_view name) {
  return name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos;
}

void Strip_Config_Comment(PString& line) {
  PString out;
  std::size_t n = line.size();
  for (std::size_t i = 0; i < n; ++i) {
    char c = line[i];
    if (c == ';') {
      if (i + 1 < n && line[i + 1] == ';') {
        out += ';';  // the first of the two goes, the second stays literal
        ++i;
        continue;
      }
      break;
    }
    out += c;
  }
  line = out;
}

namespace {

// The longest name of a configuration file.
constexpr std::size_t kNameMax = 254;

// The file cannot be opened: nothing of it can be read, and compiled files
// that stopped half way would look current to the next run (their recorded
// stamps still match), so they go before the program ends.
void Text_File_Failed() {
  if (!ErrorFlag) Report_Error(511, "Reading Configuration");
  Compiled_Files_Close_And_Delete();
  Halt(4);
}

// A name with a directory as it is, a bare name in the include path. A name
// over 254 characters or a path that would pass 255 bytes is reported
// (error 206) and gives false: a cut one would name another file.
bool Source_Path(std::string_view name, PString& path) {
  // The name as expanded stops at 255 characters: a longer one was cut.
  if (name.size() > kNameMax) {
    Report_Error(kErrorPathTooLong, name);
    return false;
  }
  if (Name_Has_Directory(name)) {
    path = name;
    return true;
  }
  return Path_Join_Reported({IncludePath.view(), name}, path);
}

}  // namespace

TextConfigReader* Text_Reader_Init(std::string_view file_name) {
  PString path;
  if (!Source_Path(file_name, path)) {
    Text_File_Failed();
    return nullptr;
  }
  auto* reader = new TextConfigReader(path);
  Write_Source_Record(reader->name, File_Time(reader->name));
  if (!reader->Open_File(0)) {
    Text_File_Failed();
    return nullptr;
  }
  reader->line_number = 0;
  return reader;
}

TextConfigReader::~TextConfigReader() { Done(); }

bool TextConfigReader::Open_File(int32_t position) {
  file = std::make_unique<ConfigFileStream>();
  // An included file is taken only as a plain file: a pipe or device
  // named there would hold the reading forever.
  if (file->Open(name, position, Is_Configuration_Reader(previous))) return true;
  file.reset();
  return false;
}

void TextConfigReader::Done() { file.reset(); }

void TextConfigReader::Suspend() {
  saved_position = file ? file->Position() : 0;
  Done();
}

void TextConfigReader::Resume() {
  delete CurrentReader;  // the included file's reader, which has ended
  CurrentReader = this;
  if (!Open_File(saved_position)) {
    Text_File_Failed();
    return;
  }
  NextStatement();
}

int TextConfigReader::Include_Depth() const {
  int depth = 0;
  for (const ConfigReader* r = previous; Is_Configuration_Reader(r); r = r->previous) ++depth;
  return depth;
}

bool TextConfigReader::Directive(uint16_t& pos, bool& stop) {
  uint16_t p = pos;
  PString word;
  Get_Word_Upper(CurrentLine, p, word, 20);
  bool include = word == "$INCLUDE";
  if (!include && word != "$CHECKTIME") {
    stop = true;  // any other `$` word starts a statement line
    return false;
  }
  PString file;
  if (!Get_Word_Upper(CurrentLine, p, file, 254)) {
    Report_Error(include ? 503 : 514, "");
    pos = p;
    return true;
  }
  LinePosition = p;
  PString expanded = Expand_Env_Upper(file);
  if (!include) {
    PString path;
    if (!Source_Path(expanded, path)) {
      LinePosition = 1;
      stop = true;
      return false;
    }
    Write_Source_Record(path, File_Time(path));
    pos = p;
    return true;
  }
  if (Include_Depth() >= kMaxIncludeDepth) {
    // A file that includes itself would nest without end: the line is
    // reported and stops the reading like a line that is no statement.
    Report_Error(501, PString("$INCLUDE nested more than ") + Int_To_Str(kMaxIncludeDepth) + " deep : " +
                          (Name_Has_Directory(expanded) ? PString(expanded) : IncludePath + expanded));
    LinePosition = 1;
    stop = true;
    return false;
  }
  TextConfigReader* included = Text_Reader_Init(expanded);
  if (included == nullptr) return false;
  Suspend();
  included->NextStatement();
  stop = false;
  return false;
}

void TextConfigReader::NextStatement() {
  BlockLinePending = false;
  ElseLinePending = false;

  if (Skip_Blanks(CurrentLine, LinePosition)) {
    Report_Error(353, PString("\"") + CurrentLine.substr1(LinePosition, 200) + "\" at end of line");
    return;
  }

  for (;;) {
    PString line;
    if (!file || !file->Read_Text_Line(line)) {
      // A read error is no end of the text: what was compiled so far must
      // not pass for the whole configuration.
      if (file && file->Read_Failed()) {
        Text_File_Failed();
        return;
      }
      End_Of_File();
      return;
    }
    CurrentLine = line;
    ++line_number;
    LinePosition = 1;
    Strip_Config_Comment(CurrentLine);

    uint16_t pos = 1;
    bool stop = false;
    while (!stop && Skip_Blanks(CurrentLine, pos)) {
      char c = CurrentLine.at1(pos);
      if (c == ';') break;  // a literal `;` first: the whole line is skipped
      if (c == '#') {
        uint16_t p = pos;
        PString word;
        Get_Word_Upper(CurrentLine, p, word, 255);
        if (word == "#END#") {
          LinePosition = p;
          BlockLinePending = true;
          Emit_Token(Encode_Bare_Token(TokenEndLine));
        } else if (word == "#ELSE#" || word == "#ORIG#") {
          LinePosition = p;
          Emit_Token(Encode_Bare_Token(TokenElseLine));
          BlockLinePending = true;
          ElseLinePending = true;
        }
        stop = true;
      } else if (c == '$') {
        if (!Directive(pos, stop) && !stop) return;  // an included file took over
      } else {
        stop = true;
      }
    }
    if (stop) break;
  }
  Emit_Token(Encode_Word_Token(TokenStatementLine, line_number));
}

void TextConfigReader::End_Of_File() {
  if (Is_Configuration_Reader(previous)) {
    // The last line read was this file's and has been dealt with: a line
    // skipped for a literal `;` must not count as text left over on the
    // line of the including file.
    LinePosition = static_cast<uint16_t>(CurrentLine.size() + 1);
    ConfigReader* including = previous;
    including->Resume();  // frees this reader
    return;
  }
  ConfigReadToEnd = true;
  delete this;
  CurrentReader = DummyReader;
  Emit_Token(Encode_Bare_Token(TokenConfigEnd));
  Compiled_Files_Close_At_End();
}

}  // namespace zelnor

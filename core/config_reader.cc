#include "core/config_reader.h"

#include <new>

#include "base/error_codes.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/strings.h"
#include "base/tokeniser.h"

namespace zelnor {

TokeniserState Tokeniser;
void (*Abandon_Compiled_Files)() = nullptr;
InternalReaderMaker New_Internal_Reader = nullptr;

ConfigReader::ConfigReader(std::string_view reader_name) : previous(CurrentReader), name(reader_name) {
  CurrentReader = this;
}

ConfigReader::ConfigReader(std::string_view reader_name, NotPushed) : name(reader_name) {}

// A reader that ends is never left current: the one below it takes over.
ConfigReader::~ConfigReader() {
  if (CurrentReader == this) CurrentReader = previous;
}

void ConfigReader::NextStatement() {
  // The dummy reader has no text: it only ends a pending block line.
  BlockLinePending = false;
  ElseLinePending = false;
}

// A reader without text has nothing to give.
bool ConfigReader::MatchBlockEnd(uint16_t, bool&) { return false; }
bool ConfigReader::GetKeyword(CodeList, uint16_t&) { return false; }
bool ConfigReader::Get2D4D(bool&) { return false; }
bool ConfigReader::GetAttribute(AttributeSet&, AttributeSet&, bool&) { return false; }
bool ConfigReader::GetWord(PString&, uint16_t) { return false; }
bool ConfigReader::GetString(PString&, uint16_t) { return false; }
bool ConfigReader::GetAddress(NetAddress&, bool&) { return false; }
bool ConfigReader::GetDottedPattern(DatePattern&) { return false; }
bool ConfigReader::GetRestOfLine(PString&) { return false; }
bool ConfigReader::GetTime(uint16_t&) { return false; }
bool ConfigReader::GetDayOfWeek(uint32_t&, bool&) { return false; }
bool ConfigReader::GetRemainder(PString&) { return false; }
bool ConfigReader::GetNumber(int16_t&, bool&) { return false; }
bool ConfigReader::GetNumberAfterSeparator(int16_t&, bool&) { return false; }
bool ConfigReader::GetLongNumber(int32_t&, bool&) { return false; }
bool ConfigReader::CountNumbers(uint16_t&) { return false; }
bool ConfigReader::CountWords(uint16_t&) { return false; }
bool ConfigReader::GetYesNo(bool&) { return false; }

bool ConfigReader::Reading_Blocked() { return BlockLinePending || ConfigReadToEnd; }

void Dummy_Reader_Init() {
  // Static storage: the dummy reader is never freed, and constructing it
  // again (a test loading twice) reuses the same place.
  alignas(ConfigReader) static unsigned char storage[sizeof(ConfigReader)];
  static bool constructed = false;
  if (constructed) {
    DummyReader->~ConfigReader();
    CurrentReader = nullptr;
  }
  DummyReader = new (storage) ConfigReader("Dummy");
  constructed = true;
}

bool Is_Configuration_Reader(const ConfigReader* reader) {
  return reader != nullptr && reader != DummyReader;
}

PString Next_Line_Word() {
  uint16_t pos = LinePosition;
  PString word;
  if (!Get_Word(CurrentLine.view(), pos, word, 255)) word.clear();
  return word;
}

NameWord Read_Name_Word(PString& word, uint16_t max, bool keep_case) {
  // The word as the line holds it, measured before it is read: it ends at a
  // delimiter of the tokeniser, and anything longer than `max` is refused.
  std::string_view line = CurrentLine.view();
  auto delimiter = [](unsigned char c) { return Is_Blank_Or_End(c); };
  std::size_t start = LinePosition < 1 ? 0 : LinePosition - 1;
  while (start < line.size() && delimiter(static_cast<unsigned char>(line[start]))) ++start;
  std::size_t end = start;
  while (end < line.size() && !delimiter(static_cast<unsigned char>(line[end]))) ++end;
  if (end - start > max) {
    Report_Error(kErrorPathTooLong, line.substr(start, end - start));
    return NameWord::kTooLong;
  }
  // The same once %NAME% is expanded: the expansion stops at 255
  // characters, so a name that passes `max` shows in the longer word, and
  // a cut one would name another file.
  PString expanded;
  const bool got = keep_case ? CurrentReader->GetString(expanded, PString::kMax)
                             : CurrentReader->GetWord(expanded, PString::kMax);
  if (!got) return NameWord::kNone;
  if (expanded.size() > max) {
    Report_Error(kErrorPathTooLong, expanded.view());
    return NameWord::kTooLong;
  }
  word = expanded;
  return NameWord::kRead;
}

bool Get_Whole_Word(PString& word, uint16_t max) { return Read_Name_Word(word, max) == NameWord::kRead; }

void Config_Reader_State_Reset() {
  ConfigReadToEnd = false;
  BlockLinePending = false;
  ElseLinePending = false;
  CompilingConfiguration = false;
  TokenOutputOff = false;
  CurrentReader = nullptr;
  CurrentLine.clear();
  LinePosition = 1;
}

}  // namespace zelnor

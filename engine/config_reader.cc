#include "engine/config_reader.h"

#include <new>

#include "base/globals.h"

namespace zelnor {

ConfigReader* CurrentReader = nullptr;
PString CurrentLine;
uint16_t LinePosition = 1;
bool BlockLinePending = false;
bool ElseLinePending = false;
bool TokenOutputOff = false;
ConfigReader* DummyReader = nullptr;

ConfigReader::ConfigReader(std::string_view reader_name) : previous(CurrentReader), name(reader_name) {
  CurrentReader = this;
}

ConfigReader::ConfigReader(std::string_view reader_name, NotPushed) : name(reader_name) {}

ConfigReader::~ConfigReader() = default;

void ConfigReader::NextStatement() {
  // The dummy reader has no text: it only ends a pending block line.
  BlockLinePending = false;
  ElseLinePending = false;
}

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

// What the outbound-maintenance targets (bundle, zlist, sortflo) share: a
// configuration text run as one run of the program runs it, in the private
// folder, and a few checks on what it left.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/exit_chain.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "base/strings.h"
#include "config/compiled_config_reader.h"
#include "config/compiled_files.h"
#include "config/config_loader.h"
#include "core/config_reader.h"
#include "core/message.h"
#include "core/run_state.h"
#include "core/statement.h"
#include "core/statement_factory.h"
#include "fuzz/fuzz_support.h"

namespace zelnor::fuzz {

// Whether the last Run_Configuration got as far as running the tree (a
// configuration the input made wrong never runs).
inline bool& Configuration_Ran() {
  static bool ran = false;
  return ran;
}

// Compiles `text` as Zelnor.cfg of the folder, builds the statement tree
// and, when that worked, runs it once with an empty message. True when a
// Halt ended it early (what it built is then left to the process's end).
inline bool Run_Configuration(std::string_view text) {
  Configuration_Ran() = false;
  Fuzz_Write("Zelnor.cfg", text);
  if (DummyReader != nullptr) Free_Configuration_Readers();
  Compiled_Reader_Free();
  Exit_Chain_Reset_For_Test();
  Exit_Chain_Push([] { throw HaltCaught{ExitCode}; });
  Config_Init();
  ErrorFlag = false;
  ForceCompile = true;
  NoTimestampCheck = true;
  HomeDirectory = Fuzz_Dir();
  IncludePath = Fuzz_Dir();
  ConfigFileName = "Zelnor.cfg";
  Statement* root = nullptr;
  bool halted = true;
  Message message;
  try {
    Load_Configuration();
    Message_Init(message);
    if (Create_Statement(kStmtRoot, root, nullptr) && !ErrorFlag && ConfigReadToEnd) {
      message.source_area = DefaultArea;
      CurrentStatement = root;
      Configuration_Ran() = true;
      root->Execute(message);
      CurrentStatement = nullptr;
    }
    halted = false;
  } catch (const HaltCaught&) {
  }
  Message_Clear(message);
  if (root != nullptr) {
    root->Done();
    delete root;
  }
  if (!ConfigReadToEnd) Compiled_Files_Close_And_Delete();
  if (DummyReader != nullptr) Free_Configuration_Readers();
  Compiled_Reader_Free();
  Config_Reader_State_Reset();
  Exit_Chain_Reset_For_Test();
  ErrorFlag = false;
  ForceCompile = false;
  NoTimestampCheck = false;
  DefaultArea = nullptr;
  return halted;
}

// A name the input may give a file of the folder: one bare name, short,
// no separator, no control character, no trailing dot (the platform layer
// drops it, as the old system did, so the file would get another name).
inline bool Bare_File_Name(std::string_view name) {
  if (name.empty() || name.size() > 64 || name.back() == '.') return false;
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == '/' || c == '\\') return false;
  return true;
}

// The lines of a text, split at CR and LF (empty ones included).
inline std::vector<std::string> Text_Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

// `text` with every `mark` replaced by `by`.
inline std::string Replace_All(std::string_view text, std::string_view mark, std::string_view by) {
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    std::size_t at = text.find(mark, pos);
    if (at == std::string_view::npos) break;
    out += text.substr(pos, at - pos);
    out += by;
    pos = at + mark.size();
  }
  out += text.substr(pos);
  return out;
}

}  // namespace zelnor::fuzz

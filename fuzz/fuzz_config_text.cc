// A configuration someone edited badly: the text is compiled (every
// statement built under the root block, as a run does), then the compiled
// form is read back and the tree built again from it. Input: Zelnor.cfg,
// then after a line "@@FILE@@" the file "inc.cfg" that it may $INCLUDE.
// The folder is the home and the include path, the working folder a
// scratch folder; a text that could name a folder outside them (a path
// from the root, "..", a backslash or an environment name) is passed over,
// so that the statements never touch other files.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/exit_chain.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "config/compiled_config_reader.h"
#include "config/compiled_files.h"
#include "config/config_loader.h"
#include "core/config_reader.h"
#include "core/statement.h"
#include "core/statement_factory.h"
#include "fuzz/fuzz_support.h"

using namespace zelnor;

namespace {

std::string_view main_text, included;

// Loads the configuration of the home folder and builds the statement tree
// as the main program does; the reading ends by the end of the text or by
// Halt. True when a Halt ended it early.
bool Load_And_Build(bool force) {
  if (DummyReader != nullptr) Free_Configuration_Readers();
  Compiled_Reader_Free();
  Exit_Chain_Reset_For_Test();
  Exit_Chain_Push([] { throw fuzz::HaltCaught{ExitCode}; });
  Config_Init();
  ErrorFlag = false;
  ForceCompile = force;
  NoTimestampCheck = true;
  HomeDirectory = fuzz::Fuzz_Dir();
  IncludePath = fuzz::Fuzz_Dir();
  ConfigFileName = "Zelnor.cfg";
  Statement* root = nullptr;
  bool halted = true;
  try {
    Load_Configuration();
    Create_Statement(kStmtRoot, root, nullptr);
    halted = false;
    Halt(0);
  } catch (const fuzz::HaltCaught&) {
  }
  if (root != nullptr) {
    root->Done();
    delete root;
  }
  // A reading that stopped early leaves no compiled form behind.
  if (!ConfigReadToEnd) Compiled_Files_Close_And_Delete();
  if (DummyReader != nullptr) Free_Configuration_Readers();
  Compiled_Reader_Free();
  Config_Reader_State_Reset();
  Exit_Chain_Reset_For_Test();
  ErrorFlag = false;
  ForceCompile = false;
  NoTimestampCheck = false;
  return halted;
}

bool Compile_And_Replay() {
  fuzz::Fuzz_Start();
  fuzz::Fuzz_Clear();
  fuzz::Fuzz_Write("Zelnor.cfg", main_text);
  fuzz::Fuzz_Write("inc.cfg", included);
  if (Load_And_Build(true)) return true;
  // The compiled form the compiling left.
  if (fuzz::Fuzz_Read("Zelnor.CTX").empty()) return false;
  return Load_And_Build(false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (!fuzz::Fuzz_Stays_Inside(input)) return 0;
  fuzz::Fuzz_Split(input, "@@FILE@@\n", main_text, included);
  fuzz::Fuzz_Leak_Checked(Compile_And_Replay);
  return 0;
}

// A compiled configuration (the token file) that is damaged or was made by
// someone else: the compiled reader answers the statement constructors
// while the whole tree is built under the root block, as a run does.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <string>

#include "base/exit_chain.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "config/compiled_config_reader.h"
#include "config/config_loader.h"
#include "core/config_reader.h"
#include "core/statement.h"
#include "core/statement_factory.h"
#include "fuzz/fuzz_support.h"

using namespace zelnor;

namespace {

std::span<const uint8_t> input;

// Builds the tree from the token file; true when a Halt ended it early.
bool Build_From_Tokens() {
  fuzz::Fuzz_Start();
  Config_Init();
  HomeDirectory = fuzz::Fuzz_Dir();
  IncludePath = fuzz::Fuzz_Dir();
  std::string path = fuzz::Fuzz_Write("Zelnor.CTX", input);
  Statement* root = nullptr;
  bool halted = true;
  try {
    Dummy_Reader_Init();
    Compiled_Reader_Init(path);
    Create_Statement(kStmtRoot, root, nullptr);
    halted = false;
    Halt(0);
  } catch (const fuzz::HaltCaught&) {
  }
  if (root != nullptr) {
    root->Done();
    delete root;
  }
  if (DummyReader != nullptr) Free_Configuration_Readers();
  Compiled_Reader_Free();
  Config_Reader_State_Reset();
  Exit_Chain_Reset_For_Test();
  ErrorFlag = false;
  return halted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // Statements may create files: a token file that could name one outside
  // the folder is passed over, as the text target does.
  if (!fuzz::Fuzz_Stays_Inside(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
  input = std::span<const uint8_t>(data, size);
  fuzz::Fuzz_Leak_Checked(Build_From_Tokens);
  return 0;
}

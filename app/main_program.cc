#include "app/main_program.h"

#include <exception>

#include "app/command_line.h"
#include "app/statement_rows.h"
#include "base/date_time.h"
#include "base/exit_chain.h"
#include "base/file_access.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "base/log.h"
#include "base/numbers.h"
#include "base/statistics.h"
#include "base/strings.h"
#include "config/config_loader.h"
#include "core/message.h"
#include "core/run_state.h"
#include "core/statement.h"
#include "core/statement_factory.h"
#include "core/statement_module.h"
#include "data/data_unit.h"
#include "platform/console.h"
#include "platform/current_directory.h"
#include "platform/environment.h"
#include "platform/memory.h"

namespace zelnor {

namespace {

constexpr int kRuntimeErrorCode = 6;

// A number right-aligned in 6 columns; a wider one takes the room it needs.
PString Right_Aligned(int32_t value) { return Int_To_Str_Right(value, 6); }

void Show_Exception(std::string_view text) {
  Console_Write("Exception occured: ");
  Console_Write(text);
  Console_Line_End();
  Console_Write("Program is terminated.");
  Console_Line_End();
  Console_Flush();
}

// Everything from the moment the exception handler is in place to the end.
void Main_Run() {
  MemoryFigures memory = Memory_Available();
  StartMemAvail = memory.total_free;
  StartMaxAvail = memory.largest_block;

  // Finds the configuration file, then reads the compiled form or compiles
  // the text. Its fatal conditions end the program with their own codes.
  Load_Configuration();

  Console_Line_End();

  // The message of the run; it lives to the end of the program.
  static Message current_message;
  Message_Init(current_message);
  CurrentMessage = &current_message;

  // The root block and the whole configuration under it. A tree that failed
  // is left as it is: it never runs and never acts.
  Statement* root = nullptr;
  bool built = Create_Statement(kStmtRoot, root, nullptr);
  RootStatement = root;
  if (!built) {
    Console_Line_End();
    Report_Error(511, " Aborted ");
    Halt(0);
    return;
  }

  Console_Line_End();
  PString memory_line = Memory_Line_Text(StartMaxAvail, StartMemAvail, PointNet);

  // Block requests that no BLOCK claimed, in command-line order. A warning:
  // the error flag stays as it is and the run goes on.
  for (const BlockRequest& request : BlockRequests)
    if (!request.found) Show_Error(2002, request.text.view());

  Log_Line(memory_line.view(), '=');

  if (MainAddress.zone != 0 && ConfigReadToEnd && !ErrorFlag) {
    if (!DebugRun) {
      current_message.source_area = DefaultArea;
      CurrentStatement = root;
      root->Execute(current_message);
    } else {
      Console_Write(" Debug Run Execution Skipped ");
      Console_Line_End();
    }
  } else {
    Console_Line_End();
    // A reading that stopped early is reported, with its place, by the
    // configuration module's exit procedure.
    if (ConfigReadToEnd) Report_Error(ErrorFlag ? 511 : 510, " Aborted ");
  }

  // The end of the tree: statements that act once at the end (EXECONCE,
  // TOUCHONCE reached during the run) do so in their Done.
  CurrentStatement = nullptr;
  RootStatement = nullptr;
  root->Done();
  delete root;

  Halt(0);
}

}  // namespace

void Home_Directory_Init() {
  std::optional<std::string> home = Env_Get("Zelnor");
  if (home && !home->empty())
    HomeDirectory = *home;
  else
    HomeDirectory = Current_Directory();
  Add_Backslash(HomeDirectory);
}

PString Memory_Line_Text(int32_t largest_block, int32_t total_free, uint16_t point_net) {
  PString text = "Max: ";
  text += Right_Aligned(largest_block);
  text += "  Mem: ";
  text += Right_Aligned(total_free);
  text += " Pointnet: ";
  text += Right_Aligned(point_net);
  text += "  Configuration Read  ";
  return text;
}

void Run_Guarded(const std::function<void()>& body) {
  try {
    body();
    return;
  } catch (const std::exception& e) {
    Show_Exception(e.what());
  } catch (...) {
    Show_Exception("unknown exception");
  }
  Halt(kRuntimeErrorCode);
  // Halt returns only when the exception came out of an exit procedure;
  // the remaining procedures are skipped then.
  Halt_Now(kRuntimeErrorCode);
}

void Main_Program(const std::vector<std::string>& parameters) {
  // The modules start in a fixed order. The command line comes first.
  Command_Line_Init(parameters);

  // The foundation: the time zone from TZ, then the utilities, which chain
  // the run statistics' exit procedure (it runs last of all).
  Timezone_Init();
  Utilities_Init();

  Home_Directory_Init();

  // The streams start here, then the configuration reader, which chains its
  // exit procedure; the other modules follow, and the statement module
  // chains the third exit procedure.
  Config_Init();
  Statements_Unit_Init();
  Register_All_Statements();
  Data_Unit_Init();

  Run_Guarded(Main_Run);
  Halt_Now(0);  // not reached: Main_Run ends through Halt
}

}  // namespace zelnor

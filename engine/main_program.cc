#include "engine/main_program.h"

#include <exception>

#include "base/file_access.h"
#include "base/exit_chain.h"
#include "base/globals.h"
#include "base/date_time.h"
#include "base/log.h"
#include "base/statistics.h"
#include "base/numbers.h"
#include "base/strings.h"
#include "engine/command_line.h"
#include "platform/console.h"
#include "platform/current_directory.h"
#include "platform/environment.h"
#include "platform/memory.h"

namespace zelnor {

namespace {

constexpr int kRuntimeErrorCode = 6;

// A number right-aligned in 6 columns; a wider one takes the room it needs.
PString Right_Aligned(int32_t value) {
  PString digits = Int_To_Str(value);
  PString out;
  for (std::size_t n = digits.size(); n < 6; ++n) out += ' ';
  out += digits;
  return out;
}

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

  // Load the configuration here: find the configuration file, then read the
  // compiled form or compile the text. Its fatal conditions end the program
  // with their own exit codes.

  Console_Line_End();

  // Construct the current message here; it lives for the whole run.

  // Build the root block (statement code 7) and parse the whole
  // configuration into it. When that fails: a line end, error 511
  // " Aborted ", and the end with exit code 0; the tree is left as it is.

  Console_Line_End();
  PString memory_line = Memory_Line_Text(StartMaxAvail, StartMemAvail, PointNet);

  // Block requests that no BLOCK claimed, in command-line order. A warning:
  // the error flag stays as it is and the run goes on.
  for (const BlockRequest& request : BlockRequests)
    if (!request.found) Show_Error(2002, request.text.view());

  Log_Line(memory_line.view(), '=');

  // Run here when the main address has a zone, the configuration was read
  // to its end and no error was reported: the current message starts in the
  // default area and the root runs it, or with /D " Debug Run Execution
  // Skipped " is shown instead. Otherwise, after a complete reading, report
  // 511 (error flag set) or 510 " Aborted ".

  // Destroy the tree here; EXECONCE and TOUCHONCE that were reached act now.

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

  Run_Guarded(Main_Run);
  Halt_Now(0);  // not reached: Main_Run ends through Halt
}

}  // namespace zelnor

/*
 * Works out the run time from StartTime to the current clock reading, then shows and logs it from
 * an exit procedure. Statistics_Init only registers that procedure; the counts and the clock are
 * read when it runs.
 */
#include "base/statistics.h"

#include <string>

#include "base/date_time.h"
#include "base/exit_chain.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/numbers.h"
#include "platform/console.h"

namespace zelnor {

int32_t Run_Time_Hundredths(const ClockReading& now) {
  int32_t hour = now.hour;
  // From 23:59:58.50 to 0:00:03.57 the hour becomes 24, giving 8640357 - 8639850 = 507 hundredths.
  if (hour < StartTime.hour) hour += 24;
  int32_t end = ((hour * 60 + now.minute) * 60 + now.second) * 100 + now.hundredths;
  int32_t start =
      ((StartTime.hour * 60 + StartTime.minute) * 60 + StartTime.second) * 100 + StartTime.hundredths;
  return end - start;
}

void Exit_Statistics() {
  int32_t run_time = Run_Time_Hundredths(Read_Clock());
  // The fraction is padded to two digits, so 507 gives "5.07" and not "5.7".
  PString seconds = Int_To_Str(run_time / 100) + "." + Int_To_Str_Zero(run_time % 100, 2);

  Console_Line_End();
  Console_Write((PString("Zelnor running for ") + seconds + " Seconds").view());
  Console_Line_End();
  Console_Line_End();
  Console_Flush();

  std::string line = "Runtime : " + seconds.str() +
                     " Seconds -  Messages  Read : " + std::to_string(MessagesRead) +
                     "  Written : " + std::to_string(MessagesWritten);
  Log_Line(line, '=');
  // The end line must go out before the log is closed.
  Log_End_Line();
  Log_Close();

  // The double rule of the console code page; the console turns it into
  // UTF-8 on a UTF-8 locale.
  Console_Write(std::string(79, '\xCD'));
  Console_Line_End();
  Console_Flush();
}

void Statistics_Init() { Exit_Chain_Push(Exit_Statistics); }

}  // namespace zelnor

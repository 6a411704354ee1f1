#include <string>
#include <vector>

#include "app/main_program.h"
#include "platform/fatal_signals.h"

int main(int argc, char** argv) {
#ifndef ZELNOR_SANITIZED
  // Sanitizer builds keep their own reports for these signals.
  zelnor::Install_Fatal_Signal_Handlers();
#endif
  std::vector<std::string> parameters(argv + 1, argv + argc);
  zelnor::Main_Program(parameters);
}

/*
 * Prints an error's text and detail on a console line of their own; Report_Error does the same and
 * then also sets ErrorFlag.
 */
#include "engine/log_standin.h"

#include "base/error_texts.h"
#include "base/globals.h"
#include "platform/console.h"

namespace zelnor {
namespace standin {

void Show_Error(uint16_t code, std::string_view detail) {
  Console_Line_End();
  Console_Write(Error_Text(code).view());
  Console_Write(detail);
  Console_Line_End();
}

void Report_Error(uint16_t code, std::string_view detail) {
  Show_Error(code, detail);
  ErrorFlag = true;
}

}  // namespace standin
}  // namespace zelnor

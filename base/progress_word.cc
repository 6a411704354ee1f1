/*
 * Shows a word on the console and blanks it again; both calls need words of equal length.
 */
#include "base/progress_word.h"

#include <string>

#include "platform/console.h"

namespace zelnor {

void Show_Progress_Word(std::string_view word) { Console_Write(word); }

void Erase_Progress_Word(std::string_view word) {
  const std::string back(word.size(), '\b');
  Console_Write(back + std::string(word.size(), ' ') + back);
}

}  // namespace zelnor

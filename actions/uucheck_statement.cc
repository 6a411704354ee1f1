/*
 * Judges a message by its line lengths: Execute walks the text once, adds up all characters and
 * those in runs of equal printable lines, and compares both totals with the limits read by
 * Uucheck_Init.
 */
#include "actions/uucheck_statement.h"

#include <array>

#include "base/keyword_codes.h"
#include "base/log.h"
#include "base/strings.h"
#include "core/config_reader.h"
#include "core/message.h"

namespace zelnor {

namespace {

constexpr std::size_t kShortestEncodedLine = 11;

// Four different lengths: no line has been seen yet.
constexpr std::array<std::size_t, 4> kFreshWindow = {0, 1, 2, 3};

bool All_Printable(std::string_view line) {
  for (char c : line)
    if (!Is_Printable(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

bool UuCheckStatement::Uucheck_Init(uint16_t statement_code, Statement* scope) {
  if (!Init(statement_code, scope)) return false;
  int16_t n = 0;
  bool at_end = false;
  if (CurrentReader->GetNumber(n, at_end)) {
    minimum_text = static_cast<uint16_t>(n);
    // The second limit is tried only after a first one was read; a limit not given keeps its
    // default.
    if (CurrentReader->GetNumber(n, at_end)) minimum_encoded = static_cast<uint16_t>(n);
  }
  uint16_t words = 0;
  if (CurrentReader->CountWords(words) && words > 0) return false;
  CurrentReader->NextStatement();
  return true;
}

bool UuCheckStatement::Execute(Message& message) {
  message.attributes.remove(kAttrTRIGGERED);
  std::array<std::size_t, 4> window = kFreshWindow;
  // 64 bits: no text is long enough to wrap the totals.
  uint64_t encoded = 0;
  uint64_t total = 0;
  for (const HeapString* line = Message_First_Textline(message); line != nullptr;
       line = Message_Next_Textline(message)) {
    const std::size_t length = line->size();
    total += length;
    // Empty and one-character lines count in the total but leave the window alone, so they do not
    // break a run.
    if (length < 2) continue;
    if (!All_Printable(line->view())) {
      window = kFreshWindow;
    } else if (length >= kShortestEncodedLine && window[0] == length && window[1] == length &&
               window[2] == length && window[3] == length) {
      encoded += length;
    } else {
      // The first four lines of a run only fill the window. With lines of 61 characters, 38 of
      // them count 34 * 61 = 2074, just over the default 2048.
      window = {length, window[0], window[1], window[2]};
    }
  }
  if (total > minimum_text && encoded > minimum_encoded) {
    message.attributes.add(kAttrTRIGGERED);
    Log_Line("   Suspected UU/XXencoded Message detected", '^');
  }
  return true;
}

}  // namespace zelnor

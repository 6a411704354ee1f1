// The strict address parser and the date parsers of message headers and
// Via lines, on a line of a stranger's text (at most 255 characters, as
// every caller hands them), from every starting position. Positions count
// from 1; the text lies in a buffer of its own size, so that a read past
// its end is caught.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/address.h"
#include "base/date_text.h"
#include "base/date_time.h"
#include "fuzz/fuzz_support.h"

using namespace zelnor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::vector<char> line(data, data + (size > 255 ? 255 : size));
  std::string_view text(line.data(), line.size());
  const std::size_t end = text.size() + 1;  // the position behind the text
  for (uint16_t start = 1; start <= end; ++start) {
    {
      uint16_t pos = start;
      NetAddress address{1, 2, 3, 4};
      uint16_t given = 0;
      if (Parse_Address_Strict(text, pos, address, given)) {
        if (pos < start || pos > end) __builtin_trap();
      } else if (pos != start) {
        __builtin_trap();  // a failure leaves the position where it was
      }
    }
    {
      uint16_t pos = start;
      NetAddress address;
      uint16_t given = 0;
      if (Parse_Address(text, pos, address, given) && (pos < start || pos > end)) __builtin_trap();
    }
    {
      uint16_t pos = start;
      DateTimeRec dt{};
      // A date that ends the text leaves the position one further on.
      if (Parse_Msg_Date(text, pos, dt) && pos > end + 1) __builtin_trap();
    }
    {
      uint16_t pos = start;
      DateTimeRec dt{};
      if (Parse_Date_Expr(text, pos, dt) && pos > end) __builtin_trap();
    }
    {
      uint16_t pos = start;
      DatePattern pattern;
      if (Parse_Dotted_Pattern(text, pos, pattern) && pos > end) __builtin_trap();
    }
  }
  return 0;
}

// A *.MSG file from a stranger, read through a netmail folder with every
// kludge, stored back over itself, then read and stored once more: the
// second pass must change nothing the first pass wrote. (A NUL inside the
// text ends a line without a line end, and writing joins the next line to
// it; such texts are read and written but not compared.)
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/date_time.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "core/message.h"
#include "fuzz/fuzz_support.h"
#include "messages/fido_area.h"
#include "messages/msg_header.h"

using namespace zelnor;

namespace {

// Reads message 1 and stores it back; false when either step failed.
bool Read_And_Rewrite(FidoArea& area) {
  area.Find_Free_Number();
  area.Set_Current_Number(1);
  Message message;
  if (!area.Read_Message(message, true)) return false;
  return area.Rewrite_Message(message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::Fuzz_Start();
  Set_Clock_For_Test([] {
    ClockReading c;
    c.year = 2001, c.month = 3, c.day = 7, c.hour = 13, c.minute = 5, c.second = 9, c.hundredths = 37;
    return c;
  });
  MainAddress = NetAddress{2, 240, 100, 0};
  MainViaText = "\x01Via 2:240/100";
  PointNet = 65535;
  fuzz::Fuzz_Clear();
  fuzz::Fuzz_Write("1.msg", std::span<const uint8_t>(data, size));

  FidoArea area;
  area.Init(kStmtFIDOAREA, nullptr);
  area.Set_Name("NETMAIL");
  area.directory = fuzz::Fuzz_Dir();
  {
    // A header only reading, as a selection does.
    area.Find_Free_Number();
    area.Set_Current_Number(1);
    Message header_only;
    area.Read_Message(header_only, false);
  }
  if (Read_And_Rewrite(area)) {
    std::string first = fuzz::Fuzz_Read("1.msg");
    if (Read_And_Rewrite(area)) {
      std::string second = fuzz::Fuzz_Read("1.msg");
      bool nul_in_text =
          size > kMsgHeaderSize &&
          std::string_view(reinterpret_cast<const char*>(data) + kMsgHeaderSize, size - kMsgHeaderSize - 1)
                  .find('\0') != std::string_view::npos;
      if (first != second && !nul_in_text) __builtin_trap();
    }
  }
  area.Done();
  Set_Clock_For_Test({});
  return 0;
}

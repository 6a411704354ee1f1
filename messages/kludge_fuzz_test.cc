// Random kludge lines through reading and writing, under the sanitizers:
// nothing is read or written outside a line, every line written fits in
// 255 characters, the lines writing builds keep their line end, and a
// message written once comes out the same when read and written again.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/date_time.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "base/strings.h"
#include "messages/message_read.h"
#include "messages/message_write.h"
#include "tests/support/memory_area.h"

namespace zelnor {
namespace {

using Lines = std::vector<std::string>;

class KludgeFuzz : public ::testing::Test {
 protected:
  void SetUp() override {
    Set_Clock_For_Test([] {
      ClockReading c;
      c.year = 2001, c.month = 3, c.day = 7, c.hour = 13, c.minute = 5, c.second = 9, c.hundredths = 37;
      return c;
    });
    saved_main = MainAddress;
    saved_via = MainViaText;
    saved_pointnet = PointNet;
    MainAddress = NetAddress{2, 240, 100, 0};
    MainViaText = "\x01Via 2:240/100";
    PointNet = 65535;
  }
  void TearDown() override {
    Set_Clock_For_Test({});
    MainAddress = saved_main;
    MainViaText = saved_via;
    PointNet = saved_pointnet;
    ErrorFlag = false;
  }

  std::string Random_Line(bool with_nul) {
    static const char* const kStarts[] = {"\x01INTL ",
                                          "\x01intl",
                                          "\x01"
                                          "FMPT ",
                                          "\x01TOPT ",
                                          "\x01MSGID: ",
                                          "\x01REPLY: ",
                                          "\x01"
                                          "FLAGS ",
                                          "\x01PID: ",
                                          "\x01Via ",
                                          "\x01vIa",
                                          "\x01"
                                          "AREA:",
                                          "\x01",
                                          "AREA:",
                                          "---",
                                          "",
                                          "\x01Via 2:240/100 Zelnor",
                                          "\x01TZUTC: ",
                                          "\x01INTL 2:240/100 1:105/6",
                                          "\x01MSGID: 1:105/6.3 ",
                                          "\x01"
                                          "FMPT 3",
                                          "\x01"
                                          "FLAGS DIR,K/S ",
                                          "\x01Via 1:105/6 @"};
    static const std::string kAlphabet =
        "0123456789012345678901234567890123456789:::///...@@  ,,**##--\t\r\n\x01"
        "ABCDEFKS/ZelnorIMMDIRxyz\xff\x8d\x8a";
    std::uniform_int_distribution<std::size_t> start(0, std::size(kStarts) - 1);
    std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size());  // the end: a NUL
    std::uniform_int_distribution<int> length(0, 6);
    std::string line = kStarts[start(rng)];
    int n = length(rng);
    n = n == 6 ? 260 : n * n * 3;  // mostly short, sometimes past the limit
    for (int i = 0; i < n; ++i) {
      std::size_t k = pick(rng);
      if (k < kAlphabet.size()) {
        line += kAlphabet[k];
      } else if (with_nul) {
        line += '\0';
      }
    }
    if (std::uniform_int_distribution<int>(0, 3)(rng) != 0) line += '\r';
    return line.substr(0, 255);
  }

  // The lines as a message file gives them back: the text cut after every
  // line-end character (CR, LF, bit 7 ignored) and at 255 characters; a NUL
  // ends a line and is dropped.
  static Lines As_Stored(const Lines& lines) {
    Lines out(1);
    for (const std::string& line : lines) {
      for (char c : line) {
        if (out.back().size() == 255) out.emplace_back();
        if (c == '\0') {
          if (!out.back().empty()) out.emplace_back();
          continue;
        }
        out.back() += c;
        if (Is_Line_End(static_cast<unsigned char>(c))) out.emplace_back();
      }
    }
    if (out.back().empty()) out.pop_back();
    return out;
  }

  // Reads the area's current message and, as a scan does, stores it back
  // over itself when reading marked it changed. Answers the lines that
  // writing passed on (none when the message was left alone); the stored
  // lines are then cut as a message file gives them back.
  Lines Read_And_Rewrite() {
    Message m;
    area.Read_Message(m, true);
    Lines written;
    if (m.attributes.has(kAttrCHANGED)) {
      area.Rewrite_Message(m);
      written = area.Pending().lines;
    }
    area.current.lines = As_Stored(area.current.lines);
    return written;
  }

  MemoryArea area;
  std::mt19937 rng{20240611};
  NetAddress saved_main;
  PString saved_via;
  uint16_t saved_pointnet = 0;
};

TEST_F(KludgeFuzz, RandomKludgeLinesReadAndWriteSafely) {
  for (int round = 0; round < 1000; ++round) {
    area.current = StoredMessage();
    area.current.from_net = static_cast<uint16_t>(rng());
    area.current.from_node = static_cast<uint16_t>(rng());
    area.current.to_net = round % 5 == 0 ? 65535 : static_cast<uint16_t>(rng());
    area.current.to_node = static_cast<uint16_t>(rng());
    int count = std::uniform_int_distribution<int>(0, 12)(rng);
    // A NUL ends a stored line without a line end, so the next line joins
    // it when the text is written back: only texts without NUL keep their
    // lines through a second round.
    const bool with_nul = round % 2 == 1;
    for (int i = 0; i < count; ++i) area.current.lines.push_back(Random_Line(with_nul));
    area.current.lines = As_Stored(area.current.lines);
    const Lines original = area.current.lines;
    SCOPED_TRACE(::testing::PrintToString(original));

    Message header_only;
    area.Read_Message(header_only, false);

    for (const std::string& line : Read_And_Rewrite()) {
      ASSERT_LE(line.size(), 255u) << ::testing::PrintToString(line);
      // Lines that reading consumes come out of writing only when writing
      // built them, and then they end with their line end.
      for (const char* built : {"\x01INTL",
                                "\x01"
                                "FMPT",
                                "\x01TOPT",
                                "\x01"
                                "FLAGS"}) {
        if (line.rfind(built, 0) == 0) {
          ASSERT_TRUE(Is_Line_End(static_cast<unsigned char>(line.back()))) << ::testing::PrintToString(line);
        }
      }
    }
    const Lines first = area.current.lines;
    SCOPED_TRACE(::testing::PrintToString(first));
    Read_And_Rewrite();
    if (!with_nul) {
      ASSERT_EQ(area.current.lines, first);
    }
  }
}

}  // namespace
}  // namespace zelnor

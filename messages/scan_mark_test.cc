#include "messages/scan_mark.h"

#include <gtest/gtest.h>

#include <string>

namespace zelnor {
namespace {

TEST(ScanMarkTest, TextReadsBackAsWritten) {
  ScanMark mark;
  mark.after_ns = 1797488288869133596;
  mark.done = {{1, 1797488290870977637}, {99999999, 1797488290000000000}};
  mark.again = {3};
  const std::string text = Scan_Mark_Text(mark);
  EXPECT_EQ(
      text,
      "ZLNR SCAN 1\n1797488288.869133596\n1 1797488290870977637\n99999999 1797488290000000000\n3 again\n");
  ScanMark read;
  ASSERT_TRUE(Scan_Mark_Parse(text, read));
  EXPECT_EQ(read.after_ns, mark.after_ns);
  EXPECT_EQ(read.done, mark.done);
  EXPECT_EQ(read.again, mark.again);
  // Windows line ends and a missing last line end read the same.
  ASSERT_TRUE(Scan_Mark_Parse("ZLNR SCAN 1\r\n5.000000007\r\n3 9", read));
  EXPECT_EQ(read.after_ns, 5000000007);
  EXPECT_EQ(read.done.at(3), 9);
}

// A stamp file of another kind (an empty one from an older version, or
// damaged text) is no mark: the caller keeps what it had.
TEST(ScanMarkTest, OtherTextIsNoMark) {
  for (const char* text : {"", "ZLNR SCAN 2\n1.000000000\n", "ZLNR SCAN 1\n", "ZLNR SCAN 1\n1.5\n",
                           "ZLNR SCAN 1\n1.000000000\n7\n", "ZLNR SCAN 1\n1.000000000\nx 5\n",
                           "ZLNR SCAN 1\n99999999999.000000000\n"}) {
    ScanMark mark;
    mark.after_ns = 42;
    EXPECT_FALSE(Scan_Mark_Parse(text, mark)) << text;
    EXPECT_EQ(mark.after_ns, 42) << text;
    EXPECT_TRUE(mark.done.empty());
  }
}

TEST(ScanMarkTest, OffersWhatChangedAfterTheMarkAndWasNotTreated) {
  ScanMark mark;
  EXPECT_TRUE(mark.Offers(1, 0));  // no mark: everything
  mark.after_ns = 1000;
  mark.done = {{7, 1500}};
  EXPECT_FALSE(mark.Offers(1, 999));
  EXPECT_FALSE(mark.Offers(1, 1000));
  EXPECT_TRUE(mark.Offers(1, 1001));
  EXPECT_FALSE(mark.Offers(7, 1500));  // treated, unchanged since
  EXPECT_TRUE(mark.Offers(7, 1501));   // changed again after it was treated
  mark.again = {2};
  EXPECT_TRUE(mark.Offers(2, 10));  // left for later: offered whatever its time
}

}  // namespace
}  // namespace zelnor

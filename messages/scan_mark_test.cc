#include "messages/scan_mark.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelnor {
namespace {

TEST(ScanMarkTest, TextReadsBackAsWritten) {
  ScanMark mark;
  mark.complete = true;
  mark.after_ns = 1797488288869133596;
  mark.done = {{1, 1797488290870977637}, {99999999, 1797488290000000000}};
  mark.again = {3};
  const std::string text = Scan_Mark_Text(mark);
  EXPECT_EQ(
      text,
      "ZLNR SCAN 2\n1797488288.869133596\n1 1797488290870977637\n99999999 1797488290000000000\n3 again\n");
  ScanMark read;
  ASSERT_TRUE(Scan_Mark_Parse(text, read));
  EXPECT_TRUE(read.complete);
  EXPECT_EQ(read.after_ns, mark.after_ns);
  EXPECT_EQ(read.done, mark.done);
  EXPECT_EQ(read.again, mark.again);
  // Windows line ends and a missing last line end read the same; the done
  // list comes out sorted, the last entry of a number winning.
  ASSERT_TRUE(Scan_Mark_Parse("ZLNR SCAN 2\r\n5.000000007\r\n9 1\r\n3 9\r\n9 4", read));
  EXPECT_EQ(read.after_ns, 5000000007);
  EXPECT_EQ(read.done, (std::vector<DoneEntry>{{3, 9}, {9, 4}}));
  // The format before, which listed only what was treated after its mark.
  ASSERT_TRUE(Scan_Mark_Parse("ZLNR SCAN 1\n5.000000007\n3 9\n", read));
  EXPECT_FALSE(read.complete);
}

// A stamp file of another kind (an empty one from an older version, or
// damaged text) is no mark: the caller keeps what it had.
TEST(ScanMarkTest, OtherTextIsNoMark) {
  for (const char* text : {"", "ZLNR SCAN 3\n1.000000000\n", "ZLNR SCAN 2\n", "ZLNR SCAN 2\n1.5\n",
                           "ZLNR SCAN 2\n1.000000000\n7\n", "ZLNR SCAN 1\n1.000000000\nx 5\n",
                           "ZLNR SCAN 2\n99999999999.000000000\n"}) {
    ScanMark mark;
    mark.after_ns = 42;
    EXPECT_FALSE(Scan_Mark_Parse(text, mark)) << text;
    EXPECT_EQ(mark.after_ns, 42) << text;
    EXPECT_TRUE(mark.done.empty());
  }
}

TEST(ScanMarkTest, TheDoneListDecides) {
  ScanMark mark;
  EXPECT_TRUE(mark.Offers(1, 0));  // no mark: everything
  mark.after_ns = 1000;
  mark.done = {{7, 1500}, {8, 500}};
  // The older format: what changed after the mark and was not treated.
  EXPECT_FALSE(mark.Offers(1, 999));
  EXPECT_FALSE(mark.Offers(1, 1000));
  EXPECT_TRUE(mark.Offers(1, 1001));
  EXPECT_FALSE(mark.Offers(7, 1500));  // treated, unchanged since
  EXPECT_TRUE(mark.Offers(7, 1501));   // changed again after it was treated
  mark.again = {2};
  EXPECT_TRUE(mark.Offers(2, 10));  // left for later: offered whatever its time
  // Today's format: the mark hides nothing (a clock put back may have
  // written it ahead of the mail that came since).
  mark.complete = true;
  EXPECT_TRUE(mark.Offers(1, 999));
  EXPECT_FALSE(mark.Offers(8, 500));
  EXPECT_TRUE(mark.Offers(8, 501));
  EXPECT_FALSE(mark.Offers(7, 1500));
}

// What a walk passes over is noted, so the next stamp lists it again: an
// entry of the done list met unchanged, and what the older mark hid.
TEST(ScanMarkTest, OfferNotesWhatItPassesOver) {
  ScanMark mark;
  mark.after_ns = 1000;
  mark.done = {{3, 1500}, {5, 1600}, {9, 1700}};
  EXPECT_FALSE(mark.Offer(5, 1600));
  EXPECT_TRUE(mark.Offer(9, 1701));
  EXPECT_FALSE(mark.Offer(4, 900));
  EXPECT_TRUE(mark.Offer(6, 1100));
  EXPECT_EQ(mark.hit, (std::vector<bool>{false, true, false}));
  EXPECT_EQ(mark.kept, (std::vector<DoneEntry>{{4, 900}}));
}

TEST(ScanMarkTest, JournalLinesAndACutOffEnd) {
  std::string text(kScanJournalHeading);
  text += Scan_Journal_Line(12, 1797488290870977637);
  text += Scan_Journal_Line(3, 5);
  EXPECT_EQ(text, "ZLNR SCAN JOURNAL 1\n12 1797488290870977637\n3 5\n");
  EXPECT_EQ(Scan_Journal_Parse(text), (std::vector<DoneEntry>{{12, 1797488290870977637}, {3, 5}}));
  // A kill in the middle of a line, or two lines run together: passed over.
  EXPECT_EQ(Scan_Journal_Parse(text + "7 1797"), (std::vector<DoneEntry>{{12, 1797488290870977637}, {3, 5}}));
  EXPECT_EQ(Scan_Journal_Parse(text + "7 17974 5\n8 6\n"),
            (std::vector<DoneEntry>{{12, 1797488290870977637}, {3, 5}, {8, 6}}));
  // Not a journal at all: nothing.
  EXPECT_TRUE(Scan_Journal_Parse("ZLNR SCAN 2\n12 5\n").empty());
  EXPECT_TRUE(Scan_Journal_Parse("").empty());
}

}  // namespace
}  // namespace zelnor

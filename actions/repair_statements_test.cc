/*
 * Tests TOSSCANFIX, IMAILFIX, CHECKDOMAIN and RENUMBER. The Execute tests build a message by hand,
 * set up the statement directly and compare text, attributes, log or files afterwards. The Init
 * tests put one configuration line into an InternalConfigReader and check what the statement made
 * of it. Failing lines raise the global ErrorFlag, so the fixtures reset it after each test.
 */
#include "actions/repair_statements.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/checkdomain_statement.h"
#include "actions/renumber_statement.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "config/internal_config_reader.h"
#include "core/message.h"
#include "data/data_test_support.h"
#include "messages/fido_area.h"
#include "platform/temp_dir_for_test.h"
#include "tests/support/log_capture.h"
#include "tests/support/memory_area.h"

namespace zelnor {
namespace {

// Copies the text of the linked lines in order, so that a whole message can be compared at once; a
// message without lines gives an empty vector.
std::vector<std::string> Lines(const Message& m) {
  std::vector<std::string> out;
  for (const TextLine* l = m.first_line; l != nullptr; l = l->next) out.emplace_back(l->text.view());
  return out;
}

class RepairTest : public ::testing::Test {
 protected:
  void TearDown() override { ErrorFlag = false; }
};

TEST_F(RepairTest, TosscanfixBlanksTearLinesAndAddsLinefeeds) {
  LogCapture log;
  TossScanFixStatement fix;
  fix.Init(kStmtTOSSCANFIX, nullptr);
  Message m;
  Message_Append_Textline(m, "Hello\r");
  Message_Append_Textline(m, "already\r\n");
  Message_Append_Textline(m, "two\rin one\r");
  Message_Append_Textline(m, "--- Tosser 1.0\r");
  EXPECT_TRUE(fix.Execute(m));
  // Every CR gets its LF, including the one inside the third line, while the second line is not
  // given another. The tear line keeps its length: the 14 characters of "--- Tosser 1.0" become 14
  // blanks.
  EXPECT_EQ(Lines(m), (std::vector<std::string>{"Hello\r\n", "already\r\n", "two\r\nin one\r\n",
                                                "              \r\n"}));
  EXPECT_TRUE(m.attributes.has(kAttrCHANGED));
  EXPECT_TRUE(m.attributes.has(kAttrADDLF));
  // One log line for the message, however many of its lines were changed.
  EXPECT_EQ(log.Count("/ "), 1);
  EXPECT_EQ(log.Count("   TosscanFix message changed"), 1);

  // Lines that end in CR LF already: unchanged, yet marked and logged.
  Message done;
  Message_Append_Textline(done, "fine\r\n");
  EXPECT_TRUE(fix.Execute(done));
  EXPECT_EQ(Lines(done), (std::vector<std::string>{"fine\r\n"}));
  EXPECT_TRUE(done.attributes.has(kAttrCHANGED));
  EXPECT_EQ(log.Count("   TosscanFix message changed"), 2);
  fix.Done();
}

TEST_F(RepairTest, ImailfixLooksOnlyBeforeTheTearLine) {
  // The cases place the limit at 40 characters: 40 are marked, 39 are not. Length is measured
  // between CRs, so a line holding two pieces of 30 passes although it has 60 characters in all.
  const std::string forty(40, 'x');
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    bool marked;
  } cases[] = {
      {"long line after the tear line", {"short\r", "--- Tosser\r", forty + "\r"}, false},
      {"40 characters before it", {"short\r", forty + "\r", "--- Tosser\r"}, true},
      {"39 characters", {std::string(39, 'y') + "\r"}, false},
      {"a long kludge", {"\x01" + forty + "\r"}, false},
      {"short pieces of a long line", {std::string(30, 'a') + "\r" + std::string(30, 'b') + "\r"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    IMailFixStatement fix;
    fix.Init(kStmtIMAILFIX, nullptr);
    Message m;
    m.to_name = New_Str("Areafix");
    for (const std::string& l : c.lines) Message_Append_Textline(m, l);
    EXPECT_TRUE(fix.Execute(m));
    // The mark is the new addressee itself; an unmarked message must keep "Areafix" and gain
    // neither CHANGED nor a log line.
    EXPECT_EQ(m.to_name.view(), c.marked ? "Wrong_AreaFix" : "Areafix");
    EXPECT_EQ(m.attributes.has(kAttrCHANGED), c.marked);
    EXPECT_EQ(log.Count("   Imailfix message invalidated"), c.marked ? 1 : 0);
    fix.Done();
  }
}

class CheckDomainTest : public test::DataFixture {
 protected:
  void TearDown() override {
    ErrorFlag = false;
    test::DataFixture::TearDown();
  }
};

TEST_F(CheckDomainTest, FlagWhenBothZonesShareADomain) {
  // One item that lists all four zones, against which the split list below is compared.
  auto one_list = Line("SYSTEM 2:240/100 fidonet 1 2 3 4");
  ASSERT_NE(one_list, nullptr);
  auto split = Line("SYSTEM 2:240/100 fidonet");  // an item without zones is passed over
  ASSERT_NE(split, nullptr);
  // Zones 1 and 2 go into separate items under the same domain name. A message from zone 1 to zone
  // 2 must get no flag here, which shows that one item has to list both zones and that equal names
  // are not enough.
  ASSERT_TRUE(split->Data_Add_Line("SYSTEM 2:240/100 fidonet 1", nullptr, kStmtDATA, false));
  ASSERT_TRUE(split->Data_Add_Line("SYSTEM 2:240/100 fidonet 2", nullptr, kStmtDATA, false));
  struct Case {
    const char* name;
    uint16_t from_zone, to_zone;
    DataStatement* data;
    bool flag;
  } cases[] = {
      {"equal zones", 2, 2, split.get(), true},
      {"one item lists both", 1, 2, one_list.get(), true},
      {"zones only in two items", 1, 2, split.get(), false},
      {"a zone no item lists", 5, 2, one_list.get(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CheckDomainStatement check;
    check.Init(kStmtCHECKDOMAIN, nullptr);
    check.data_reference = c.data;
    Message m;
    m.from_address = NetAddress{c.from_zone, 1, 1, 0};
    m.to_address = NetAddress{c.to_zone, 1, 1, 0};
    // Set beforehand, so the cases without a match show that Execute removes the flag and does not
    // merely fail to add it.
    m.attributes.add(kAttrFLAG);  // left by an earlier statement
    EXPECT_TRUE(check.Execute(m));
    EXPECT_EQ(m.attributes.has(kAttrFLAG), c.flag);
    // The answer is given through FLAG alone; the message counts as unchanged.
    EXPECT_FALSE(m.attributes.has(kAttrCHANGED));
    check.Done();
  }
  // Finished only after the loop, because each statement's data_reference points into these lists.
  one_list->Done();
  split->Done();
}

TEST_F(CheckDomainTest, InitFindsTheSystemListOrRefuses) {
  auto sys = Line("SYSTEM 2:240/100 fidonet 1 2");
  ASSERT_NE(sys, nullptr);
  // Init looks the list up by name, so it needs one before the reader's "DOMAINS" can find it.
  sys->Set_Name("DOMAINS");
  {
    InternalConfigReader reader("DOMAINS");
    CheckDomainStatement check;
    EXPECT_TRUE(check.Checkdomain_Init(kStmtCHECKDOMAIN, sys.get()));
    EXPECT_EQ(check.data_reference, sys.get());
    check.Done();
  }
  // An unknown name and an empty line are both refused with one error that carries the keyword.
  // The word itself can be logged only in the first case, hence the test on the first character
  // below.
  for (const char* line : {"NOPE", ""}) {
    SCOPED_TRACE(line);
    LogCapture log;
    ErrorFlag = false;
    InternalConfigReader reader(line);
    CheckDomainStatement check;
    EXPECT_FALSE(check.Checkdomain_Init(kStmtCHECKDOMAIN, sys.get()));
    EXPECT_EQ(log.Count("CHECKDOMAIN"), 1);
    EXPECT_EQ(log.Count("NOPE"), *line ? 1 : 0);
    check.Done();
  }
  sys->Done();
}

// DefaultArea is reset as well, since it is global and must not go on pointing at an area that
// ended with its test.
class RenumberStatementTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ErrorFlag = false;
    DefaultArea = nullptr;
  }
};

// Covers a known area, an unknown one and a missing word. Only the missing word makes Init fail;
// an unknown area leaves a statement whose area is null and whose Execute answers false.
TEST_F(RenumberStatementTest, InitNamesAnArea) {
  // Serves both as the scope handed to Init and as the area to be found in it.
  MemoryArea other;
  other.Init(kStmtFIDOAREA, nullptr);
  other.Set_Name("NET");
  {
    // Init is not handed the reader but uses the current one, so each block keeps its own reader
    // alive just for its statement.
    InternalConfigReader reader("NET");
    RenumberStatement r;
    EXPECT_TRUE(r.Renumber_Init(kStmtRENUMBER, &other));
    EXPECT_EQ(r.area, &other);
    Message m;
    EXPECT_FALSE(r.Execute(m));  // an area that cannot renumber
    r.Done();
  }
  {
    LogCapture log;
    InternalConfigReader reader("ELSEWHERE");
    RenumberStatement r;
    EXPECT_TRUE(r.Renumber_Init(kStmtRENUMBER, &other));
    EXPECT_EQ(r.area, nullptr);
    EXPECT_EQ(log.Count("Area Not Defined : ELSEWHERE"), 1);
    Message m;
    EXPECT_FALSE(r.Execute(m));
    r.Done();
  }
  {
    LogCapture log;
    InternalConfigReader reader("");
    RenumberStatement r;
    EXPECT_FALSE(r.Renumber_Init(kStmtRENUMBER, &other));
    EXPECT_EQ(log.Count("AreaName Missing on Statement : RENUMBER"), 1);
    r.Done();
  }
  // Comes after the statements are finished, since they point to this area without owning it.
  other.Done();
}

TEST_F(RenumberStatementTest, RenumbersAFolder) {
  TempDirForTest dir;
  FidoArea area;
  area.Init(kStmtFIDOAREA, nullptr);
  area.Set_Name("NET");
  area.directory = PString(dir.Dir());
  // A single message numbered 7, with zero bytes in front of its text. Numbering starts from 1, so
  // it has to end up as 1.msg and the old name has to be gone.
  dir.Write("7.msg", std::string(190, '\0') + "Hi\r");
  RenumberStatement r;
  // Plain Init reads no area word, so the area is set by hand on the next line.
  r.Init(kStmtRENUMBER, nullptr);
  r.area = &area;
  Message m;
  LogCapture log;
  EXPECT_TRUE(r.Execute(m));
  EXPECT_TRUE(dir.Exists("1.msg"));
  EXPECT_FALSE(dir.Exists("7.msg"));
  r.Done();
  area.Done();
}

}  // namespace
}  // namespace zelnor

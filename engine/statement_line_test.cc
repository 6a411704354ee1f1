/*
 * Runs statement constructors directly on one configuration line and checks what they take from
 * it. A reader made in the test becomes CurrentReader, from which the constructors read, so it has
 * to exist before the Init call. The tests then compare the stored text, ErrorFlag and the number
 * of NextStatement calls, which shows whether the constructor finished its line. ErrorFlag,
 * DebugRun and AutoCreatePaths are program-wide, so the fixture sets them before each test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/globals.h"
#include "base/keyword_codes.h"
#include "config/line_config_reader.h"
#include "core/config_reader.h"
#include "core/statement.h"
#include "templates/variable_statement.h"
#include "tests/support/log_capture.h"

namespace zelnor {
namespace {

// Hands out the words of one line; GetRemainder gives the rest as written.
class FakeReader : public ConfigReader {
 public:
  explicit FakeReader(std::string rest) : ConfigReader("Fake"), rest(std::move(rest)) {}
  // Without this, CurrentReader would still point at the reader after its scope has ended.
  ~FakeReader() override { CurrentReader = previous; }
  // Blanks before the word are skipped, those behind it stay in `rest`: "NAME Some  Value here"
  // gives "NAME" and leaves " Some  Value here". A word longer than `max` is cut, but consumed
  // whole. False, with `text` untouched, when nothing but blanks is left.
  bool GetWord(PString& text, uint16_t max) override {
    std::size_t start = rest.find_first_not_of(' ');
    if (start == std::string::npos) return false;
    std::size_t end = rest.find(' ', start);
    std::string word = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
    rest = end == std::string::npos ? "" : rest.substr(end);
    text = std::string_view(word).substr(0, max);
    return true;
  }
  // Words are handed out as written, case and all.
  bool GetString(PString& text, uint16_t max) override { return GetWord(text, max); }
  // Drops the leading blanks only, so the double blank inside "Some  Value here" survives.
  bool GetRemainder(PString& text) override {
    std::size_t start = rest.find_first_not_of(' ');
    if (start == std::string::npos) return false;
    text = rest.substr(start);
    rest.clear();
    return true;
  }
  void NextStatement() override { ++next_statement_calls; }
  int next_statement_calls = 0;

 private:
  std::string rest;
};

class StatementLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ErrorFlag = false;
    DebugRun = false;
    AutoCreatePaths = false;
    // The process id keeps parallel runs apart. The directory is only named here, not made; the
    // missing-path tests rely on that.
    dir = ::testing::TempDir() + "zelnor_path_test_" + std::to_string(::getpid());
  }
  void TearDown() override {
    ErrorFlag = false;
    DebugRun = false;
  }
  LogCapture log;
  std::string dir;
};

TEST_F(StatementLineTest, VariableLines) {
  struct Case {
    std::string line;
    bool ok;
    std::string name, value;
  };
  const Case cases[] = {
      {"X", true, "X", ""},
      {"NAME Some  Value here", true, "NAME", "Some  Value here"},
      {"", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    FakeReader reader(c.line);
    VariableStatement v;
    EXPECT_EQ(v.Variable_Init(kStmtVARIABLE, nullptr), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(v.Get_Name().view(), c.name);
    EXPECT_EQ(v.Get().view(), c.value);
    EXPECT_EQ(reader.next_statement_calls, 1);
    EXPECT_EQ(v.code, kStmtVARIABLE);
  }
  VariableStatement v;
  // 300 characters go in and 255 stay: the value is cut without an error.
  v.Set(std::string(300, 'a'));
  EXPECT_EQ(v.Get().size(), 255u);
}

// The same line read through the configuration reader's own text
// operations: the name is upper-cased, the value keeps case and blanks.
TEST_F(StatementLineTest, VariableLineThroughTheTextOperations) {
  LineConfigReader reader("Test");
  bool saved_token_output = TokenOutputOff;
  TokenOutputOff = true;
  CurrentLine = "  name  Mixed\tCase  value";
  // Positions count from 1, so reading starts at the first of the two leading blanks.
  LinePosition = 1;
  VariableStatement v;
  EXPECT_TRUE(v.Variable_Init(kStmtVARIABLE, nullptr));
  EXPECT_EQ(v.Get_Name().view(), "NAME");
  EXPECT_EQ(v.Get().view(), "Mixed\tCase  value");
  TokenOutputOff = saved_token_output;
  // Done by hand, so that CurrentReader does not keep pointing at the local reader.
  CurrentReader = reader.previous;
}

TEST_F(StatementLineTest, TextAndNamedStatementsReadTheirLine) {
  {
    FakeReader reader("Hello  %USER% world");
    TextStatement t;
    ASSERT_TRUE(t.Text_Init(kStmtLOGSTRING, nullptr));
    EXPECT_EQ(t.text.view(), "Hello  %USER% world");
    EXPECT_EQ(reader.next_statement_calls, 1);
  }
  {
    FakeReader reader("");
    TextStatement t;
    ASSERT_TRUE(t.Text_Init(kStmtLOGSTRING, nullptr));
    EXPECT_EQ(t.text.view(), "");
  }
  {
    FakeReader reader("PARAM rest");
    Statement s;
    ASSERT_TRUE(s.Init_Named(kStmtBLOCK, nullptr));
    EXPECT_EQ(s.Get_Name().view(), "PARAM");
    // Init_Named takes the name and leaves "rest" unread, so the line is still open for the
    // caller; Text_Init above ends its line itself.
    EXPECT_EQ(reader.next_statement_calls, 0);
  }
  {
    FakeReader reader("");
    Statement s;
    EXPECT_FALSE(s.Init_Named(kStmtBLOCK, nullptr));
    EXPECT_FALSE(ErrorFlag);
  }
}

TEST_F(StatementLineTest, NoWordGivesNoPath) {
  FakeReader reader("");
  PathStatement p;
  ASSERT_TRUE(p.Path_Init(kStmtCOPYATTACH, nullptr));
  EXPECT_TRUE(p.path.absent());
  EXPECT_EQ(reader.next_statement_calls, 1);
}

TEST_F(StatementLineTest, MissingDirectoryFailsWithoutEndingTheLine) {
  FakeReader reader(dir + "/MISSING");
  PathStatement p;
  EXPECT_FALSE(p.Path_Init(kStmtCOPYATTACH, nullptr));
  EXPECT_EQ(reader.next_statement_calls, 0);
  EXPECT_TRUE(ErrorFlag);
  // The message shows the path with the closing slash, so the slash is added before the directory
  // is looked for.
  EXPECT_EQ(log.Count("Path not Found : " + dir + "/MISSING/"), 1) << log.Text();
}

TEST_F(StatementLineTest, DebugRunSkipsTheTest) {
  DebugRun = true;
  FakeReader reader(dir + "/MISSING");
  PathStatement p;
  ASSERT_TRUE(p.Path_Init(kStmtCOPYATTACH, nullptr));
  // The directory does not exist here either; the path is stored with its slash all the same.
  EXPECT_EQ(p.path.view(), dir + "/MISSING/");
  EXPECT_EQ(reader.next_statement_calls, 1);
  EXPECT_FALSE(ErrorFlag);
}

TEST_F(StatementLineTest, AutoCreateMakesTheDirectory) {
  AutoCreatePaths = true;
  // Lies beside `dir`, not below it, so a single level has to be made.
  std::string made = dir + "_made";
  FakeReader reader(made);
  PathStatement p;
  ASSERT_TRUE(p.Path_Init(kStmtCOPYATTACH, nullptr));
  EXPECT_EQ(p.path.view(), made + "/");
  EXPECT_TRUE(std::filesystem::is_directory(made));
  std::filesystem::remove_all(made);
}

}  // namespace
}  // namespace zelnor

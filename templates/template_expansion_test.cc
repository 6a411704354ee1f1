/*
 * Checks template expansion by running fields against one prepared message and comparing the text
 * that comes out. A shared fixture fills the message and resets the globals the expansion reads.
 * Some tests use the marked result instead, which also tells whether a character came from the
 * message and whether the text was cut. Macros, variables and nodelists are locals of a test,
 * linked into global lists by pointer, so the fixture clears those lists afterwards.
 */
#include "templates/template_expansion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/address.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "base/keywords.h"
#include "core/data_item.h"
#include "core/message.h"
#include "core/run_state.h"
#include "core/statement_module.h"
#include "platform/temp_dir_for_test.h"
#include "templates/template_parts.h"
#include "templates/variable_statement.h"
#include "tests/support/log_capture.h"

namespace zelnor {
namespace {

// A MACRO item: name and value text.
class MacroItem : public DataItem {
 public:
  MacroItem(std::string_view name, std::string_view value) : name(New_Str(name)), value(New_Str(value)) {}
  const HeapString* Get_Name() override { return &name; }
  const HeapString* Get_Text() override { return &value; }
  bool Match(uint8_t, DataItem&) override { return true; }

 private:
  HeapString name;
  HeapString value;
};

// A nodelist that knows one line and has two files.
class FakeNodelist : public DataItem {
 public:
  FakeNodelist(NetAddress address, std::string line, std::string files)
      : known_address(address), line(std::move(line)), files(std::move(files)) {}
  bool Match(uint8_t, DataItem&) override { return true; }
  // The empty text means that this list lacks the address; Nodelist_Node_Text takes it as the sign
  // to ask the next one.
  PString Nodelist_Entry_Text(const NetAddress& address) override {
    return address == known_address ? PString(line) : PString();
  }
  PString Nodelist_File_Names() override { return PString(files); }

 private:
  NetAddress known_address;
  std::string line;
  std::string files;
};

// SetUp gives the globals the values that the expected texts rely on, such as 2:240/100 for
// %SYSTEM%. Of these, only MainAddress gets its earlier value back in TearDown.
class TemplateTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_main = MainAddress;
    MainAddress = NetAddress{2, 240, 100, 0};
    MainDomain = "";
    TemplateDepth = 0;
    ErrorLevel = 0;
    m.from_address = NetAddress{2, 246, 1, 5};
    m.to_address = NetAddress{2, 240, 100, 0};
    m.intl_origin = NetAddress{2, 246, 1, 5};
    m.intl_destination = NetAddress{2, 240, 100, 0};
    m.from_name = New_Str("Anna Berg");
    m.to_name = New_Str("Joe\rtail");
    m.subject = New_Str("one two three four");
    m.date_text = New_Str("17 Dec 25  10:00:00");
    m.attributes.add(kAttrPRIVATE);
    m.flags_text = "DIR";
    for (const char* line : {"\x01MSGID: 2:246/1.5 1234\r", "TO: uucp@host.example more\r", "Hello world\r",
                             "\r", "second line here\r"})
      Message_Append_Textline(m, line);
  }
  void TearDown() override {
    MainAddress = saved_main;
    // These pointers may lead to locals of the test body, which are gone by now; the next test
    // would follow them if they stayed set.
    MacroList = nullptr;
    ActiveNodelists = nullptr;
    CurrentStatement = nullptr;
    TemplateDepth = 0;
  }
  std::string X(std::string_view source) { return Expand_Template(source, m).str(); }

  NetAddress saved_main;
  Message m;
};

TEST_F(TemplateTest, VariablesAndForms) {
  struct Case {
    const char* source;
    std::string expected;
  };
  // %LINE% without a number stays as written, while %LINE[9]% finds no such line and gives the
  // empty text. An unknown field also stays, but its escapes are resolved and message values are
  // left out: %FOO[%FROMNAME%,x\,y]% gives %FOO[,x,y]%.
  const Case cases[] = {
      {"%FROMNAME%", "Anna Berg"},
      {"%fromname%", "Anna Berg"},
      {"%TONAME%", "Joe"},  // up to the first line end
      {"%FROM%", "2:246/1.5"},
      {"%FROM[2]%", "246"},
      {"%FROM[4]%", "5"},
      {"%FROM[9]%", "2:246/1.5"},
      {"%TO%", "2:240/100"},
      {"%TO[4]%", "0"},
      {"%SUBJECT%", "one two three four"},
      {"%SUBJECT[2,3]%", "two three"},
      {"%SUBJECT[2]%", "two"},
      {"%SUBJECT[5]%", ""},
      {"%SUBJECT[3,2]%", ""},
      {"%SYSOP%", "Sysop"},
      {"%PROGRAM%", "Zelnor 2.0"},
      {"%SYSTEM%", "2:240/100"},
      {"%SYSTEM[3]%", "100"},
      {"%INTLFROM%", "2:246/1"},
      {"%INTLTO[2]%", "240"},
      {"%TIME%", "17 Dec 25  10:00:00"},
      {"%LINE%", "%LINE%"},
      {"%LINE[1]%", "TO: uucp@host.example more"},
      {"%LINE[2,2]%", "world"},
      {"%LINE[3,1,2]%", "second line"},
      {"%LINE[9]%", ""},
      {"%LINECOUNT%", "3"},
      {"%MATCH%", "%MATCH%"},
      {"%MATCH[hello]%", "Hello world"},
      {"%MATCH[Hel*,2]%", "world"},
      {"%MATCH[nothing]%", ""},
      {"%SEARCH[*world*]%", "Hello world"},
      {"%SEARCH[Hello]%", ""},
      {"%KLUDGE[MSGID:,2]%", "2:246/1.5"},
      {"%KLUDGE%", "%KLUDGE%"},
      {"%UUDESTINATION%", "%UUDESTINATION%"},
      {"%UUDESTINATION[2]%", "uucp@host.example"},
      {"%UUDESTINATION[2,3]%", "uucp@host.example more"},
      {"%MSGLENGTH%", "80"},
      {"%ATTRIBUTES%", std::string(Keyword_Name(kAttrPRIVATE, kKindAttribute)) + " DIR"},
      {"%MSGIDFROM%", Address_To_Str(NetAddress{}).str()},
      {"%ROUTETO[1]%", "0"},
      {"%VIANODE%", Address_To_Str(NetAddress{}).str()},
      {"%TODOMAIN%", ""},
      {"%ERRORLEVEL%", "0"},
      {"%SUBSTR[abcdef,2,4]%", "bcd"},
      {"%SUBSTR[abcdef,3]%", "c"},
      {"%SUBSTR[abcdef]%", "abcdef"},
      {"%SUBSTR[abcdef,3,2]%", ""},
      {"%SUBSTR[abcdef,3,1]%", "cdef"},
      {"%SUBSTR[abcdef,9,12]%", ""},
      {"%SUBTOKENS[a b  c d,2,3]%", "b c"},
      {"%FNSPLIT[C:\\\\MAIL\\\\IN.PKT,2,3]%", "IN.PKT"},
      {"%FNSPLIT[C:\\\\MAIL\\\\IN.PKT,1]%", "C:\\MAIL\\"},
      {"%FNSPLIT[/var/mail/in.pkt,1,2]%", "/var/mail/in"},
      {"%FNSPLIT[a/b.c,3,1]%", ".c"},
      {"%FNSPLIT[X.TXT]%", ""},
      {"%LOWER[AbC-9]%", "abc-9"},
      {"%UPPER[AbC-9]%", "ABC-9"},
      {"%EVAL[7,/,2]%", "3"},
      {"%EVAL[-7,/,2]%", "-3"},
      {"%EVAL[7,/,0]%", "2147483647"},
      {"%EVAL[7,x,2]%", "2147483647"},
      {"%EVAL[7]%", "2147483647"},
      {"%EVAL[$10,+,1]%", "17"},
      {"%EVAL[-$a,*,2]%", "-20"},
      {"%EVAL[  5,-,7]%", "-2"},
      {"%EVAL[5x,+,1]%", "1"},
      {"%EVAL[-2147483648,/,-1]%", "2147483647"},
      {"%EVAL[2147483647,+,1]%", "-2147483648"},
      {"%EVAL[65536,*,65536]%", "0"},
      {"%EVAL[4294967297,+,0]%", "1"},
      {"%REPLACE[aaa,a,b]%", "bbb"},
      {"%REPLACE[abc,b,bb]%", "abbc"},
      {"%REPLACE[abc,b]%", "ac"},
      {"%REPLACE[abc,,x]%", "%REPLACE[abc,,x]%"},
      {"%REPLACE[a\\,b,\\,,;]%", "a;b"},
      {"%NODELIST%", "Nodelists unknown"},
      {"%TONODESTR%", "Nodelists unknown"},
      // Fields nested in arguments, escapes, the three arguments.
      {"%SUBSTR[%SUBJECT%,5,7]%", "two"},
      {"%UPPER[%SUBSTR[%FROMNAME%,1,4]%]%", "ANNA"},
      {"%SUBSTR[a\\]b,1,3]%", "a]b"},
      {"%SUBSTR[100\\%,1,4]%", "100%"},
      {"%SUBSTR[x\\\\y]%", "x\\y"},
      // Unknown fields, percent signs and unclosed fields stay as written.
      {"50% done", "50% done"},
      {"%%", "%"},
      {"100%%", "100%"},
      {"%Foo%", "%Foo%"},
      {"%FOO[%FROMNAME%,x\\,y]%", "%FOO[,x,y]%"},
      {"%SUBSTR[a,1,1,1]%", "%SUBSTR[a,1,1,1]%"},
      {"%FROMNAME", "%FROMNAME"},
      {"%SUBSTR[abc", "%SUBSTR[abc"},
      {"a%", "a%"},
      {"%TONAME% and %FROMNAME%", "Joe and Anna Berg"},
  };
  for (const Case& c : cases) EXPECT_EQ(X(c.source), c.expected) << c.source;
  // INTLFROM shows the point as 0 but leaves the message's own alone.
  EXPECT_EQ(m.intl_origin.point, 5);
  // The nesting count has to return to 0 even after unknown and unclosed fields, or later
  // expansions would reach the depth limit too early.
  EXPECT_EQ(TemplateDepth, 0);
}

TEST_F(TemplateTest, MissingTextsStayAsWritten) {
  Message empty;
  // A missing name or date leaves its field standing, but a missing subject or line gives nothing,
  // hence the two bare bars at the end.
  EXPECT_EQ(Expand_Template("%TONAME%|%FROMNAME%|%TIME%|%SUBJECT%|%LINE[1]%", empty).str(),
            "%TONAME%|%FROMNAME%|%TIME%||");
}

TEST_F(TemplateTest, OldFormsReadTheMessageDerivedFrom) {
  Message fresh;
  // This ties `fresh` to `m`. The name and address set afterwards change %FROMNAME% and %FROM%,
  // while the OLD fields still find the values of `m`.
  Message_Derive(fresh, m);
  fresh.from_name = New_Str("New Name");
  fresh.from_address = NetAddress{1, 1, 1, 0};
  EXPECT_EQ(Expand_Template("%FROMNAME%/%OLDFROMNAME%/%FROM%/%OLDFROM%/%OLDSUBJECT[1]%/%OLDLINECOUNT%", fresh)
                .str(),
            "New Name/Anna Berg/1:1/1/2:246/1.5/one/3");
  // Without a message to go back to, the OLD forms read the message itself.
  EXPECT_EQ(X("%OLDFROMNAME%"), "Anna Berg");
}

TEST_F(TemplateTest, SystemAndDomain) {
  NetAddress aka{2, 240, 101, 3};
  m.system_address = &aka;
  MainDomain = "fidonet";
  EXPECT_EQ(X("%SYSTEM%|%SYSTEM[4]%|%TODOMAIN%|%FROMDOMAIN%"), "2:240/101.3|3|fidonet|fidonet");
  MainDomain = "";
}

TEST_F(TemplateTest, VariablesAndMacros) {
  VariableStatement v;
  v.Init(kStmtVARIABLE, nullptr);
  v.Set_Name("V");
  v.value = "to %TONAME%";
  VariableStatement self;
  // The second argument links `self` to `v`, so %V% is found although `self` is the current
  // statement.
  self.Init(kStmtVARIABLE, &v);
  self.Set_Name("SELF");
  // Each expansion brings the field back and adds one `x` behind it, so the number of `x` shows
  // how many levels ran.
  self.value = "%SELF%x";
  CurrentStatement = &self;
  EXPECT_EQ(X("%V%"), "to Joe");
  EXPECT_EQ(X("%v%"), "to Joe");
  // Expanded 20 levels deep, then the field is left as written.
  EXPECT_EQ(X("%SELF%"), "%SELF%" + std::string(20, 'x'));
  EXPECT_EQ(TemplateDepth, 0);
  // With 19 expansions in progress the value goes in unexpanded.
  TemplateDepth = 19;
  EXPECT_EQ(X("%V%"), "to %TONAME%");
  // One level further, the outer text itself is no longer expanded, so even the first field
  // stands.
  TemplateDepth = 20;
  EXPECT_EQ(X("%V%"), "%V%");
  TemplateDepth = 0;

  // The name `Greet` is found as %GREET%, so case doesn't matter. A macro with an empty value
  // gives nothing, unlike the unknown %Other%, which stays.
  MacroItem greet("Greet", "Hi %TONAME%");
  MacroItem empty("NOTHING", "");
  greet.next = &empty;
  MacroList = &greet;
  EXPECT_EQ(X("%GREET%!%nothing%!%V%!%Other%"), "Hi Joe!!to Joe!%Other%");

  // A value set at run time is final: never expanded again.
  MarkedText set;
  // The first part is marked as the operator's, the second as the message's. In the result, `[` is
  // character 0, the first part takes 1 to 8 and the second starts at 9, so the marks are tested
  // at 1 and 9.
  set.Append("%SYSOP% ", false);
  set.Append("%PROGRAM%", true);
  v.Set_Final(set);
  MarkedText shown = Expand_Template_Marked("[%V%]", m);
  EXPECT_EQ(shown.text.view(), "[%SYSOP% %PROGRAM%]");
  EXPECT_FALSE(shown.from_message[1]);
  EXPECT_TRUE(shown.from_message[9]);
}

TEST_F(TemplateTest, ResultsAreCutAt255) {
  std::string source;
  // The subject has 18 characters, so 20 copies would make 360.
  for (int i = 0; i < 20; ++i) source += "%SUBJECT%";
  EXPECT_EQ(X(source).size(), 255u);
  std::string long_literal(300, 'a');
  EXPECT_EQ(X(long_literal).size(), 255u);
}

// A text that did not fit says so: as a file name it would name another
// file, and Expanded_Name_Fits refuses it with error 206.
TEST_F(TemplateTest, CutTextsAreMarked) {
  VariableStatement v;
  v.Init(kStmtVARIABLE, nullptr);
  v.Set_Name("DIR");
  // With the two slashes this leaves room for 53 more characters: 1 + 200 + 1 + 53 = 255 fits, and
  // 54 is one too many.
  v.value = std::string(200, 'd');
  CurrentStatement = &v;
  const struct {
    std::string source;
    bool cut;
  } cases[] = {
      {"/%DIR%/" + std::string(53, 'f'), false},  // 255 exactly
      {"/%DIR%/" + std::string(54, 'f'), true},   // the operator's text runs over
      {"/%DIR%/%DIR%", true},                     // a value runs over
      {"%UPPER[%DIR%%DIR%]%", true},              // a value cut inside a field
      {std::string(255, 'a') + "%%", true},
  };
  for (const auto& c : cases) {
    LogCapture log;
    ErrorFlag = false;
    const MarkedText name = Expand_Template_Marked(c.source, m);
    EXPECT_EQ(name.cut, c.cut) << c.source;
    EXPECT_EQ(Expanded_Name_Fits(name), !c.cut) << c.source;
    EXPECT_EQ(log.Count("Name too long : "), c.cut ? 1 : 0) << c.source;
  }
  ErrorFlag = false;
  CurrentStatement = nullptr;
}

// Field syntax inside a message must come out as plain characters; otherwise a subject holding
// %DISKFREE[1]% would be expanded as if the operator had written it.
TEST_F(TemplateTest, MessageValuesComeOutLiterally) {
  struct Case {
    const char* subject;
    const char* source;
    const char* expected;
  };
  const Case cases[] = {
      {"%DISKFREE[1]%", "%SUBJECT%", "%DISKFREE[1]%"},
      {"%LENGTH[/home/*]%", "s=%SUBJECT%", "s=%LENGTH[/home/*]%"},
      {"x %SYSOP% y", "%SUBJECT[2]%", "%SYSOP%"},
      {"%PROGRAM%", "%SUBSTR[%SUBJECT%,1,9]%", "%PROGRAM%"},
      {"%program%", "%UPPER[%SUBJECT%]%", "%PROGRAM%"},
      {"%PROGRAM%", "%LOWER[%SUBJECT%]%", "%program%"},
      {"%FROM%", "%SUBTOKENS[%SUBJECT%,1]%", "%FROM%"},
      {"a_b", "%REPLACE[%SUBJECT%,_,\\%]%", "a%b"},
      // A computed value is not expanded again, whatever it holds.
      {"SYSOP", "%REPLACE[%%SUBJECT%%,x,y]%", "%SUBJECT%"},
      {"%SYSOP%.txt", "%FNSPLIT[%SUBJECT%,2]%", "%SYSOP%"},
  };
  for (const Case& c : cases) {
    m.subject = New_Str(c.subject);
    EXPECT_EQ(X(c.source), c.expected) << c.subject << " in " << c.source;
  }
  m.from_name = New_Str("%TONAME%");
  m.first_line->next->next->text = New_Str("%SYSOP% world\r");
  EXPECT_EQ(X("%FROMNAME%|%MATCH[\\%SYSOP\\%]%|%LINE[2]%"), "%TONAME%|%SYSOP% world|%SYSOP% world");
}

TEST_F(TemplateTest, MarksFollowMessageValues) {
  struct Case {
    const char* subject;
    const char* source;
    bool safe;
  };
  // Only characters from the message are judged. A slash, a backslash, `..` or a dash that begins
  // a word is refused when the subject brought it, also after SUBSTR or UPPER. The same characters
  // in the operator's text are accepted, as in `/tmp/1/-x`, and so is the dash inside `a-b.c`.
  const Case cases[] = {
      {"report", "out/%SUBJECT%.txt", true},
      {"../etc/passwd", "out/%SUBJECT%", false},
      {"a/b", "out/%SUBJECT%", false},
      {"a\\b", "out\\%SUBJECT%", false},
      {"x..y", "%SUBJECT%", false},
      {"-rf", "rm %SUBJECT%", false},
      {"a -rf", "echo %SUBJECT%", false},
      {"a-b.c", "%SUBJECT%", true},
      {"..", "%SUBSTR[%SUBJECT%,1,2]%", false},
      {"x", "/tmp/%FROM[3]%/-%SUBJECT%", true},
      {"/", "%UPPER[%SUBJECT%]%", false},
      {"/", "%EVAL[1,+,1]%", true},
  };
  for (const Case& c : cases) {
    m.subject = New_Str(c.subject);
    EXPECT_EQ(Message_Parts_Safe(Expand_Template_Marked(c.source, m)), c.safe)
        << c.subject << " in " << c.source;
  }
}

TEST_F(TemplateTest, LengthAndDiskFree) {
  TempDirForTest dir;
  dir.Write("a.txt", "abc");
  dir.Write("b.txt", "hello");
  // The sizes of the matches are added up: 3 + 5 = 8. A file named by two masks counts twice, so
  // naming a.txt as well gives 11.
  std::string mask = dir.Path("*.txt");
  EXPECT_EQ(X("%LENGTH[" + mask + "]%"), "8");
  EXPECT_EQ(X("%LENGTH[" + mask + " " + dir.Path("a.txt") + "]%"), "11");
  EXPECT_EQ(X("%LENGTH[" + dir.Path("none*") + "]%"), "0");
  std::string free = X("%DISKFREE[1]%");
  // Free space differs between machines, so only the form is checked: some text, all of it digits.
  ASSERT_FALSE(free.empty());
  EXPECT_EQ(free.find_first_not_of("0123456789"), std::string::npos) << free;
  EXPECT_EQ(X("%DISKFREE[0]%").size() > 0, true);

  // A mask whose message part leaves the directory is refused.
  LogCapture log;
  m.subject = New_Str("../*");
  EXPECT_EQ(X("%LENGTH[" + dir.Dir() + "%SUBJECT%]%"), "%LENGTH[" + dir.Dir() + "]%");
  EXPECT_EQ(log.Count("Template field refused"), 1);
  m.subject = New_Str("*.txt");
  EXPECT_EQ(X("%LENGTH[" + dir.Dir() + "%SUBJECT%]%"), "8");
}

TEST_F(TemplateTest, Nodelists) {
  // The line ends in CR because Nodelist_Node_Text drops the last character before it splits the
  // fields. The leading comma makes field 1 empty, so `Anna_Box` is field 3. The blank after the
  // file names keeps them apart from the next nodelist's when they are joined.
  FakeNodelist first(NetAddress{2, 240, 5, 0}, ",5,Anna_Box,Town,Anna_Berg,49-1-2,9600,CM,XA\r",
                     "NODELIST.123 PNT.123 ");
  FakeNodelist second(NetAddress{2, 240, 100, 0}, "Host,240,Net_240,City,Joe,49-1-1,9600,CM,XA\r",
                      "REGION.001 ");
  NodelistNode n2{nullptr, &second};
  // `first` is asked before `second`. The receiver is only in `second`, so %TONODESTR[5]% shows
  // that the search goes on.
  NodelistNode n1{&n2, &first};
  ActiveNodelists = &n1;
  m.from_address = NetAddress{2, 240, 5, 0};
  struct Case {
    const char* source;
    const char* expected;
  };
  // For a node line the second number is an end that isn't included: [3,5] gives fields 3 and 4,
  // and [3,3] leaves just the leading comma. For %NODELIST% it picks one name: [1,2] is the second
  // name of the first list.
  const Case cases[] = {
      {"%FROMNODESTR%", ",5,Anna_Box,Town,Anna_Berg,49-1-2,9600,CM,XA"},
      {"%FROMNODESTR[3]%", "Anna_Box"},
      {"%FROMNODESTR[20]%", ""},
      {"%FROMNODESTR[3,5]%", ",Anna_Box,Town,"},
      {"%FROMNODESTR[8,99]%", ",CM,XA,"},
      {"%FROMNODESTR[3,3]%", ","},
      {"%TONODESTR[5]%", "Joe"},
      {"%ROUTENODESTR%", " Nodenumber not found in Nodelist "},
      {"%NODELIST%", "NODELIST.123 PNT.123 REGION.001"},
      {"%NODELIST[1]%", "NODELIST.123 PNT.123 "},
      {"%NODELIST[1,2]%", "PNT.123"},
      {"%NODELIST[2,2]%", ""},
      {"%NODELIST[3]%", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(X(c.source), c.expected) << c.source;
  // Nodelist lines are not expanded again either.
  FakeNodelist tricky(NetAddress{2, 240, 5, 0}, "%SYSOP%\r", "");
  NodelistNode only{nullptr, &tricky};
  ActiveNodelists = &only;
  EXPECT_EQ(X("%FROMNODESTR%"), "%SYSOP%");
}

TEST(TemplatePartsTest, Numbers) {
  struct Case {
    const char* text;
    int32_t value;
  };
  // One character that doesn't belong, even a trailing blank or a leading plus, makes the whole
  // number 0. `4294967295` and `$FFFFFFFF` have all 32 bits set, which reads as -1.
  const Case cases[] = {{"12", 12}, {"  -12", -12},    {"$ff", 255}, {"-$10", -16}, {"", 0},
                        {"1 2", 0}, {"x", 0},          {"$", 0},     {"-", 0},      {"4294967295", -1},
                        {"12 ", 0}, {"$FFFFFFFF", -1}, {"+3", 0}};
  for (const Case& c : cases) EXPECT_EQ(Template_Number(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace zelnor

/*
 * Builds small scripts into a statement tree, runs them on prepared messages and checks the
 * message, the log and the files in a scratch home. Some tests walk first_child and next_sibling
 * to execute one statement by itself; others send the message through the whole script with Run.
 * The log gathers entries until it is cleared, so a count covers everything since the last Clear.
 * ErrorFlag is global, and tests that may set it reset it before they end.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "actions/action_test_support.h"
#include "actions/program_statements.h"
#include "actions/text_line_statements.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "core/message.h"
#include "core/run_state.h"

namespace zelnor {
namespace {

class LogProgramActions : public test::ActionFixture {
 protected:
  // Puts "|" after each line's text, so blank lines and line endings stay visible: the lines
  // "one\r" and "\r" give "one\r|\r|".
  std::string Lines(Message& m) {
    std::string all;
    for (TextLine* l = m.first_line; l != nullptr; l = l->next) all += std::string(l->text.view()) + "|";
    return all;
  }
  // A script that writes each of its arguments as a line of `out`.
  std::string Recorder(const std::string& out) {
    // The name is fixed, so a second call in one test replaces the first script. The script
    // appends, which lets a test see the arguments of several runs together, and writes one line
    // per argument, so an empty argument shows as an empty line.
    std::string path = home.Path("rec.sh");
    std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> " << home.Path(out)
                        << "\n";
    // The temporary stream closed at the end of its statement, so the script is complete on disk
    // before it becomes executable.
    chmod(path.c_str(), 0755);
    return path;
  }
};

TEST_F(LogProgramActions, ValNumbers) {
  // Results wrap at 16 bits: -1 gives 65535, and 70000 gives 70000 - 65536 = 4464. Wrapping has a
  // limit, since 99999999999 gives 0 and not the 59391 that its low 16 bits would make. Blanks
  // around a number are accepted, but a plus sign or trailing text makes the whole value 0.
  struct {
    const char* text;
    uint16_t value;
  } cases[] = {{"3", 3},      {"  12  ", 12},  {"$1F", 31},        {"$1f", 31},
               {"-1", 65535}, {"0", 0},        {"x", 0},           {"3x", 0},
               {"", 0},       {"+3", 0},       {"$", 0},           {"-", 0},
               {"65536", 0},  {"70000", 4464}, {"99999999999", 0}, {"*unsubscribe*", 0}};
  for (const auto& c : cases) EXPECT_EQ(Val_Number(c.text), c.value) << c.text;
}

TEST_F(LogProgramActions, DeleteAndAddLines) {
  ASSERT_TRUE(Build("",
                    "DELETELINE 3\nDELETELINE *unsubscribe*\nDELETELINE %SUBJECT%\nADDLINE 0 Top %FROMNAME%\n"
                    "ADDLINE 999 Bottom\n"))
      << tree.screen;
  // The scan is the last top statement, and its children keep the order of the script, so each
  // pointer below belongs to one script line.
  Statement* scan = tree.Top().back();
  Statement* third = scan->first_child;
  Statement* pattern = third->next_sibling;
  Statement* from_subject = pattern->next_sibling;
  Statement* top = from_subject->next_sibling;
  Statement* bottom = top->next_sibling;

  // Every message starts from the same five lines, with the first one set as the end of the
  // kludges. CHANGED is removed last, so finding it later proves that the executed statement set
  // it.
  auto Make = [&](Message& m) {
    Fill(m);
    for (const char* l : {"\x01MSGID: 2:240/5 1\r", "one\r", "\r", "three\r", "four unsubscribe\r"})
      Message_Append_Textline(m, l);
    m.kludge_end = m.first_line;
    m.attributes.remove(kAttrCHANGED);
  };
  Message m;
  Make(m);
  // Counting starts after the kludge line: "one" is 1, the blank line is 2 and "three" is 3.
  third->Execute(m);  // blank lines count
  EXPECT_EQ(Lines(m), "\x01MSGID: 2:240/5 1\r|one\r|\r|four unsubscribe\r|");
  EXPECT_TRUE(m.attributes.has(kAttrCHANGED));
  EXPECT_EQ(log.Count("   Deleteline : three"), 1);
  pattern->Execute(m);
  EXPECT_EQ(Lines(m), "\x01MSGID: 2:240/5 1\r|one\r|\r|");

  // A pattern from the message: kludges included, at most one line.
  Message k;
  Make(k);
  k.subject = New_Str("*MSGID*");
  from_subject->Execute(k);
  EXPECT_EQ(Lines(k), "one\r|\r|three\r|four unsubscribe\r|");

  Message a;
  Make(a);
  // Position 0 puts the line directly behind the kludges, ahead of "one"; 999 lies past the end,
  // so that line is appended.
  top->Execute(a);
  bottom->Execute(a);
  EXPECT_EQ(Lines(a), "\x01MSGID: 2:240/5 1\r|Top Anna Berg\r|one\r|\r|three\r|four unsubscribe\r|Bottom\r|");
  EXPECT_TRUE(a.attributes.has(kAttrCHANGED));
  // One entry for each of the three deletions above; the added lines log nothing under this word.
  EXPECT_EQ(log.Count("Deleteline"), 3);
}

TEST_F(LogProgramActions, AddLineNeedsPosition) {
  EXPECT_FALSE(Build("", "ADDLINE text\n"));
  EXPECT_TRUE(tree.Shows("Out of Memory ADDLINE")) << tree.screen;
}

TEST_F(LogProgramActions, ExtLog) {
  ASSERT_TRUE(Build("", "EXTLOG\nEXTLOG for %FROMNAME%\n")) << tree.screen;
  Statement* scan = tree.Top().back();
  Message m;
  Fill(m);
  // This many attributes make the names too long for one log line, which is why two Attr lines are
  // expected below.
  for (uint16_t a :
       {kAttrPRIVATE, kAttrCRASH, kAttrFILE, kAttrLOCAL, kAttrHOLD, kAttrINTL, kAttrDIR, kAttrIMM})
    m.attributes.add(a);
  // HOLD is added before CRASH, yet the log must read "CRASH HOLD": the order of the names does
  // not depend on the order of adding.
  m.attributes_as_read.add(kAttrHOLD);
  m.attributes_as_read.add(kAttrCRASH);
  m.route_to = NetAddress{2, 240, 0, 0};
  scan->first_child->Execute(m);
  const std::string text = log.Text();
  EXPECT_EQ(log.Count("   Extended Log :"), 1);
  EXPECT_EQ(log.Count("   Anna Berg (2:240/5) To Sysop (2:240/100)"), 1);
  EXPECT_EQ(log.Count("   Routing : 2:240/0"), 1);
  EXPECT_EQ(log.Count("   Flavour : CRASH HOLD"), 1) << text;
  EXPECT_EQ(log.Count("   Attr    :"), 2) << text;  // passes 40 characters once
  EXPECT_EQ(log.Count("   Subject : Hello"), 1);
  EXPECT_EQ(log.Count("   Time    : 17 Dec 26  10:00:00"), 1);
  // The first EXTLOG has no text of its own, so it must not log a Macro line.
  EXPECT_EQ(log.Count("Macro"), 0);
  // No subject, no flavour, a text.
  log.Clear();
  Message bare;
  bare.from_name = New_Str("Eve");
  scan->first_child->next_sibling->Execute(bare);
  // The Flavour label is logged even when there is no flavour to name, whereas a missing subject
  // drops its line altogether.
  EXPECT_EQ(log.Count("   Flavour :"), 1);
  EXPECT_EQ(log.Count("Subject"), 0);
  EXPECT_EQ(log.Count("   Macro   : for Eve"), 1) << log.Text();
}

TEST_F(LogProgramActions, WriteString) {
  const std::string file = home.Path("OUT.TXT");
  // The file begins without a line ending, so the expected contents show that the open line is
  // ended before the new one is appended.
  home.Write("OUT.TXT", "first");
  ASSERT_TRUE(Build("", "WRITESTRING " + file + " %FROMNAME% wrote\nWRITESTRING\n")) << tree.screen;
  Message m;
  Fill(m);
  // This also runs the WRITESTRING without arguments, which has to build, answer true and leave
  // OUT.TXT with just the one added line.
  EXPECT_TRUE(Run(m));
  EXPECT_EQ(home.Read("OUT.TXT"), "first\r\nAnna Berg wrote\r\n");
}

// Fields in the file name are expanded for the message; a value that comes
// out empty or would lead elsewhere refuses the line, and one that makes
// the name too long is error 206. Nothing is written then.
TEST_F(LogProgramActions, WriteStringFileNames) {
  const std::string dir = home.Path("W");
  std::filesystem::create_directories(dir);
  // The order matters: a case's `name` is an index both into this array and into the statements
  // built from it.
  const char* names[] = {"/%SUBJECT%.TXT", "/%SUBJECT%", "/X%SUBJECT%", "/%FILL%%FILL%%SUBJECT%"};
  std::string body;
  for (const char* name : names) body += "WRITESTRING " + dir + name + " line\n";
  // Two FILL values come to 240 characters before the folder and the subject are added, which
  // takes the fourth name over the limit.
  ASSERT_TRUE(Build("VARIABLE FILL " + std::string(120, 'f') + "\n", body)) << tree.screen;
  // The script says ".TXT" but the file is expected as "report.txt", in lower case. In the third
  // case the name is not empty, since X comes before the blanks, and it is still refused because
  // the value is blank.
  const struct {
    const char* subject;
    int name;
    const char* wrote;  // the file written, or "" for none
    const char* logged;
  } cases[] = {
      {"report", 0, "report.txt", nullptr},     {"", 1, "", "Refused WRITESTRING : "},
      {"   ", 2, "", "Refused WRITESTRING : "}, {"../x", 1, "", "Refused WRITESTRING : "},
      {"-rf", 1, "", "Refused WRITESTRING : "}, {"a*", 1, "", "Refused WRITESTRING : "},
      {"x", 3, "", "Name too long : "},
  };
  for (const auto& c : cases) {
    log.Clear();
    // A flag left over from an earlier case would spoil the comparison at the end of this one.
    ErrorFlag = false;
    Statement* statement = tree.Top().back()->first_child;
    for (int n = 0; n < c.name; ++n) statement = statement->next_sibling;
    Message m;
    Fill(m);
    m.subject = New_Str(c.subject);
    CurrentStatement = statement;  // VARIABLE values are found from here
    EXPECT_TRUE(statement->Execute(m)) << names[c.name];
    std::vector<std::string> written;
    for (const auto& e : std::filesystem::directory_iterator(dir)) written.push_back(e.path().filename());
    const std::string what = std::string("subject '") + c.subject + "' in " + names[c.name];
    if (*c.wrote == '\0') {
      // The streamed text is evaluated only when the expectation fails, that is when `written` has
      // an entry, so front() is not called on an empty vector.
      EXPECT_TRUE(written.empty()) << what << ": " << written.front();
    } else {
      EXPECT_EQ(written, std::vector<std::string>{c.wrote}) << what;
      EXPECT_EQ(home.Read("W/" + std::string(c.wrote)), "line\r\n") << what;
    }
    // The folder is emptied because each case compares its whole contents.
    for (const std::string& name : written) std::filesystem::remove(dir + "/" + name);
    if (c.logged != nullptr) {
      EXPECT_EQ(log.Count(c.logged), 1) << what << "\n" << log.Text();
    }
    // Only the overlong name counts as an error; a refusal is logged but leaves ErrorFlag false.
    EXPECT_EQ(ErrorFlag, c.logged != nullptr && std::string(c.logged) == "Name too long : ") << what;
  }
  ErrorFlag = false;
}

TEST_F(LogProgramActions, CommandWords) {
  // Quotes group text without ending a word, so x"a b"y is the single word "xa by". An empty pair
  // of quotes still makes a word, a quote left open runs to the end of the line, and blanks or
  // tabs in a row produce no empty words.
  struct {
    const char* line;
    std::vector<std::string> words;
  } cases[] = {
      {"a b  c", {"a", "b", "c"}},        {"\"a b\" c", {"a b", "c"}},
      {"x\"a b\"y", {"xa by"}},           {"\"\"", {""}},
      {"\"open to end", {"open to end"}}, {"\ta\t", {"a"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (const CommandWord& w : Split_Command_Words(c.line)) got.push_back(w.text);
    EXPECT_EQ(got, c.words) << c.line;
  }
}

// The command is split first: a subject with blanks and a semicolon is one
// argument, and no shell runs it. Message values may not make the program.
TEST_F(LogProgramActions, ExecPassesMessageValuesAsWords) {
  const std::string rec = Recorder("args.txt");
  // Taking characters from position 20 of the short name "Sysop" gives nothing. Without quotes
  // that word is dropped; within quotes it remains as an empty argument, which is the empty last
  // line in args.txt.
  ASSERT_TRUE(Build(
      "", "EXEC " + rec +
              " %FROM% %SUBJECT% %SUBSTR[%TONAME%,20,5]% \"%SUBSTR[%TONAME%,20,5]%\"\nEXEC %SUBJECT%\n"))
      << tree.screen;
  Statement* scan = tree.Top().back();
  Message m;
  Fill(m);
  m.subject = New_Str("a; touch " + home.Path("pwned"));
  scan->first_child->Execute(m);
  EXPECT_EQ(home.Read("args.txt"), "2:240/5\na; touch " + home.Path("pwned") + "\n\n");
  EXPECT_FALSE(home.Exists("pwned"));
  EXPECT_EQ(log.Count("   Exec : " + rec + " 2:240/5 a; touch " + home.Path("pwned")), 1) << log.Text();

  // The program word from the message.
  m.subject = New_Str(rec);
  // The subject is now the path of a script that exists and can run, so the refusal rests on where
  // the word came from and not on whether it would work.
  scan->first_child->next_sibling->Execute(m);
  EXPECT_EQ(log.Count("   Refused EXEC : " + rec), 1) << log.Text();
  m.subject = New_Str("-rf");
  scan->first_child->next_sibling->Execute(m);
  EXPECT_EQ(log.Count("   Refused EXEC : -rf"), 1) << log.Text();
  // The recorder appends, so unchanged contents show that neither refused line started it.
  EXPECT_EQ(home.Read("args.txt"), "2:240/5\na; touch " + home.Path("pwned") + "\n\n");
}

// The program word is the configuration's: a bare word from the message
// (a program on the path), a part of the word, or an empty value that
// would let the next word take its place, refuses the line.
TEST_F(LogProgramActions, ExecProgramWordNeverFromTheMessage) {
  const std::string rec = Recorder("args.txt");
  ASSERT_TRUE(Build("", "EXEC %SUBJECT%\nEXEC %SUBJECT% " + rec + " x\nEXEC " + home.Path("") +
                            "%SUBJECT%\nEXEC " + rec + " %SUBJECT%\n"))
      << tree.screen;
  Statement* first = tree.Top().back()->first_child;
  Message m;
  Fill(m);
  // `statement` counts from the first EXEC: 0 is the bare value, 1 the value followed by a real
  // program, 2 a folder from the script with the file name from the message, and 3 a program
  // written out with the value as its argument.
  struct {
    int statement;
    const char* subject;
    const char* refused;  // nullptr: runs
  } cases[] = {
      {0, "sh", "   Refused EXEC : sh"},
      {0, "true", "   Refused EXEC : true"},
      {0, "", "   Refused EXEC : "},
      {1, "", "   Refused EXEC : "},
      {1, " ", "   Refused EXEC : "},
      {2, "rec.sh", "   Refused EXEC : "},
      {3, "sh", nullptr},
  };
  for (const auto& c : cases) {
    log.Clear();
    m.subject = New_Str(c.subject);
    Statement* s = first;
    for (int i = 0; i < c.statement; ++i) s = s->next_sibling;
    EXPECT_TRUE(s->Execute(m));
    if (c.refused != nullptr) {
      EXPECT_EQ(log.Count(c.refused), 1) << c.statement << " [" << c.subject << "]\n" << log.Text();
      // The count is case-sensitive, so "Refused EXEC : " does not match here.
      EXPECT_EQ(log.Count("Exec : "), 0) << log.Text();
    } else {
      EXPECT_EQ(log.Count("Refused"), 0) << log.Text();
    }
  }
  // One line in the file means that only the last case ran the recorder.
  EXPECT_EQ(home.Read("args.txt"), "sh\n");
}

TEST_F(LogProgramActions, TouchRefusesEmptyOrBlankNames) {
  ASSERT_TRUE(Build("", "TOUCH " + home.Path("%SUBJECT%") + "\n")) << tree.screen;
  Message m;
  Fill(m);
  // The scratch folder comes first in the name, so the full name is not empty in any of these
  // cases; the blank value alone causes the refusal.
  for (const char* subject : {"", " ", "\t"}) {
    log.Clear();
    m.subject = New_Str(subject);
    Run(m);
    EXPECT_EQ(log.Count("   Refused TOUCH : "), 1) << "[" << subject << "]";
    EXPECT_EQ(log.Count("Touching"), 0);
  }
}

TEST_F(LogProgramActions, TouchRefusesPathsFromMessages) {
  ASSERT_TRUE(Build("", "TOUCH " + home.Path("%SUBJECT%") + "\n")) << tree.screen;
  Message m;
  Fill(m);
  // The folder above the scratch home is shared: only what this test makes
  // there counts.
  const bool there_before = home.Exists("../x");
  // The log is not cleared in this loop, so the expected count rises by one with each subject.
  int refused = 0;
  for (const char* subject : {"../x", "sub/x", "..", "a\\b", "-x"}) {
    m.subject = New_Str(subject);
    Run(m);
    EXPECT_EQ(log.Count("   Refused TOUCH : "), ++refused) << subject;
    EXPECT_EQ(log.Count("Touching"), 0) << subject;
  }
  if (!there_before) {
    EXPECT_FALSE(home.Exists("../x"));
  }
  // An ordinary name through the same statement still works, so the refusals above are not caused
  // by the script itself.
  m.subject = New_Str("ok");
  Run(m);
  EXPECT_TRUE(home.Exists("ok"));
  EXPECT_EQ(log.Count("Touching " + home.Path("ok")), 1);
}

// The touch is logged only when it happened: a link in the name's place is
// refused (and neither it nor what it points at changes), a read-only file
// is reported by the touch itself.
TEST_F(LogProgramActions, TouchLogsOnlyWhatItTouched) {
  ASSERT_TRUE(Build("", "TOUCH " + home.Path("%SUBJECT%") + "\n")) << tree.screen;
  home.Write("target", "kept");
  // Both times are set to a fixed moment in the past, so a touch that followed the link would show
  // in the modification time.
  struct timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, home.Path("target").c_str(), old_times, 0), 0);
  ASSERT_EQ(symlink(home.Path("target").c_str(), home.Path("link").c_str()), 0);
  // Its target does not exist, so following this link would create "gone".
  ASSERT_EQ(symlink(home.Path("gone").c_str(), home.Path("dangling").c_str()), 0);
  home.Write("ro", "");
  ASSERT_EQ(chmod(home.Path("ro").c_str(), 0444), 0);
  Message m;
  Fill(m);
  const struct {
    const char* subject;
    const char* logged;
  } cases[] = {
      {"link", "   Refused TOUCH : "},
      {"dangling", "   Refused TOUCH : "},
      {"ro", "File Access Denied : "},
      {"new", "Touching "},
  };
  for (const auto& c : cases) {
    log.Clear();
    m.subject = New_Str(c.subject);
    Run(m);
    EXPECT_EQ(log.Count(c.logged + home.Path(c.subject)), 1) << c.subject << "\n" << log.Text();
    // string_view compares the characters; comparing the two char pointers would not.
    EXPECT_EQ(log.Count("Touching"), std::string_view(c.logged) == "Touching " ? 1 : 0) << c.subject;
  }
  struct stat st {};
  ASSERT_EQ(stat(home.Path("target").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1000000000);
  EXPECT_FALSE(home.Exists("gone"));
  EXPECT_TRUE(home.Exists("new"));
  ErrorFlag = false;
}

// EXECONCE and TOUCHONCE act once, at the end, only when reached, with
// message fields empty.
TEST_F(LogProgramActions, OnceAtTheEnd) {
  const std::string rec = Recorder("once.txt");
  // No message here is named Nobody, so the TOUCHONCE inside the SELECT is built but not reached,
  // and "never" must not appear.
  ASSERT_TRUE(Build("", "EXECONCE " + rec + " once done\nTOUCHONCE " + home.Path("stamp") +
                            "\nSELECT @NAME Nobody\nTOUCHONCE " + home.Path("never") + "\n#END# SELECT\n"))
      << tree.screen;
  // Several messages reach the statements, so acting once per message would show up as repeated
  // lines in once.txt.
  for (int i = 0; i < 3; ++i) {
    Message m;
    Fill(m);
    Run(m);
  }
  EXPECT_FALSE(home.Exists("once.txt"));
  EXPECT_FALSE(home.Exists("stamp"));
  // Done triggers the postponed actions, so the files are checked only after it. The pointer is
  // cleared because the tree is deleted here.
  tree.root->Done();
  delete tree.root;
  tree.root = nullptr;
  EXPECT_EQ(home.Read("once.txt"), "once\ndone\n");
  EXPECT_TRUE(home.Exists("stamp"));
  EXPECT_FALSE(home.Exists("never"));
  EXPECT_EQ(log.Count("Exec : " + rec + " once done"), 1) << log.Text();
  // The three leading blanks belong to EXEC's own log line; EXECONCE logs without them.
  EXPECT_EQ(log.Count("   Exec : "), 0);
}

}  // namespace
}  // namespace zelnor

/*
 * Runs the file and attach actions end to end: each test but the one for free names writes files
 * into a scratch home, builds a scan body from configuration text, runs it on a message in memory
 * and checks disk, subject, log or ErrorLevel. The configuration lists, ErrorLevel, BinkleyMode
 * and the notes on checked subjects are global. A test that builds more than once therefore calls
 * Drop in between, and TearDown resets the rest.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "actions/action_test_support.h"
#include "actions/filemove_statement.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "core/message.h"
#include "data/attach_names.h"
#include "data/checked_subjects_for_test.h"

namespace zelnor {
namespace {

namespace fs = std::filesystem;

class AttachFileActions : public test::ActionFixture {
 protected:
  void SetUp() override {
    ActionFixture::SetUp();
    for (const char* d : {"in", "out", "pub", "spool"}) fs::create_directories(home.Path(d));
  }
  void TearDown() override {
    // These outlive the test object. With BinkleyMode left on, for instance, a leading `^` or `#`
    // in a later test's subject would be read as a prefix.
    Forget_Checked_Subjects();
    BinkleyMode = false;
    ErrorLevel = 0;
    ActionFixture::TearDown();
  }
  // A file attach from 2:240/5; `local` makes it one made on this system.
  void Attach(Message& m, const std::string& subject, bool local) {
    Fill(m);
    m.subject = New_Str(subject);
    m.attributes.add(kAttrFILE);
    // Chooses between the two sets of rules: a message made here may name files by full path, one
    // from elsewhere only as far as CHECKPATH has checked it.
    m.made_here = local;
  }
  std::string Subject(const Message& m) { return std::string(Message_Get_Subject(m)->view()); }
  std::string H(const std::string& name) { return home.Path(name); }
  // Ends the tree built last, so that the next Build starts afresh.
  void Drop() {
    // Done is called only on a tree that was built without error. The root is set to null after
    // the delete, so that TearDown does not free it a second time.
    if (tree.root != nullptr && tree.ok) tree.root->Done();
    delete tree.root;
    tree.root = nullptr;
    Statement_List_Done(DataList);
    MacroList = nullptr;
    test::Reset_Configuration_State();
  }
};

// In these rows wrong parameters and refused names give 3 for COPYFILE and MOVEFILE, a mask
// without a match gives 2 and a target that cannot be written gives 1. KILLFILE gives 1 for a
// refused name and 0 when there is nothing to kill.
TEST_F(AttachFileActions, ErrorLevelTable) {
  home.Write("in/a.txt", "A");
  home.Write("in/b.txt", "B");
  home.Write("spool/keep", "K");
  struct {
    std::string line;
    const char* subject;
    uint16_t level;
    const char* logged;
  } cases[] = {
      {"COPYFILE " + H("in/a.txt"), "x", 3, "Parameter Missing in Filefunction : "},
      {"MOVEFILE a b c", "x", 3, "Too much parameters Filefunction : "},
      {"COPYFILE " + H("in/none*.txt") + " " + H("out"), "x", 2, "No File found : "},
      {"COPYFILE " + H("in") + " " + H("out/"), "x", 0, "a.txt -> "},
      {"APPENDFILE " + H("in/a.txt") + " " + H("missing/x.txt"), "x", 1, "Filing parameters : "},
      {"COPYFILE %SUBJECT% " + H("pub"), "/etc/passwd", 3, "Refused COPYFILE : /etc/passwd"},
      {"COPYFILE " + H("in/%SUBJECT%") + " " + H("pub"), "*.txt", 3, "Refused COPYFILE : "},
      {"KILLFILE " + H("spool/%SUBJECT%"), "../keep", 1, "Refused KILLFILE : "},
      {"KILLFILE " + H("spool/%SUBJECT%"), "-rf", 1, "Refused KILLFILE : "},
      {"KILLFILE " + H("spool/nothing*"), "x", 0, "File killing parameters : "},
      {"KILLFILE", "x", 0, "File killing parameters : "},
  };
  for (const auto& c : cases) {
    Drop();
    ASSERT_TRUE(Build("", c.line + "\nLOGSTRING level %ERRORLEVEL%\n")) << c.line << tree.screen;
    // Cleared after the build, so that the counts below see only what the run logs.
    log.Clear();
    Message m;
    Fill(m);
    m.subject = New_Str(c.subject);
    // The answer is true even at level 3; a refusal in these actions does not stop the body,
    // unlike one in the attach actions.
    EXPECT_TRUE(Run(m)) << c.line;
    EXPECT_EQ(ErrorLevel, c.level) << c.line;
    EXPECT_EQ(log.Count(c.logged), 1) << c.line << "\n" << log.Text();
    // The LOGSTRING behind the action proves both that the body went on and that the macro yields
    // the new level.
    EXPECT_EQ(log.Count("level " + std::to_string(c.level)), 1) << log.Text();
  }
  // Both files come from the row that names the folder `in` as its source, which stands for the
  // files in it.
  EXPECT_EQ(home.Read("out/a.txt"), "A");
  EXPECT_EQ(home.Read("out/b.txt"), "B");
  EXPECT_TRUE(home.Exists("spool/keep"));
  EXPECT_FALSE(home.Exists("pub/passwd"));
}

// A message value that comes out empty or blank names nothing: the word is
// refused, never widened to its folder or dropped for the next word.
TEST_F(AttachFileActions, EmptyOrBlankValuesNameNothing) {
  // With an empty subject `spool/%SUBJECT%` would shrink to the folder itself, and in the line
  // that starts with %SUBJECT% the next word, `spool/a.txt`, would move up to become the source.
  const std::string lines[] = {
      "COPYFILE " + H("spool/%SUBJECT%") + " " + H("out"),
      "MOVEFILE " + H("spool/%SUBJECT%") + " " + H("out"),
      "APPENDFILE " + H("spool/%SUBJECT%") + " " + H("out/all.txt"),
      "COPYFILE " + H("spool/a.txt") + " " + H("out/%SUBJECT%"),
      "COPYFILE %SUBJECT% " + H("spool/a.txt") + " " + H("out"),
      "KILLFILE " + H("spool/%SUBJECT%"),
  };
  for (const std::string& line : lines) {
    for (const char* subject : {"", " ", "  \t"}) {
      Drop();
      // Written anew for each of the 18 runs, so that a file lost in one run cannot hide or cause
      // a failure in the next.
      home.Write("spool/a.txt", "A");
      home.Write("spool/b.txt", "B");
      ASSERT_TRUE(Build("", line + "\n")) << line << tree.screen;
      log.Clear();
      Message m;
      Fill(m);
      m.subject = New_Str(subject);
      EXPECT_TRUE(Run(m)) << line;
      const bool kill = line.starts_with("KILLFILE");
      // The same levels as in the table above: 1 for a refused KILLFILE, 3 for the others.
      EXPECT_EQ(ErrorLevel, kill ? 1 : 3) << line << " [" << subject << "]";
      EXPECT_EQ(log.Count(kill ? "Refused KILLFILE : " : "Refused "), 1) << line << "\n" << log.Text();
      EXPECT_EQ(home.Read("spool/a.txt"), "A") << line;
      EXPECT_EQ(home.Read("spool/b.txt"), "B") << line;
      for (const char* made : {"out/a.txt", "out/b.txt", "out/all.txt"})
        EXPECT_FALSE(home.Exists(made)) << line;
    }
  }
}

TEST_F(AttachFileActions, MasksAndKillFile) {
  home.Write("in/A.B", "1");
  home.Write("in/REPORT.TXT", "2");
  home.Write("in/NOTE.TXT", "3");
  home.Write("spool/x.bak", "4");
  home.Write("spool/y.old", "5");
  // KILLFILE takes several masks; `*.zip` matches nothing, yet `*.bak` is still handled and the
  // level stays 0.
  ASSERT_TRUE(Build("", "COPYFILE " + H("in/A.B") + " " + H("out/*.TXT") + "\nMOVEFILE " + H("in/*.TXT") +
                            " " + H("out/*.BAK") + "\nKILLFILE " + H("spool/*.zip") + " " + H("spool/*.bak") +
                            "\n"))
      << tree.screen;
  Message m;
  Fill(m);
  EXPECT_TRUE(Run(m));
  EXPECT_EQ(ErrorLevel, 0);
  // The new extension is cut to the length of the old one: `B` has one character, so `TXT` gives
  // only `T`. With three characters `BAK` fits whole.
  EXPECT_EQ(home.Read("out/A.T"), "1");
  EXPECT_EQ(home.Read("out/REPORT.BAK"), "2");
  EXPECT_EQ(home.Read("out/NOTE.BAK"), "3");
  EXPECT_FALSE(home.Exists("in/REPORT.TXT"));
  EXPECT_FALSE(home.Exists("spool/x.bak"));
  EXPECT_TRUE(home.Exists("spool/y.old"));
}

// The last of three extension characters becomes a digit from 1 to 9, and a shorter extension is
// first filled up with `_`: `B` gives `B_1`, `BC` gives `BC1`. Once 9 is taken too the search
// fails and leaves the last name tried in the path. A name with no dot, or with a longer extension
// such as `jpeg`, fails unchanged.
TEST_F(AttachFileActions, FileMoveFreeNames) {
  struct {
    const char* name;
    std::vector<const char*> taken;
    bool ok;
    const char* result;
  } cases[] = {
      {"README.TXT", {"README.TXT"}, true, "README.TX1"},
      {"README.TXT", {"README.TXT", "README.TX1"}, true, "README.TX2"},
      {"README.TXT",
       {"README.TXT", "README.TX1", "README.TX2", "README.TX3", "README.TX4", "README.TX5", "README.TX6",
        "README.TX7", "README.TX8", "README.TX9"},
       false,
       "README.TX9"},
      {"A.B", {"A.B"}, true, "A.B_1"},
      {"A.BC", {"A.BC"}, true, "A.BC1"},
      {"A.", {"A"}, true, "A.__1"},
      {"README", {"README"}, false, "README"},
      {"x.jpeg", {"x.jpeg"}, false, "x.jpeg"},
  };
  for (const auto& c : cases) {
    // The folder is emptied for each row, or names taken in an earlier row would still count.
    fs::remove_all(home.Path("pub"));
    fs::create_directories(home.Path("pub"));
    for (const char* t : c.taken) home.Write(std::string("pub/") + t, "x");
    PString path = H(std::string("pub/") + c.name);
    EXPECT_EQ(Filemove_Free_Name(path), c.ok) << c.name;
    EXPECT_EQ(path.str(), H(std::string("pub/") + c.result)) << c.name;
  }
}

TEST_F(AttachFileActions, CopyAttachBinkleyKillsEverySource) {
  BinkleyMode = true;
  home.Write("in/A.ZIP", "new a");
  home.Write("in/B.ZIP", "b");
  home.Write("out/A.ZIP", "old a");
  ASSERT_TRUE(Build("", "COPYATTACH " + H("out") + "\n")) << tree.screen;
  Message m;
  // Only the first name has the prefix, but the kill it stands for also covers the names after it,
  // so both sources must be gone at the end.
  Attach(m, "^" + H("in/A.ZIP") + " " + H("in/B.ZIP"), true);
  EXPECT_TRUE(Run(m));
  // The prefix returns only where it stood. A.ZIP is taken in `out`, so the copy's last character
  // becomes 0 and the subject follows the name really used.
  EXPECT_EQ(Subject(m), "^" + H("out/A.ZI0") + " " + H("out/B.ZIP"));
  EXPECT_EQ(home.Read("out/A.ZIP"), "old a");
  EXPECT_EQ(home.Read("out/A.ZI0"), "new a");
  EXPECT_FALSE(home.Exists("in/A.ZIP"));
  EXPECT_FALSE(home.Exists("in/B.ZIP"));
  EXPECT_TRUE(m.attributes.has(kAttrCHANGED));
}

TEST_F(AttachFileActions, TickVariesBaseAndMissingFileKeepsTarget) {
  home.Write("in/A.ZIP", "a");
  home.Write("out/A.ZIP", "taken");
  ASSERT_TRUE(Build("", "COPYTICK " + H("out") + "\nMOVEATTACH " + H("pub") + "\n")) << tree.screen;
  Message m;
  Attach(m, H("in/A.ZIP") + " " + H("in/GONE.ZIP"), true);
  EXPECT_TRUE(Run(m));
  EXPECT_EQ(home.Read("out/A.ZIP"), "taken");
  // Counted once for each action: the copy already rewrites the missing name to `out/`, and the
  // move then looks for it there in vain.
  EXPECT_EQ(log.Count("GONE.ZIP not found"), 2) << log.Text();
  // The copy's subject names out/, and the move takes the copy to pub/.
  std::string subject = Subject(m);
  EXPECT_EQ(subject.substr(subject.find(' ')), " " + H("pub/GONE.ZIP"));
  EXPECT_EQ(subject.rfind(H("pub/"), 0), 0u) << subject;
  // COPYTICK had to vary the base because A.ZIP was taken in `out`, and the move keeps that varied
  // name although `pub` is empty.
  EXPECT_NE(subject.substr(0, subject.find(' ')), H("pub/A.ZIP"));
  // The source stays because the copy had no kill flag and the move took the copy, not this file.
  EXPECT_TRUE(home.Exists("in/A.ZIP"));
}

TEST_F(AttachFileActions, DelTruncAttachTruncatesOnce) {
  home.Write("in/A.ZIP", "data");
  ASSERT_TRUE(Build("", "DELTRUNCATTACH\n")) << tree.screen;
  Message m;
  Attach(m, H("in/A.ZIP"), true);
  m.attributes.add(kAttrTFS);
  EXPECT_TRUE(Run(m));
  EXPECT_TRUE(home.Exists("in/A.ZIP"));
  EXPECT_EQ(home.Read("in/A.ZIP"), "");
  EXPECT_EQ(log.Count("truncated"), 1);
  // The second run finds a file of length zero, which counts as not found, so it is not truncated
  // again.
  EXPECT_TRUE(Run(m));
  EXPECT_EQ(log.Count("not found"), 1);
  EXPECT_EQ(Subject(m), H("in/A.ZIP"));
}

TEST_F(AttachFileActions, CheckPathCompletesAndSplits) {
  home.Write("in/REPORT.TXT", "r");
  ASSERT_TRUE(
      Build("DATA PATH INBOUND\n" + H("in") + "\n#END# DATA\n", "CHECKPATH INBOUND\n#END# CHECKPATH\n"))
      << tree.screen;
  Message m;
  Attach(m, "REPORT.TXT", true);
  EXPECT_TRUE(Run(m));
  // The bare name is looked up in the one listed folder and gets its path.
  EXPECT_EQ(Subject(m), H("in/REPORT.TXT"));
  EXPECT_EQ(log.Count("Checkpath Subject changed"), 1);
  EXPECT_EQ(log.Count("   Old : REPORT.TXT"), 1);
  EXPECT_EQ(log.Count("   New : " + H("in/REPORT.TXT")), 1);
}

TEST_F(AttachFileActions, CheckPathBinkleyPrefixAndWildcards) {
  BinkleyMode = true;
  home.Write("in/C.ZIP", "c");
  ASSERT_TRUE(
      Build("DATA PATH INBOUND\n" + H("in") + "\n#END# DATA\n", "CHECKPATH INBOUND\n#END# CHECKPATH\n"))
      << tree.screen;
  Message m;
  Attach(m, "^C.ZIP *.ZIP", true);
  EXPECT_TRUE(Run(m));
  EXPECT_TRUE(m.attributes.has(kAttrKFS));
  // The kill flag, once set, puts its prefix on every later name.
  EXPECT_EQ(Subject(m), "^" + H("in/C.ZIP") + " ^&.ZIP");
  // The wildcard is replaced before the old subject is logged, so the line shows `&` where the
  // message had `*`.
  EXPECT_EQ(log.Count("   Old : ^C.ZIP &.ZIP"), 1) << log.Text();
}

TEST_F(AttachFileActions, RemoteNamesRefusedOrConfined) {
  home.Write("in/a.zip", "a");
  // A plain file in the listed folder, so only its leading dash can be the reason for the refusal.
  home.Write("in/-rf", "x");
  home.Write("secret", "s");
  // The name lies in the listed folder but leads out of it, and CHECKPATH must refuse it rather
  // than follow the link.
  fs::create_symlink(H("secret"), H("in/x.zip"));
  const std::string data = "DATA PATH INBOUND\n" + H("in") + "\n#END# DATA\n";
  struct {
    std::string subject;
    bool checkpath;
    bool answer;
    const char* logged;
  } cases[] = {
      {"/etc/passwd", false, false, "Refused MOVEATTACH : /etc/passwd"},
      {"../x", false, false, "Refused MOVEATTACH : ../x"},
      {"-rf", false, false, "Refused MOVEATTACH : -rf"},
      {H("in/a.zip"), false, false, "Refused MOVEATTACH : "},
      {"a.zip", false, true, "a.zip not found"},
      {"/etc/passwd", true, false, "Refused CHECKPATH : /etc/passwd"},
      {"-rf", true, false, "Refused CHECKPATH : -rf"},
      {"x.zip", true, false, "Refused CHECKPATH : "},
  };
  for (const auto& c : cases) {
    Drop();
    // The KILL at the end shows whether the body went on: after a refusal the message must not be
    // killed.
    std::string body = "MOVEATTACH " + H("out") + "\nKILL\n";
    if (c.checkpath) body = "CHECKPATH INBOUND\n#END# CHECKPATH\n" + body;
    ASSERT_TRUE(Build(data, body)) << tree.screen;
    log.Clear();
    Message m;
    Attach(m, c.subject, false);
    EXPECT_EQ(Run(m), c.answer) << c.subject;
    EXPECT_EQ(log.Count(c.logged), 1) << c.subject << "\n" << log.Text();
    if (!c.answer) {
      EXPECT_FALSE(m.killed) << c.subject;
    }
  }
  // Checked after all rows, since none of them may have moved a file; the bare `a.zip` without
  // CHECKPATH is allowed but not found.
  EXPECT_TRUE(home.Exists("in/a.zip"));
  EXPECT_TRUE(home.Exists("in/-rf"));
  EXPECT_TRUE(fs::is_symlink(H("in/x.zip")));
  EXPECT_EQ(home.Read("secret"), "s");
  EXPECT_TRUE(fs::is_empty(H("out")));
}

TEST_F(AttachFileActions, RemoteBareNameMovedAfterCheckPath) {
  home.Write("in/a.zip", "a");
  ASSERT_TRUE(Build("DATA PATH INBOUND\n" + H("in") + "\n#END# DATA\n",
                    "CHECKPATH INBOUND\n#END# CHECKPATH\nMOVEATTACH " + H("out") + "\n"))
      << tree.screen;
  Message m;
  Attach(m, "a.zip", false);
  // The name works here because CHECKPATH has completed it and noted the folder; MOVEATTACH
  // accepts the full path on the strength of that note.
  EXPECT_TRUE(Run(m)) << log.Text();
  EXPECT_EQ(home.Read("out/a.zip"), "a");
  EXPECT_EQ(Subject(m), H("out/a.zip"));
  // A stored CHECKEDPATH attribute is no mark.
  home.Write("in/b.zip", "b");
  Message n;
  // The file exists and its folder was accepted above, so the refusal can come only from the
  // missing note for this message.
  Attach(n, H("in/b.zip"), false);
  n.attributes.add(kAttrCHECKEDPATH);
  Drop();
  ASSERT_TRUE(Build("", "MOVEATTACH " + H("out") + "\n")) << tree.screen;
  EXPECT_FALSE(Run(n));
  EXPECT_TRUE(home.Exists("in/b.zip"));
}

TEST_F(AttachFileActions, FileMoveIntoArea) {
  home.Write("in/README.TXT", "new");
  home.Write("pub/README.TXT", "old");
  home.Write("in/FILE.ZIP", "zip");
  // `PUB*` has to pass over the first area, OTHER, and pick PUBLIC.
  ASSERT_TRUE(Build("DATA FILEAREAS FA\n" + H("spool") + " OTHER\n" + H("pub") + " PUBLIC\n#END# DATA\n",
                    "FILEMOVE FA\nPUB*\n%FROMNAME% sent\tit\n#END# FILEMOVE\n"))
      << tree.screen;
  Message m;
  Attach(m, H("in/README.TXT") + " " + H("in/FILE.ZIP"), true);
  EXPECT_TRUE(Run(m));
  EXPECT_EQ(home.Read("pub/README.TXT"), "old");
  EXPECT_EQ(home.Read("pub/README.TX1"), "new");
  // The list uses the name the file got after the clash. Names are filled up to 13 columns, 10
  // characters plus 3 blanks and 8 plus 5, and the tab in the description comes out as a blank.
  EXPECT_EQ(home.Read("pub/files.bbs"),
            "README.TX1   Anna Berg sent it\r\nFILE.ZIP     Anna Berg sent it\r\n");
  EXPECT_TRUE(m.attributes.has(kAttrRECEIVED));
  EXPECT_FALSE(m.attributes.has(kAttrCHANGED));
}

TEST_F(AttachFileActions, FileMoveWithoutDescription) {
  home.Write("in/A.ZIP", "a");
  ASSERT_TRUE(Build("DATA FILEAREAS FA\n" + H("pub") + " PUBLIC\n#END# DATA\n",
                    "FILEMOVE FA\nPUBLIC\n#END# FILEMOVE\n"))
      << tree.screen;
  Message m;
  Attach(m, H("in/A.ZIP"), true);
  EXPECT_TRUE(Run(m));
  EXPECT_EQ(home.Read("pub/A.ZIP"), "a");
  // With no description line the file still moves, but no list is written and the message is not
  // marked RECEIVED.
  EXPECT_FALSE(home.Exists("pub/files.bbs"));
  EXPECT_FALSE(m.attributes.has(kAttrRECEIVED));
}

}  // namespace
}  // namespace zelnor

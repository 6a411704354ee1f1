// FATTACH: subjects expanded into the paths of the files found, split over
// new attaches at 71 characters, the limits, and what mail from elsewhere
// may name.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

#include "actions/action_test_support.h"
#include "base/keyword_codes.h"
#include "messages/message_area.h"

namespace zelnor {
namespace {

namespace fs = std::filesystem;

// Each test builds a configuration with the PATH definition PUB and the ALIAS definition AL, puts
// files into the pub directory, runs FATTACH on one message of the NETMAIL folder and reads back
// what was stored there.
class FattachTest : public test::ActionFixture {
 protected:
  void SetUp() override {
    test::ActionFixture::SetUp();
    fs::create_directories(home.Path("pub"));
    // The statement writes directories as they are on disk, so the expected paths must be resolved
    // too; a temporary directory reached through a link would differ otherwise.
    pub = fs::canonical(home.Path("pub")).string() + "/";
  }
  bool Configure(const std::string& fattach_line, const std::string& body = "") {
    return Build("DATA PATH PUB\n" + home.Path("pub") + "\n#END# DATA\nDATA ALIAS AL\nNEWS " +
                     home.Path("pub") + "/news.txt\n#END# DATA\n",
                 fattach_line + "\n" + body + "#END# FATTACH\n");
  }
  void File(const std::string& name, std::size_t size = 10) {
    std::ofstream(home.Path("pub/" + name), std::ios::binary) << std::string(size, 'x');
  }
  MessageArea* Netmail() {
    for (Statement* s : tree.Top())
      if (s->Get_Name().view() == "NETMAIL") return dynamic_cast<MessageArea*>(s);
    return nullptr;
  }
  // A message of the folder with the subject; `local` says it was made here.
  bool Run_On(const std::string& subject, bool local) {
    // The message is shared by the runs of a test, so marks such as killed must not carry over.
    Message_Clear(message);
    Fill(message);
    message.subject = New_Str(subject);
    message.made_here = local;
    // Without a source area Execute would store nothing.
    message.source_area = Netmail();
    testing::internal::CaptureStdout();
    bool ok = Run(message);
    testing::internal::GetCapturedStdout();
    return ok;
  }
  // The subjects of the messages stored in the folder, in number order.
  std::vector<std::string> Stored_Subjects() {
    std::vector<std::string> subjects;
    // Stops at the first number missing, so it relies on the messages being numbered from 1
    // without gaps.
    for (int n = 1; fs::exists(home.Path("NETMAIL/" + std::to_string(n) + ".msg")); ++n) {
      std::ifstream in(home.Path("NETMAIL/" + std::to_string(n) + ".msg"), std::ios::binary);
      std::string bytes(std::istreambuf_iterator<char>(in), {});
      // The subject starts 72 bytes into the stored message; reading it as a C string ends it at
      // its zero byte.
      subjects.emplace_back(bytes.c_str() + 72);
    }
    return subjects;
  }

  std::string pub;
  Message message;
};

TEST_F(FattachTest, ABareNameBecomesItsFullPathAndTheMessageIsStoredAnew) {
  ASSERT_TRUE(Configure("FATTACH PUB"));
  File("readme.txt");
  // The first word differs from the file only in case and is found; the second finds nothing and
  // drops out.
  EXPECT_TRUE(Run_On("README.TXT nothere.txt", false));
  EXPECT_TRUE(message.killed);
  EXPECT_TRUE(message.attributes.has(kAttrFILE));
  EXPECT_TRUE(message.attributes.has(kAttrKILLSENT));
  EXPECT_EQ(Stored_Subjects(), std::vector<std::string>{pub + "readme.txt"});
  EXPECT_EQ(log.Count("   Old : README.TXT nothere.txt"), 1);
}

TEST_F(FattachTest, SubjectsSplitBeforeTheyPass71Characters) {
  ASSERT_TRUE(Configure("FATTACH PUB"));
  // Entries of one length: two fit in 70 characters, three do not.
  const std::size_t entry = pub.size() + 6;
  // The length depends on where the test directory lies. With these two checks an entry has 24 to
  // 35 characters; outside that range the expected split below would not hold.
  ASSERT_LE(2 * entry, 70u);
  ASSERT_GT(3 * entry, 70u);
  for (char c = 'a'; c <= 'e'; ++c) File(std::string(1, c) + "1.zip");
  EXPECT_TRUE(Run_On("*.zip", true));
  const std::string a = pub + "a1.zip", b = pub + "b1.zip", c = pub + "c1.zip", d = pub + "d1.zip",
                    e = pub + "e1.zip";
  // Two full subjects go into new attaches, and the fifth file stays with the current message,
  // which is stored last.
  EXPECT_EQ(Stored_Subjects(), (std::vector<std::string>{a + " " + b, c + " " + d, e}));
  EXPECT_EQ(log.Count("   Fattach creating new attach"), 2);
}

TEST_F(FattachTest, TheLimitsTakeTheFileThatReachesThem) {
  // The limits count the file that reaches them: 2 takes two files, 0 still takes the first, and
  // 1000 bytes takes two files of 600, as the sum passes the limit only at 1200.
  struct Case {
    const char* line;
    std::size_t files;
  } cases[] = {{"FATTACH 2 PUB", 2}, {"FATTACH 0 PUB", 1}, {"FATTACH 65535 1000 PUB", 2}};
  for (const Case& c : cases) {
    fs::remove_all(home.Path("NETMAIL"));
    fs::create_directories(home.Path("NETMAIL"));
    ASSERT_TRUE(Configure(c.line)) << c.line;
    for (char f = 'a'; f <= 'd'; ++f) File(std::string(1, f) + ".txt", 600);
    EXPECT_TRUE(Run_On("a.txt b.txt c.txt d.txt", true));
    std::vector<std::string> stored = Stored_Subjects();
    ASSERT_EQ(stored.size(), 1u) << c.line << log.Text();
    // Counting spaces works as long as the paths contain none themselves.
    std::size_t words = std::count(stored[0].begin(), stored[0].end(), ' ') + 1;
    EXPECT_EQ(words, c.files) << c.line;
    // Gives the next case a fresh fixture. The framework's own SetUp came before and its TearDown
    // follows, so the calls stay paired.
    TearDown();
    SetUp();
  }
}

TEST_F(FattachTest, AnAliasNamesItsFile) {
  ASSERT_TRUE(Configure("FATTACH PUB AL"));
  File("news.txt");
  // "news" is no file in pub, so PUB finds nothing and the path comes from the alias alone.
  EXPECT_TRUE(Run_On("news", false));
  EXPECT_EQ(Stored_Subjects(), std::vector<std::string>{pub + "news.txt"});
}

TEST_F(FattachTest, MailFromElsewhereNamesNothingOutsideTheDirectories) {
  // The KILL in the body keeps the message from being stored, which the last check uses to tell
  // that the body ran.
  ASSERT_TRUE(Configure("FATTACH PUB", "KILL\n"));
  File("ok.txt");
  fs::create_symlink("/etc/passwd", home.Path("pub/link.txt"));
  for (const char* word : {"/etc/passwd", "../x", "-rf", "C:ok.txt"}) {
    log.Clear();
    // The valid name in front does not help: one refused word leaves the whole message alone.
    EXPECT_FALSE(Run_On(std::string("ok.txt ") + word, false)) << word;
    EXPECT_FALSE(message.killed) << word;
    EXPECT_EQ(std::string(message.subject.view()), std::string("ok.txt ") + word);
    EXPECT_EQ(log.Count(std::string("   Refused FATTACH : ") + word), 1) << word << log.Text();
  }
  // A link is passed over as if it were not there.
  EXPECT_TRUE(Run_On("link.txt", false));
  // The link was the only match, so nothing changed and the message is not finished.
  EXPECT_FALSE(message.killed);
  EXPECT_EQ(std::string(message.subject.view()), "link.txt");
  // The statement's own directory is allowed, and the body ran (KILL).
  std::string upper = home.Path("pub") + "/OK.TXT";
  // The directory is in upper case as well, so it is permitted only if its case on disk is found
  // before the comparison.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_TRUE(Run_On(upper, false));
  EXPECT_TRUE(message.killed);
  // Execute marks a changed message killed in any case; the empty folder is what shows the effect
  // of the body.
  EXPECT_TRUE(Stored_Subjects().empty());
}

TEST_F(FattachTest, ASubjectAlreadyInFullStaysAsItIs) {
  ASSERT_TRUE(Configure("FATTACH PUB"));
  File("readme.txt");
  EXPECT_TRUE(Run_On(pub + "readme.txt", true));
  // The expansion equals the old subject, so nothing is stored and the message stays.
  EXPECT_FALSE(message.killed);
  EXPECT_TRUE(Stored_Subjects().empty());
}

TEST_F(FattachTest, NoReferenceIsError346) {
  EXPECT_FALSE(Build("", "FATTACH\n#END# FATTACH\n"));
  EXPECT_EQ(log.Count("Data Not Defined : FATTACH"), 1) << log.Text();
  // The flag is global and would carry the expected error into later tests.
  ErrorFlag = false;
}

}  // namespace
}  // namespace zelnor

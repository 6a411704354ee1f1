/*
 * Checks the name, password, path and macro items from their text lines through to matching. Most
 * tests build one definition with Line, then either read the getters of its first item or search
 * it with a hand-made MessageKey. RENAME needs a built configuration tree instead, because its
 * item spans two lines. Tests that touch the environment or ErrorFlag put them back, since both
 * outlive a single test. A definition is released with Done before its pointer goes.
 */
#include "data/name_items.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/globals.h"
#include "base/keyword_codes.h"
#include "config/factory_test_support.h"
#include "core/message.h"
#include "core/message_key.h"
#include "data/data_test_support.h"
#include "data/message_file_name.h"
#include "platform/temp_dir_for_test.h"
#include "tests/support/log_capture.h"

namespace zelnor {
namespace {

class NameItems : public test::DataFixture {
 protected:
  // The first item of a configuration-side line, asked with a key.
  bool Matches(const std::string& line, MessageKey& key, uint8_t mode = 0) {
    auto data = Line(line);
    // A line that cannot be read fails the test here, so the false returned below cannot pass for
    // a genuine mismatch in EXPECT_FALSE.
    EXPECT_TRUE(data) << line;
    if (!data) return false;
    // Reduced to a bool before Done, because the found item belongs to the definition being
    // released.
    bool found = data->Find_Item(mode, key) != nullptr;
    data->Done();
    return found;
  }
};

TEST_F(NameItems, LineForms) {
  // The refused lines lack a required field or have a word where an address must stand. In
  // "READDRESSNAME 2:240/5 Joe", for example, Joe is read as the target address and fails.
  struct {
    const char* line;
    bool read;
  } cases[] = {
      {"ADDRESSNAME 2:240/* Joe User", true},
      {"ADDRESSNAME 2:240/*", false},
      {"ADDRESSNAME Joe", false},
      {"READDRESSNAME 2:240/5 2:240/6 Joe", true},
      {"READDRESSNAME 2:240/5 Joe", false},
      {"NAME Joe *", true},
      {"NAME", false},
      {"PASSWORDNAME secret Area*Fix", true},
      {"PASSWORDNAME secret", false},
      {"PASSWORDADDRESS secret 2:240/5", true},
      {"PASSWORDADDRESS secret", false},
      {"PASSWORDADDRESS secret nonsense", false},
      {"PATH /t/in anything at all", true},
      {"PATH", false},
      {"ALIAS NEWFILES /pub/new.zip", true},
      {"ALIAS NEWFILES", false},
      {"FILEAREAS /t/files", false},
      {"FILEAREAS /t/files AREA", true},
      {"FILEAREAS /t/files AREA files.bbs", true},
      {"MACRO BBS Kelp Bay BBS", true},
      {"MACRO BBS", false},
  };
  for (const auto& c : cases) {
    auto data = Line(c.line);
    // A refused line may give no definition at all or one without an item; both count as not read.
    EXPECT_EQ(data != nullptr && data->First_Item() != nullptr, c.read) << c.line;
    if (data) data->Done();
  }
  // Refusing a malformed line must not raise the global error flag, unlike the names that are too
  // long in the next test.
  EXPECT_FALSE(ErrorFlag);
}

// A directory or list file that %NAME% makes too long is refused whole.
TEST_F(NameItems, NamesTooLongOnceExpanded) {
  // 260 characters exceed the limit of 254 for a directory or list name, though the line as
  // written is short. The length can therefore only be judged after expansion.
  setenv("ZELNOR_TEST_LONG", std::string(260, 'd').c_str(), 1);
  for (const char* line : {"PATH /t/%ZELNOR_TEST_LONG%", "FILEAREAS /t/files AREA /t/%ZELNOR_TEST_LONG%"}) {
    // A fresh capture for each line, so the count of 1 below covers that line alone.
    LogCapture log;
    auto data = Line(line);
    EXPECT_FALSE(data != nullptr && data->First_Item() != nullptr) << line;
    if (data) data->Done();
    EXPECT_EQ(log.Count("Name too long : /T/DDD"), 1) << line << "\n" << log.Text();
    EXPECT_TRUE(ErrorFlag) << line;
    // Cleared so that the next line has to raise the flag itself, and later tests start without
    // it.
    ErrorFlag = false;
  }
  unsetenv("ZELNOR_TEST_LONG");
}

TEST_F(NameItems, Getters) {
  auto alias = Line("ALIAS NEWFILES /pub/new.zip");
  ASSERT_TRUE(alias);
  EXPECT_EQ(alias->First_Item()->Get_Text()->view(), "/PUB/NEW.ZIP ");
  alias->Done();
  alias = Line("ALIAS NEWFILES /pub/");
  ASSERT_TRUE(alias);
  // The word already ends with a separator, so none is added, and its own last one turns into the
  // blank.
  EXPECT_EQ(alias->First_Item()->Get_Text()->view(), "/PUB ");
  alias->Done();

  auto areas = Line("FILEAREAS /t/files Area");
  ASSERT_TRUE(areas);
  DataItem* f = areas->First_Item();
  EXPECT_EQ(f->Get_Text()->view(), "/T/FILES/");
  EXPECT_EQ(f->Get_Name()->view(), "AREA");
  // The list file is optional: the getter still returns a string, but an absent one.
  EXPECT_TRUE(f->Get_Second_Name()->absent());
  areas->Done();

  auto password = Line("PASSWORDADDRESS Secret 2:240/5");
  ASSERT_TRUE(password);
  EXPECT_EQ(password->First_Item()->Get_Text()->view(), "SECRET");
  password->Done();

  auto macro = Line("MACRO Bbs  Kelp  Bay");
  ASSERT_TRUE(macro);
  EXPECT_EQ(macro->First_Item()->Get_Name()->view(), "BBS");
  // The value keeps its case and its double blank, while the macro name above is upper-cased.
  EXPECT_EQ(macro->First_Item()->Get_Text()->view(), "Kelp  Bay");
  macro->Done();

  auto readdress = Line("READDRESSNAME 2:240/5 2:240/6 Joe");
  ASSERT_TRUE(readdress);
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(*readdress->First_Item()->Get_Second_Address(), (NetAddress{2, 240, 6, 0}));
  readdress->Done();
}

// A RENAME item reads two lines; the line after them is the next item.
TEST_F(NameItems, RenameTakesTwoLines) {
  test::ScratchHome home;
  test::BuiltTree tree;
  // Four lines make two items: Joe becomes Jim on the first pair, Ann becomes Bo on the second.
  test::Build_Tree(
      home, "DATA RENAME R\n2:240/5 Joe *\n2:240/6 Jim New\n2:240/7 Ann\n2:240/8 Bo\n#END# DATA\n", tree);
  ASSERT_TRUE(tree.ok) << tree.screen;
  auto* data = dynamic_cast<DataStatement*>(tree.Top().at(0));
  ASSERT_NE(data, nullptr);
  DataItem* first = data->First_Item();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Get_Name()->view(), "Joe *");
  EXPECT_EQ(*first->Get_Second_Address(), (NetAddress{2, 240, 6, 0}));
  EXPECT_EQ(first->Get_Second_Name()->view(), "Jim New");
  ASSERT_NE(first->next, nullptr);
  // Ann heads the second item, which shows that the first took exactly two lines. Bo must not
  // appear as a third item.
  EXPECT_EQ(first->next->Get_Name()->view(), "Ann");
  EXPECT_EQ(first->next->next, nullptr);
  tree.root->Done();
}

// The keys hold pointers to these locals. They cover both fields, a different net, a name alone
// and an address alone, so each missing field is tried separately.
TEST_F(NameItems, NameMatching) {
  HeapString joe = New_Str("Joe User");
  NetAddress a{2, 240, 7, 0};
  NetAddress b{2, 241, 7, 0};
  MessageKey with_both;
  with_both.key_address = &a;
  with_both.key_name = &joe;
  MessageKey other_net;
  other_net.key_address = &b;
  other_net.key_name = &joe;
  MessageKey name_only;
  name_only.key_name = &joe;
  MessageKey address_only;
  address_only.key_address = &a;

  EXPECT_TRUE(Matches("ADDRESSNAME 2:240/* joe*", with_both));
  EXPECT_TRUE(Matches("ADDRESSNAME 2:240/* joe*", name_only));
  EXPECT_FALSE(Matches("ADDRESSNAME 2:240/* joe*", other_net));
  EXPECT_TRUE(Matches("ADDRESSNAME 2:240/* Ann", address_only));  // no name: the address decides
  EXPECT_FALSE(Matches("ADDRESSNAME 2:240/* Ann", with_both));
  EXPECT_TRUE(Matches("NAME Joe ?ser", with_both));
  EXPECT_FALSE(Matches("NAME Joe*", address_only));  // no name: nothing
  // Matching is inherited from ADDRESSNAME, so the target 2:240/9 plays no part; only the first
  // address and the name are compared.
  EXPECT_TRUE(Matches("READDRESSNAME 2:240/7 2:240/9 *", with_both));
}

// Passwords: the first word of the text, case ignored; `~` skips the test;
// without a text PASSWORDADDRESS matches and PASSWORDNAME does not; an empty
// text has no first word.
TEST_F(NameItems, Passwords) {
  HeapString areafix = New_Str("AreaFix");
  NetAddress node{2, 240, 5, 0};
  NetAddress point{2, 240, 5, 1};
  // The PASSWORDNAME rows leave out the address, which that kind does not look at. The
  // PASSWORDADDRESS rows carry the AreaFix name as well, and it has no effect.
  struct {
    const char* line;
    const char* text;  // nullptr: the key has no text
    const NetAddress* address;
    uint8_t mode;
    bool match;
  } cases[] = {
      {"PASSWORDNAME SECRET Area*Fix", "secret +list", nullptr, 0, true},
      {"PASSWORDNAME SECRET Area*Fix", "SECRETX", nullptr, 0, false},
      {"PASSWORDNAME SECRET Area*Fix", "", nullptr, 0, false},
      {"PASSWORDNAME SECRET Area*Fix", "   ", nullptr, 0, false},
      {"PASSWORDNAME SECRET Area*Fix", nullptr, nullptr, 0, false},
      {"PASSWORDNAME SECRET Area*Fix", "wrong", nullptr, 1, true},
      {"PASSWORDNAME SECRET Other", "secret", nullptr, 1, false},
      {"PASSWORDADDRESS secret 2:240/5", "Secret %list", &node, 0, true},
      {"PASSWORDADDRESS secret 2:240/5", "wrong", &node, 0, false},
      {"PASSWORDADDRESS secret 2:240/5", nullptr, &node, 0, true},
      {"PASSWORDADDRESS secret 2:240/5", "", &node, 0, false},
      {"PASSWORDADDRESS secret 2:240/5", "wrong", &node, 1, true},
      // Points always count, also under `~`.
      {"PASSWORDADDRESS secret 2:240/5", "secret", &point, 1, false},
      {"PASSWORDADDRESS secret 2:240/5", "secret", nullptr, 0, true},
  };
  for (const auto& c : cases) {
    HeapString text = c.text != nullptr ? New_Str(c.text) : HeapString();
    MessageKey key;
    key.key_name = &areafix;
    key.key_address = c.address;
    // Set only when the row has a text, so that an empty text and a missing one remain different
    // cases.
    if (c.text != nullptr) key.key_text = &text;
    EXPECT_EQ(Matches(c.line, key, c.mode), c.match) << c.line << " / " << (c.text ? c.text : "(none)");
  }
}

TEST_F(NameItems, AliasAndMacroByName) {
  // One string serves as both text and name, because ALIAS compares the key's text and MACRO its
  // name.
  HeapString text = New_Str("newfiles");
  MessageKey key;
  key.key_text = &text;
  key.key_name = &text;
  EXPECT_TRUE(Matches("ALIAS NEWFILES /pub/new.zip", key));
  EXPECT_TRUE(Matches("MACRO NewFiles x", key));
  // One character longer than the stored names: equality is needed, a common beginning is not
  // enough.
  HeapString other = New_Str("newfiles2");
  key.key_text = &other;
  key.key_name = &other;
  EXPECT_FALSE(Matches("ALIAS NEWFILES /pub/new.zip", key));
  EXPECT_FALSE(Matches("MACRO NewFiles x", key));
}

// Files named by a message: a message made here names a file of the
// directory by its name part from anywhere; mail from elsewhere only by its
// bare name or the directory itself, never through "..", a drive, a leading
// `-`, a wildcard or a symbolic link.
TEST_F(NameItems, PathNamesFilesOfTheDirectory) {
  TempDirForTest dir;
  dir.MakeDir("in");
  dir.MakeDir("other");
  dir.Write("in/report.txt", "x");
  dir.Write("other/secret.txt", "x");
  // The link sits inside the directory but leads to a file outside it, so the name passes and only
  // the plain file test can refuse it.
  std::filesystem::create_symlink(dir.Path("other/secret.txt"), dir.Path("in/link.txt"));
  const std::string in = dir.Path("in");
  // The path through "/../in/" leads back to the right directory and is still refused, because
  // ".." is rejected before directories are compared. The two /elsewhere rows differ only in
  // made_here, which shows that the mark alone decides whether a foreign directory is ignored.
  struct {
    std::string subject;
    bool made_here;
    bool match;
  } cases[] = {
      {"REPORT.TXT", false, true},
      {in + "/report.txt", false, true},
      {in + "/../in/report.txt", false, false},
      {"/elsewhere/REPORT.TXT", false, false},
      {"/elsewhere/REPORT.TXT", true, true},
      {"C:\\IN\\REPORT.TXT", false, false},
      {"C:\\IN\\REPORT.TXT", true, true},
      {"-report.txt", false, false},
      {"report.*", false, false},
      {"link.txt", false, false},
      {"missing.txt", false, false},
      {"missing.txt", true, false},
      {"", false, false},
      {"", true, false},
      {in + "/", true, false},
  };
  auto data = Line("PATH " + in);
  ASSERT_TRUE(data);
  for (const auto& c : cases) {
    Message message;
    message.made_here = c.made_here;
    Message_Set_Subject(message, c.subject);
    MessageKey key;
    // The key is built from the message, so Match can reach made_here through Get_Message.
    Message_Key_Init_To(key, message);
    EXPECT_EQ(data->Find_Item(0, key) != nullptr, c.match) << c.subject << " made here " << c.made_here;
  }
  data->Done();

  // A key without a message carries its caller's own name.
  HeapString own = New_Str("/elsewhere/report.txt");
  MessageKey bare;
  bare.key_text = &own;
  // FILEAREAS inherits the PATH match. With no message in the key the name counts as made here, so
  // /elsewhere/ is dropped and report.txt is found in the directory.
  auto areas = Line("FILEAREAS " + in + " AREA");
  ASSERT_TRUE(areas);
  EXPECT_NE(areas->Find_Item(0, bare), nullptr);
  areas->Done();
}

// The mark is taken at reading and goes with derived messages; attribute
// changes do not move it.
TEST_F(NameItems, MadeHereGoesWithDerivedMessages) {
  Message source;
  source.made_here = true;
  // With the LOCAL attribute gone, a true result below can only come from the mark itself.
  source.attributes.remove(kAttrLOCAL);
  Message derived;
  Message_Derive(derived, source);
  EXPECT_TRUE(derived.made_here);
  // Initialising the message again clears the mark, so a reused message does not keep the old
  // origin.
  Message_Init(derived);
  EXPECT_FALSE(derived.made_here);
}

}  // namespace
}  // namespace zelnor

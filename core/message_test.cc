/*
 * Checks the message record's life cycle, its borrowed texts and its line list, mostly by building
 * a short list, calling one operation and comparing the lines left with a literal vector. The
 * insert and move tables name nodes by index, with -1 for nil, because the nodes exist only once a
 * row's list has been built. After a list change one shared walk checks the stored node pointers,
 * and a further append shows whether last_line still names the real tail. Tests of derived
 * messages declare the source first, so that it is destroyed after the message that borrows from
 * it. The state shared between tests is MainAddress, which the fixture sets before each test body
 * and puts back afterwards.
 */
#include "core/message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/globals.h"
#include "tests/support/log_capture.h"

namespace zelnor {
namespace {

// Kept apart from the text that follows, because a hex escape takes in every hex digit after it:
// written as one literal, the F of "FLAGS" would become part of the escape.
const std::string K = "\x01";  // kludge byte

// Follows the message's own nodes and never text_parent, so a derived message without lines gives
// an empty vector. The texts are copied and stay valid after the nodes are freed.
std::vector<std::string> Own_Lines(const Message& m) {
  std::vector<std::string> out;
  for (const TextLine* l = m.first_line; l != nullptr; l = l->next) out.emplace_back(l->text.view());
  return out;
}

// Goes through the public iteration and so crosses into text_parent, unlike Own_Lines. The message
// is not const because Next receives nothing but the message, which must therefore hold the
// position.
std::vector<std::string> Iterated(Message& m) {
  std::vector<std::string> out;
  for (const HeapString* t = Message_First_Textline(m); t != nullptr; t = Message_Next_Textline(m))
    out.emplace_back(t->view());
  return out;
}

// ASSERT_TRUE needs a function that returns void, and a failure leaves only this function, not the
// calling test. Filling does not set CHANGED; the delete table relies on that.
void Fill(Message& m, const std::vector<std::string>& lines) {
  for (const auto& l : lines) ASSERT_TRUE(Message_Append_Textline(m, l));
}

// Counts from 0 and does not check the range: the index must name an existing node. A value of -1
// would give the head, not nil, so callers test for it first.
TextLine* Node_At(Message& m, int index) {
  TextLine* l = m.first_line;
  while (index-- > 0) l = l->next;
  return l;
}

// A chain of new nodes; `last` receives its tail.
TextLine* Chain(const std::vector<std::string>& lines, TextLine*& last) {
  TextLine* first = nullptr;
  // Must be cleared before the loop, which takes a null tail to mean that the next node is the
  // head. Callers pass an uninitialised pointer.
  last = nullptr;
  for (const auto& l : lines) {
    // The nodes have no owner until Message_Insert_Lines takes them over; the message they go into
    // then frees them.
    TextLine* node = new TextLine;
    node->text = New_Str(l);
    (last ? last->next : first) = node;
    last = node;
  }
  return first;
}

// The marker keeps a missing text (nullptr) distinct from one that is present but empty.
std::string Text(const HeapString* s) { return s ? std::string(s->view()) : std::string("<nil>"); }

// Checks the list's invariants: last_line is the tail, and kludge_end and
// last_via_line are nil or nodes of the list.
void Expect_Sound(const Message& m) {
  const TextLine* tail = nullptr;
  // A nil pointer counts as found from the start; any other must turn up during the walk. For an
  // empty list the tail stays nullptr, so last_line has to be nullptr too.
  bool kludge_end_found = m.kludge_end == nullptr, via_found = m.last_via_line == nullptr;
  for (const TextLine* l = m.first_line; l != nullptr; l = l->next) {
    tail = l;
    if (l == m.kludge_end) kludge_end_found = true;
    if (l == m.last_via_line) via_found = true;
  }
  EXPECT_EQ(tail, m.last_line);
  EXPECT_TRUE(kludge_end_found);
  EXPECT_TRUE(via_found);
}

// Message_Init takes the zone of From and To from the global MainAddress, so the expected
// addresses depend on it. It is fixed here to zone 2 before a test body creates its messages.
class MessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = MainAddress;
    MainAddress = NetAddress{2, 240, 5, 0};
  }
  void TearDown() override { MainAddress = saved; }
  NetAddress saved;
};

TEST_F(MessageTest, InitSetsStartValues) {
  Message m;
  EXPECT_EQ(m.from_address, (NetAddress{2, 0, 0, 0}));
  EXPECT_EQ(m.to_address, (NetAddress{2, 0, 0, 0}));
  // Unlike From and To, the routing address gets no zone from MainAddress.
  EXPECT_EQ(m.route_to, (NetAddress{}));
  EXPECT_TRUE(m.attributes.has(kAttrNULL));
  AttributeSet only_null;
  only_null.add(kAttrNULL);
  EXPECT_EQ(m.attributes, only_null);
  EXPECT_TRUE(m.attributes_as_read.empty());
  EXPECT_EQ(m.first_line, nullptr);
  EXPECT_TRUE(m.from_name.absent());

  Fill(m, {"a\r", "b\r"});
  m.from_name = New_Str("X");
  m.killed = true;
  m.flags_text = " ABC";
  Message_Clear(m);
  EXPECT_EQ(m.first_line, nullptr);
  EXPECT_EQ(m.last_line, nullptr);
  EXPECT_TRUE(m.from_name.absent());
  EXPECT_FALSE(m.killed);
  EXPECT_TRUE(m.flags_text.empty());
}

TEST_F(MessageTest, DeriveCopiesAddressesAndBorrowsTexts) {
  Message src;
  src.from_address = {1, 2, 3, 4};
  src.to_address = {5, 6, 7, 8};
  src.route_to = {9, 9, 9, 0};
  src.cost = 77;
  src.reply_address = {3, 3, 3, 3};
  src.times_read = 5;
  // CHANGED is the one attribute that must not reach the derived message; PRIVATE beside it shows
  // that the others do.
  src.attributes.add(kAttrCHANGED);
  src.attributes.add(kAttrPRIVATE);
  src.attributes_as_read.add(kAttrCRASH);
  src.from_name = New_Str("Sender");
  src.to_name = New_Str("Receiver");
  src.subject = New_Str("Subj");
  src.date_text = New_Str("01 Jan 99  00:00:00");
  src.pid_kludge = New_Str(K + "PID: x\r");
  src.date_written = 1234;
  Fill(src, {"body\r"});

  Message d;
  ASSERT_TRUE(Message_Derive(d, src));
  EXPECT_EQ(d.from_address, src.from_address);
  EXPECT_EQ(d.to_address, src.to_address);
  EXPECT_EQ(d.route_to, src.route_to);
  EXPECT_EQ(d.cost, 77);
  EXPECT_EQ(d.reply_address, (NetAddress{}));
  EXPECT_EQ(d.times_read, 0);
  EXPECT_EQ(d.date_written, 0u);
  EXPECT_FALSE(d.attributes.has(kAttrCHANGED));
  EXPECT_TRUE(d.attributes.has(kAttrPRIVATE));
  EXPECT_EQ(d.attributes_as_read, src.attributes_as_read);
  EXPECT_EQ(d.text_parent, &src);
  EXPECT_EQ(d.old_message, &src);
  EXPECT_EQ(d.first_line, nullptr);

  EXPECT_EQ(Text(Message_Get_From_Name(d)), "Sender");
  EXPECT_EQ(Text(Message_Get_Date(d)), "01 Jan 99  00:00:00");
  EXPECT_EQ(Text(Message_Get_Pid(d)), K + "PID: x\r");
  // Neither message in the chain has a MSGID text, so the fallback ends in nullptr, not in an
  // empty text.
  EXPECT_EQ(Message_Get_Msgid(d), nullptr);
  // An own text hides the source's for this one field; the to-name is still borrowed.
  Message_Set_From_Name(d, "Own");
  EXPECT_EQ(Text(Message_Get_From_Name(d)), "Own");
  EXPECT_EQ(Text(Message_Get_To_Name(d)), "Receiver");
  Message_Set_Subject(d, HeapString());  // absent: no change
  EXPECT_EQ(Text(Message_Get_Subject(d)), "Subj");

  // The derived message's text is the source's.
  EXPECT_EQ(Iterated(d), (std::vector<std::string>{"body\r"}));
  EXPECT_EQ(Message_Text_Length(d), 5u);
}

TEST_F(MessageTest, CountedLinesFollowTheOldMessageChain) {
  Message src;
  // The kludge and the two blank lines are not counted, so "first" is number 1 and "second" number
  // 2.
  Fill(src, {K + "MSGID: 1\r", "\r", "  \r", "first\r", "second\r"});
  Message d;
  Message_Derive(d, src);
  EXPECT_EQ(Text(Message_Get_Textline(src, 1)), "first\r");
  EXPECT_EQ(Text(Message_Get_Textline(d, 1)), "first\r");
  EXPECT_EQ(Message_Count_Textlines(d), 2);
  // The message's own lines are counted before the source's: "own" is 1, the kludge is passed
  // over, "first" becomes 2 and "second" 3, which leaves number 4 without a line.
  Fill(d, {"own\r", K + "X\r"});
  EXPECT_EQ(Text(Message_Get_Textline(d, 1)), "own\r");
  EXPECT_EQ(Text(Message_Get_Textline(d, 3)), "second\r");
  EXPECT_EQ(Message_Get_Textline(d, 4), nullptr);
  EXPECT_EQ(Message_Count_Textlines(d), 3);
}

TEST_F(MessageTest, InsertLinesTable) {
  struct Case {
    const char* what;
    std::vector<std::string> list;
    int kludge_end;  // index of kludge_end, -1 for nil
    uint16_t n;
    std::vector<std::string> expected;
  };
  // Counting starts at the kludge end, or before the head without one. With list k, a, b, kludge
  // end k and n = 1, the position moves on to a, and x, y land between a and b. With n = 9 it
  // stops at the tail.
  const Case cases[] = {
      {"empty list", {}, -1, 0, {"x", "y"}},
      {"n 0 without kludge end goes first", {"a", "b"}, -1, 0, {"x", "y", "a", "b"}},
      {"n 0 after kludge end", {"k", "a", "b"}, 0, 0, {"k", "x", "y", "a", "b"}},
      {"n 1 after one body line", {"k", "a", "b"}, 0, 1, {"k", "a", "x", "y", "b"}},
      {"n past the end appends", {"k", "a"}, 0, 9, {"k", "a", "x", "y"}},
      {"n 1 without kludge end", {"a", "b"}, -1, 1, {"a", "x", "y", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Message m;
    Fill(m, c.list);
    if (c.kludge_end >= 0) m.kludge_end = Node_At(m, c.kludge_end);
    TextLine* last;
    TextLine* first = Chain({"x", "y"}, last);
    Message_Insert_Lines(m, first, last, c.n);
    EXPECT_EQ(Own_Lines(m), c.expected);
    Expect_Sound(m);
    // A following append lands at the end.
    Message_Append_Textline(m, "z");
    // An append goes on from last_line, so a tail left stale by the insertion would show here as a
    // lost or misplaced line.
    EXPECT_EQ(Own_Lines(m).back(), "z");
    Expect_Sound(m);
  }
  Message m;
  Message_Insert_Lines(m, nullptr, nullptr, 0);
  EXPECT_EQ(m.first_line, nullptr);
}

TEST_F(MessageTest, DeleteLinesTable) {
  struct Case {
    const char* what;
    std::vector<std::string> list;
    std::string pattern;
    uint16_t n;
    std::vector<std::string> expected;
  };
  // Three of the four lines do not start with byte 1, and the blank one is among them. Deletion by
  // number counts it, unlike Message_Get_Textline: n = 2 removes the blank line, and n = 4 finds
  // nothing.
  const std::vector<std::string> base = {K + "PID: a\r", "hello one\r", "\r", "hello two\r"};
  const Case cases[] = {
      {"pattern removes only the first match", base, "hello*", 0, {base[0], "\r", "hello two\r"}},
      {"pattern may remove a kludge", base, "?PID:*", 0, {"hello one\r", "\r", "hello two\r"}},
      {"no match removes nothing", base, "nothing*", 0, base},
      {"n 1 skips the kludge", base, "", 1, {base[0], "\r", "hello two\r"}},
      {"n 2 counts blank lines", base, "", 2, {base[0], "hello one\r", "hello two\r"}},
      {"n past the end removes nothing", base, "", 4, base},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    Message m;
    Fill(m, c.list);
    Message_Delete_Lines(m, c.pattern, c.n);
    EXPECT_EQ(Own_Lines(m), c.expected);
    // A row that leaves the list as it was must neither set CHANGED nor write to the log; a row
    // that removes a line must do both, with a single "@ " entry.
    bool removed = c.expected != c.list;
    EXPECT_EQ(m.attributes.has(kAttrCHANGED), removed);
    EXPECT_EQ(log.Count("@ "), removed ? 1 : 0) << log.Text();
    Expect_Sound(m);
  }
  LogCapture log;
  Message m;
  Fill(m, {"one\r\n", "two\r\n"});
  Message_Delete_Lines(m, "", 2);
  // Control characters of the line show as '#' in the log.
  EXPECT_EQ(log.Count("   Deleteline : two##"), 1) << log.Text();
}

TEST_F(MessageTest, DeleteLinesKeepsTheListFields) {
  Message m;
  Fill(m, {"k\r", "via\r", "last\r"});
  // Both pointers name the node about to be removed, yet they react differently: kludge_end steps
  // back to the node before it, while last_via_line becomes nil.
  m.kludge_end = Node_At(m, 1);
  m.last_via_line = Node_At(m, 1);
  Message_Delete_Lines(m, "via*", 0);
  EXPECT_EQ(m.kludge_end, m.first_line);
  EXPECT_EQ(m.last_via_line, nullptr);
  // Removing the tail has to move last_line back to "k"; the append that follows would otherwise
  // link to a freed node.
  Message_Delete_Lines(m, "last*", 0);
  EXPECT_EQ(m.last_line, m.first_line);
  Message_Append_Textline(m, "new\r");
  EXPECT_EQ(Own_Lines(m), (std::vector<std::string>{"k\r", "new\r"}));
  Expect_Sound(m);
  Message_Delete_Lines(m, "k*", 0);  // the kludge end itself, first in the list
  EXPECT_EQ(m.kludge_end, nullptr);
  Message_Delete_Lines(m, "*", 0);
  EXPECT_EQ(m.first_line, nullptr);
  EXPECT_EQ(m.last_line, nullptr);
}

TEST_F(MessageTest, FindLineTable) {
  Message src;
  // Set on the source only, so a match for these from the derived message also shows that the
  // kludge texts are looked up along the chain.
  src.pid_kludge = New_Str(K + "PID: Zelnor 2.0\r");
  src.msgid_kludge = New_Str(K + "MSGID: 2:240/5 1234\r");
  Fill(src, {K + "FLAGS DIR\r", " indented word\r", "SEEN-BY: 240/5\r", "Hello world\r"});
  Message d;
  Message_Derive(d, src);
  Fill(d, {"own line\r"});
  struct Case {
    std::string pattern;
    char skip;
    bool whole;
    std::string expected;
  };
  // Matching ignores case. Without whole_line the pattern is held against the first word, so
  // "HELLO" finds "Hello world", while the kludge texts are compared whole even then. In the last
  // row the skip byte S passes over the SEEN-BY line itself.
  const Case cases[] = {
      {"HELLO", '\x01', false, "Hello world\r"},
      {"own", '\x01', false, "own line\r"},
      {"indented", '\x01', false, "<nil>"},        // a line starting with a blank
      {"?FLAGS", '\x01', false, "<nil>"},          // kludges skipped
      {"?FLAGS", '\0', false, K + "FLAGS DIR\r"},  // all lines searched
      {"hello w*", '\x01', true, "Hello world\r"},
      {"*PID: Zelnor*", '\0', false, K + "PID: Zelnor 2.0\r"},  // kludge texts tried
      {"*MSGID:*", '\0', true, K + "MSGID: 2:240/5 1234\r"},
      {"*PID: Zelnor*", '\x01', false, "<nil>"},  // not with skip byte 1
      {"SEEN-BY:", 'S', false, "<nil>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(Text(Message_Find_Line(d, c.pattern, c.skip, c.whole)), c.expected);
  }
}

TEST_F(MessageTest, TextFollowsTheTextParentChain) {
  Message parent;
  Fill(parent, {"one\r", "two\r", "three\r"});
  Message child;
  Message_Derive(child, parent);
  EXPECT_EQ(Iterated(child), (std::vector<std::string>{"one\r", "two\r", "three\r"}));
  EXPECT_EQ(Message_Next_Textline(child), nullptr);  // stays at the end
  Fill(child, {"head\r"});
  EXPECT_EQ(Iterated(child), (std::vector<std::string>{"head\r", "one\r", "two\r", "three\r"}));
  // Line ends count: 5 for "head" with its CR, then 4, 4 and 6 for the parent's lines, 19
  // together.
  EXPECT_EQ(Message_Text_Length(child), 19u);
  // Length and iteration follow text_parent, but counting follows old_message. Cutting the first
  // leaves 5 bytes of text, while the count still reaches the parent's three lines and gives 4.
  child.text_parent = nullptr;  // the text dropped, the header fallback kept
  EXPECT_EQ(Message_Text_Length(child), 5u);
  EXPECT_EQ(Message_Count_Textlines(child), 4);
  Message empty;
  EXPECT_EQ(Message_First_Textline(empty), nullptr);
}

TEST_F(MessageTest, MoveContentTable) {
  struct Case {
    const char* what;
    std::vector<std::string> target;
    int target_kludge_end;
    std::vector<std::string> source;
    int source_kludge_end;
    std::vector<std::string> expected;
    int expected_kludge_end;  // index in the result
  };
  // The source's lines go in after the target's kludge end, or at the head without one. A kludge
  // end set in the source becomes the result's: k followed by s1, s2 with the end at s1 gives
  // index 1. Otherwise the target's own stays.
  const Case cases[] = {
      {"into an empty target", {}, -1, {"s1", "s2"}, -1, {"s1", "s2"}, -1},
      {"at the head", {"t1"}, -1, {"s1"}, -1, {"s1", "t1"}, -1},
      {"after the kludge end", {"k", "t1"}, 0, {"s1", "s2"}, -1, {"k", "s1", "s2", "t1"}, 0},
      {"kludge end is the target's last line", {"k"}, 0, {"s1", "s2"}, 0, {"k", "s1", "s2"}, 1},
      {"source kludge end wins", {"t1"}, -1, {"sk", "s1"}, 0, {"sk", "s1", "t1"}, 0},
      {"empty source", {"k", "t1"}, 0, {}, -1, {"k", "t1"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Message src, dst;
    Fill(src, c.source);
    Fill(dst, c.target);
    if (c.source_kludge_end >= 0) src.kludge_end = Node_At(src, c.source_kludge_end);
    if (c.target_kludge_end >= 0) dst.kludge_end = Node_At(dst, c.target_kludge_end);
    // Given a value so that the nil expected after the move is the work of the move and not just
    // the start value.
    if (src.first_line) src.last_via_line = src.last_line;
    Message_Move_Content(src, dst);
    EXPECT_EQ(Own_Lines(dst), c.expected);
    EXPECT_EQ(dst.kludge_end, c.expected_kludge_end < 0 ? nullptr : Node_At(dst, c.expected_kludge_end));
    Expect_Sound(dst);
    EXPECT_EQ(src.first_line, nullptr);
    EXPECT_EQ(src.last_line, nullptr);
    EXPECT_EQ(src.kludge_end, nullptr);
    // The source keeps no reference into lines that are no longer its own.
    EXPECT_EQ(src.last_via_line, nullptr);
    EXPECT_EQ(Message_Get_Last_Via(src), nullptr);
    Message_Append_Textline(dst, "end");
    EXPECT_EQ(Own_Lines(dst).back(), "end");
  }
}

TEST_F(MessageTest, MoveContentMovesHeaderTextsAndGivenAddressParts) {
  Message src, dst;
  // The first and third parts hold markers for "not given" and "any", so the target keeps its 1 in
  // both. The 240 and the 0 are taken over: zero is a given value, not a gap.
  src.from_address = {kNotGivenWord, 240, kAnyWord, 0};
  src.to_address = {3, 3, 3, 3};
  src.from_name = New_Str("New From");
  // A fresh message already carries the NULL attribute, which would otherwise be moved along with
  // HOLD.
  src.attributes.clear();
  src.attributes.add(kAttrHOLD);
  dst.from_address = {1, 1, 1, 1};
  dst.from_name = New_Str("Old From");
  dst.subject = New_Str("Kept");
  dst.attributes.add(kAttrCHANGED);
  Message_Move_Content(src, dst);
  EXPECT_EQ(dst.from_address, (NetAddress{1, 240, 1, 0}));
  EXPECT_EQ(dst.to_address, (NetAddress{3, 3, 3, 3}));
  EXPECT_EQ(Text(Message_Get_From_Name(dst)), "New From");
  EXPECT_EQ(Text(Message_Get_Subject(dst)), "Kept");
  EXPECT_TRUE(src.from_name.absent());
  // The target had CHANGED before the move; equality shows that its set is replaced, not merged.
  EXPECT_EQ(dst.attributes, src.attributes);
}

}  // namespace
}  // namespace zelnor

/*
 * Checks what Add_Text_Header inserts into a message's line list from a template file or a
 * built-in text. The fixture gives each test a message with one kludge and two body lines; a test
 * writes its template to a scratch directory, inserts it and compares the resulting list,
 * flattened by Lines. For built-in texts the expected lines come from running
 * Default_Template_Text through Expand_Template, so those tests follow any change of wording.
 */
#include "templates/text_header.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/builtin_templates.h"
#include "base/globals.h"
#include "core/message.h"
#include "platform/temp_dir_for_test.h"
#include "templates/template_expansion.h"

namespace zelnor {
namespace {

std::vector<std::string> Lines(const Message& m) {
  std::vector<std::string> lines;
  for (const TextLine* l = m.first_line; l != nullptr; l = l->next) lines.push_back(l->text.get().str());
  return lines;
}

class TextHeaderTest : public testing::Test {
 protected:
  void SetUp() override {
    m.to_name = New_Str("Joe");
    m.from_name = New_Str("Anna");
    Message_Append_Textline(m, "\x01MSGID: 2:240/5 1\r");
    // Must come after the kludge line and before the body: position 0 inserts right behind this
    // line.
    m.kludge_end = m.last_line;
    Message_Append_Textline(m, "body 1\r");
    Message_Append_Textline(m, "body 2\r");
  }
  std::vector<std::string> Add(const std::string& file, uint16_t kind, uint16_t position = 0) {
    HeapString name = New_Str(file);
    Add_Text_Header(m, &name, kind, position);
    return Lines(m);
  }

  TempDirForTest dir;
  Message m;
};

TEST_F(TextHeaderTest, TemplateFileLinesAreExpandedAfterTheKludges) {
  dir.Write("crlf.tpl", "Hi %TONAME%\r\nfrom %FROMNAME%\r\n");
  EXPECT_EQ(Add(dir.Path("crlf.tpl"), 2), (std::vector<std::string>{"\x01MSGID: 2:240/5 1\r", "Hi Joe\r",
                                                                    "from Anna\r", "body 1\r", "body 2\r"}));
}

TEST_F(TextHeaderTest, LineEndsAndPositions) {
  dir.Write("lf.tpl", "one\ntwo");
  // Position 1 passes one body line, counted from the end of the kludges. A bare LF stays on its
  // line, and a last line without an end gets none.
  EXPECT_EQ(Add(dir.Path("lf.tpl"), 0, 1),
            (std::vector<std::string>{"\x01MSGID: 2:240/5 1\r", "body 1\r", "one\n", "two", "body 2\r"}));
}

TEST_F(TextHeaderTest, EmptyFileInsertsNothingAndNoBuiltin) {
  dir.Write("empty.tpl", "");
  // Kind 3 has a built-in text, but a file that exists suppresses it even when empty, so just the
  // three lines of SetUp remain.
  EXPECT_EQ(Add(dir.Path("empty.tpl"), 3).size(), 3u);
}

TEST_F(TextHeaderTest, MissingFileOrDirectoryFallsBackToTheBuiltin) {
  ErrorFlag = false;
  dir.MakeDir("sub.tpl");
  for (std::string name : {dir.Path("missing.tpl"), dir.Path("sub.tpl"), std::string()}) {
    Message fresh;
    // Stays without lines and has the same default fields as fresh, so both expand alike.
    Message reference;
    HeapString file = New_Str(name);
    Add_Text_Header(fresh, &file, 3, 0);
    // The built-in forward template, line by line expanded for the message.
    std::vector<std::string> expected;
    std::string_view text = Default_Template_Text(3);
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = text.find('\n', at);
      std::string line(text.substr(at, end - at));  // ends with CR
      expected.push_back(Expand_Template(line, reference).str());
      // Relies on each built-in line ending in LF: with none found, end is npos and at wraps to 0,
      // repeating the loop forever.
      at = end + 1;
    }
    EXPECT_EQ(Lines(fresh), expected) << name;
    // Kind 0 and no file: nothing.
    Message none;
    Add_Text_Header(none, &file, 0, 0);
    EXPECT_EQ(none.first_line, nullptr);
  }
  ErrorFlag = false;
  Message fresh;
  Add_Text_Header(fresh, nullptr, 0, 0);
  EXPECT_EQ(fresh.first_line, nullptr);
}

TEST_F(TextHeaderTest, EveryBuiltinKind) {
  m.date_text = New_Str("17 Dec 25  10:00:00");
  m.subject = New_Str("Hello");
  for (uint16_t kind = 1; kind <= 7; ++kind) {
    Message fresh;
    Message_Derive(fresh, m);
    Add_Text_Header(fresh, nullptr, kind, 0);
    std::string joined;
    for (const std::string& line : Lines(fresh)) {
      EXPECT_NE(line, "\n") << kind;
      // Putting the LF back lets the joined text be compared with the template's own CR LF lines.
      joined += line + "\n";  // every line kept its CR; the LF was dropped
    }
    std::string expected;
    std::string_view text = Default_Template_Text(kind);
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = text.find('\n', at);
      expected += Expand_Template(text.substr(at, end - at), fresh).str() + "\n";
      at = end + 1;
    }
    EXPECT_EQ(joined, expected) << kind;
    EXPECT_EQ(joined.find("%"), std::string::npos) << kind << joined;
  }
}

TEST_F(TextHeaderTest, LongLinesAreCutBeforeTheirLineEnd) {
  m.to_name = New_Str(std::string(200, 'j'));
  dir.Write("long.tpl", "%TONAME% %TONAME%\r\nx\n");
  std::vector<std::string> lines = Add(dir.Path("long.tpl"), 0);
  ASSERT_EQ(lines.size(), 5u);
  // The expansion has 200 + 1 + 200 = 401 characters before its CR; 254 are kept, 53 of them from
  // the second name, and the CR makes 255.
  EXPECT_EQ(lines[1].size(), 255u);
  EXPECT_EQ(lines[1].back(), '\r');
  EXPECT_EQ(lines[1].substr(0, 201), std::string(200, 'j') + " ");
  EXPECT_EQ(lines[2], "x\n");
}

TEST_F(TextHeaderTest, HeaderToMessageMovesTheContent) {
  dir.Write("t.tpl", "To %TONAME%\r\n");
  Message target;
  HeapString name = New_Str(dir.Path("t.tpl"));
  Add_Text_Header_To_Message(m, target, &name, 0, 0);
  std::vector<std::string> lines = Lines(target);
  // Expanded before the move: the target had no name yet.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "To %TONAME%\r"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "body 2\r"), 1);
  // Three lines moved from m plus one header line.
  EXPECT_EQ(lines.size(), 4u);
  EXPECT_EQ(target.to_name.view(), "Joe");
  EXPECT_EQ(m.first_line, nullptr);
}

}  // namespace
}  // namespace zelnor

#include "msgbase/msg_base.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelnor {
namespace {

// A base of one message held in memory, with the defaults of MsgBase.
// `late_end`: Text_End holds only after a Read_Char past the end.
class MemoryBase : public MsgBase {
 public:
  MemoryBase(std::string text, bool late_end) : text(std::move(text)), late_end(late_end) {}

  // Read_Line and Write_Kludge_Line reach none of the empty overrides; they are here because the
  // methods are pure virtual and the class could not be constructed without them. Methods with a
  // default body are left alone, so calls to them run the code of MsgBase.
  void Set_Path(std::string_view) override {}
  uint16_t Open_Base() override { return 0; }
  uint16_t Close_Base() override { return 0; }
  uint16_t Create_Base(int32_t, int32_t) override { return 0; }
  bool Base_Exists() override { return true; }
  void Set_Dest(const NetAddress&) override {}
  void Set_Orig(const NetAddress&) override {}
  void Set_From(std::string_view) override {}
  void Set_To(std::string_view) override {}
  void Set_Subject(std::string_view) override {}
  void Set_Reply_To(int32_t) override {}
  void Set_First_Reply(int32_t) override {}
  void Set_Date(std::string_view) override {}
  void Set_Time(std::string_view) override {}
  void Set_Local(bool) override {}
  void Set_Received(bool) override {}
  void Set_Private(bool) override {}
  void Set_Crash(bool) override {}
  void Set_Kill_Sent(bool) override {}
  void Set_Sent(bool) override {}
  void Set_File_Attach(bool) override {}
  void Set_Receipt_Request(bool) override {}
  void Set_Audit_Request(bool) override {}
  void Set_Is_Receipt(bool) override {}
  void Set_File_Request(bool) override {}
  void Write_String(std::string_view s) override { written += s; }
  void Write_Char(char c) override { written += c; }
  uint16_t Write_Msg() override { return 0; }
  char Read_Char() override {
    // At the end pos stays put and the answer is 0, which Read_Line passes over like any NUL, so
    // the end adds no character to a line.
    if (pos >= static_cast<int32_t>(text.size())) {
      past = true;
      return 0;
    }
    return text[static_cast<std::size_t>(pos++)];
  }
  // For "abc" the early end holds once c is read and pos is 3; the late end needs a fourth
  // Read_Char.
  bool Text_End() override { return late_end ? past : pos >= static_cast<int32_t>(text.size()); }
  PString Get_From() override { return {}; }
  PString Get_To() override { return {}; }
  PString Get_Subject() override { return {}; }
  PString Get_Date() override { return {}; }
  PString Get_Time() override { return {}; }
  int32_t Get_Reply_To() override { return 0; }
  int32_t Get_First_Reply() override { return 0; }
  int32_t Get_Number() override { return 1; }
  void Get_Orig(NetAddress&) override {}
  void Get_Dest(NetAddress&) override {}
  bool Is_Local() override { return false; }
  bool Is_Crash() override { return false; }
  bool Is_Kill_Sent() override { return false; }
  bool Is_Sent() override { return false; }
  bool Is_File_Attach() override { return false; }
  bool Is_Receipt_Request() override { return false; }
  bool Is_Audit_Request() override { return false; }
  bool Is_Receipt() override { return false; }
  bool Is_File_Request() override { return false; }
  bool Is_Received() override { return false; }
  bool Is_Private() override { return false; }
  bool Is_Deleted() override { return false; }
  bool Is_Echoed() override { return false; }
  int32_t Get_Position() override { return 1; }
  void Set_Position(int32_t) override {}
  void Load_Header() override {}
  void Start_Text() override {
    pos = 0;
    past = false;
    line_flag = 0;
  }
  void Start_New_Msg() override {}
  void Seek_First(int32_t) override {}
  void Seek_Next() override {}
  bool Seek_Found() override { return true; }
  int32_t Get_High_Number() override { return 1; }
  void Set_Mail_Type(uint8_t) override {}
  uint16_t Delete_Msg() override { return 0; }
  int32_t Get_Text_Position() override { return pos; }
  // Read_Line comes here to go back to just after the last blank. Clearing past keeps the late end
  // from holding while there is text left to read again.
  void Set_Text_Position(int32_t p) override {
    pos = p;
    past = false;
  }

  std::string written;

 private:
  std::string text;
  bool late_end;
  int32_t pos = 0;
  bool past = false;
};

// Each line read, with "|" when a CR ended it; at most `calls` reads. With
// the late end, the read past the last CR gives one more empty line.
std::vector<std::string> Read_All(MemoryBase& base, uint16_t max, int calls = 10) {
  std::vector<std::string> out;
  base.Start_Text();
  // The limit on calls ends the loop even when a read makes no progress: with max 0, Read_Line
  // takes no character and Text_End would stay false.
  for (int i = 0; i < calls && !base.Text_End(); ++i) {
    std::string l = base.Read_Line(max).str();
    out.push_back(l + (base.Line_Wrapped() ? "" : "|"));
  }
  return out;
}

TEST(MsgBaseDefaults, ReadLine) {
  struct Case {
    const char* what;
    std::string text;
    bool late_end;
    uint16_t max;
    std::vector<std::string> want;
  };
  // In the first case ten characters give "abc def gh"; the last blank is the eighth, so the line
  // is cut to 8 and reading resumes at g. Without a blank the position stays at 10 and the next
  // line starts with k. With "abc" and max 3 the line is full before its CR is read, so the CR
  // alone makes the next, empty line. The text with a NUL inside needs its length of 8 given, or
  // the string would stop at the NUL.
  const Case cases[] = {
      {"wrap at the last blank", "abc def ghijkl\r", true, 10, {"abc def ", "ghijkl|", ""}},
      {"a run of blanks across a wrap stays whole", "abcd  efgh\r", true, 5, {"abcd ", " ", "efgh|", ""}},
      {"no blank: the last character is read again", "abcdefghijkl\r", true, 10, {"abcdefghij", "kl|", ""}},
      {"full before the CR counts as wrapped", "abc\r", true, 3, {"abc", "|", ""}},
      {"late end: last line whole, marked wrapped", "ab\rcd", true, 10, {"ab|", "cd"}},
      {"LF and NUL dropped, the CP866 letter Н stays",
       std::string("a\nb\0c\x8D"
                   "d\r",
                   8),
       true,
       10,
       {"abc\x8D"
        "d|",
        ""}},
      {"early end: the last character is kept", "ab\rcd", false, 10, {"ab|", "cd"}},
      {"early end: a full line ends the text", "abc", false, 3, {"abc"}},
      {"early end: a wrap just before the end", "ab cd", false, 3, {"ab ", "cd"}},
  };
  for (const Case& c : cases) {
    MemoryBase base(c.text, c.late_end);
    EXPECT_EQ(Read_All(base, c.max), c.want) << c.what;
  }
}

TEST(MsgBaseDefaults, WriteKludgeLine) {
  MemoryBase base("", true);
  base.Write_Kludge_Line("\x01MSGID: 1:2/3 4\r");
  base.Write_Kludge_Line("PID: x");
  // The first line brings its own byte 1 and gets no second one; the other gets it added, and no
  // CR is appended.
  EXPECT_EQ(base.written, "\x01MSGID: 1:2/3 4\r\x01PID: x");
  EXPECT_EQ(base.Get_Cost(), 0);
  EXPECT_EQ(base.Get_Reply_Sibling(), 0);
  // The default passes the call on to Get_Number, which answers 1 here.
  EXPECT_EQ(base.Get_Real_Number(), 1);
  EXPECT_TRUE(base.Lock_Base());
  EXPECT_TRUE(base.Unlock_Base());
}

}  // namespace
}  // namespace zelnor

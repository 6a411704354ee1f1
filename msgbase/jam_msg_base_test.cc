#include "msgbase/jam_msg_base.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/codec.h"
#include "base/date_time.h"
#include "base/globals.h"
#include "msgbase/msgbase_support.h"
#include "platform/file_io.h"
#include "platform/holder_for_test.h"
#include "platform/temp_dir_for_test.h"
#include "tests/support/log_capture.h"

namespace zelnor {
namespace {

std::string Fixture_Dir() {
  const char* dir = std::getenv("ZELNOR_FIXTURE_DIR");
  return std::string(dir != nullptr && *dir ? dir : "/work/shared/fixtures") + "/jam/";
}

struct Sub {
  uint16_t kind;
  std::string data;
};

struct Hdr {
  JamMsgHeader fixed;
  std::vector<Sub> subs;
};

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

Hdr Header_At(const std::string& jhr, std::size_t offset) {
  Hdr h;
  std::vector<uint8_t> b = Bytes(jhr);
  EXPECT_TRUE(Jam_Msg_Header_Decode(std::span<const uint8_t>(b).subspan(offset), h.fixed));
  std::size_t p = offset + kJamMsgHeaderSize, end = p + h.fixed.subfield_len;
  while (p + 8 <= end) {
    Sub s;
    s.kind = Get_Word(&b[p]);
    uint32_t len = Get_Long(&b[p + 4]);
    s.data = jhr.substr(p + 8, len);
    h.subs.push_back(s);
    p += 8 + len;
  }
  return h;
}

// The message numbers of the headers in .jhr, in file order; empty after a
// header without its signature.
std::vector<uint32_t> Header_Numbers(const std::string& jhr) {
  std::vector<uint32_t> numbers;
  for (std::size_t p = kJamBaseHeaderSize; p < jhr.size();) {
    Hdr h = Header_At(jhr, p);
    if (h.fixed.signature != kJamSignature) {
      ADD_FAILURE() << "no header at " << p;
      return {};
    }
    numbers.push_back(h.fixed.msg_num);
    p += kJamMsgHeaderSize + h.fixed.subfield_len;
  }
  return numbers;
}

std::vector<JamIndexRecord> Index(const std::string& jdx) {
  std::vector<JamIndexRecord> out;
  for (std::size_t i = 0; i + 8 <= jdx.size(); i += 8)
    out.push_back(Jam_Index_Decode(reinterpret_cast<const uint8_t*>(jdx.data() + i)));
  return out;
}

class JamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The configuration reader hands paths over upper-cased.
    path = dir.Path("NETMAIL");
    saved_tz = TimeZoneOffset;
  }
  void TearDown() override { TimeZoneOffset = saved_tz; }

  void Open(JamMsgBase& base) {
    base.Set_Path(path);
    if (!base.Base_Exists()) {
      ASSERT_EQ(base.Create_Base(0, 0), 0);
    }
    ASSERT_EQ(base.Open_Base(), 0);
  }

  // Writes one netmail; the text as given.
  int32_t Write(JamMsgBase& base, const std::string& to, const std::string& text,
                const std::vector<std::string>& kludges = {}) {
    base.Set_Mail_Type(2);
    base.Start_New_Msg();
    base.Set_From("Joe Sender");
    base.Set_To(to);
    base.Set_Subject("Hello");
    base.Set_Orig(NetAddress{2, 240, 100, 0});
    base.Set_Dest(NetAddress{2, 240, 5, 7});
    base.Set_Date("03-05-03");
    base.Set_Time("07:04");
    base.Set_Local(true);
    for (const auto& k : kludges) base.Write_Kludge_Line(k);
    base.Write_String(text);
    EXPECT_EQ(base.Write_Msg(), 0);
    return base.Get_Number();
  }

  // Every line of the loaded message's text, CR-ended lines marked.
  std::vector<std::string> Lines(JamMsgBase& base, uint16_t max = 254) {
    std::vector<std::string> out;
    base.Start_Text();
    while (!base.Text_End()) {
      std::string l = base.Read_Line(max).str();
      out.push_back(l + (base.Line_Wrapped() ? "" : "|"));
    }
    return out;
  }

  TempDirForTest dir;
  std::string path;
  int32_t saved_tz = 0;
};

TEST_F(JamTest, NewBaseHasLowerCaseFilesAndItsFirstMessageByteForByte) {
  JamMsgBase base;
  Open(base);
  for (const char* f : {"netmail.jhr", "netmail.jdt", "netmail.jdx", "netmail.jlr"})
    EXPECT_TRUE(dir.Exists(f)) << f;
  EXPECT_EQ(dir.Read("netmail.jhr").size(), 1024u);
  EXPECT_EQ(dir.Read("netmail.jhr").substr(0, 4), std::string("JAM\0", 4));
  EXPECT_EQ(base.Get_High_Number(), 0);

  const int32_t n =
      Write(base, "Sysop", "Hi\rthere",
            {"\x01MSGID: 2:240/100 12345678\r", "\x01PID: Zelnor 1\r", "\x01INTL 2:240/5 2:240/100\r",
             "\x01TOPT 7\r",
             "\x01"
             "FMPT 1\r",
             "\x01Via 2:240/100 @20030305.070400\r", "\x01PATH: 240/100\r", "\x01REPLY: 2:240/5 abcdef01\r"});
  EXPECT_EQ(n, 1);
  const std::string jhr = dir.Read("netmail.jhr");
  EXPECT_EQ(dir.Read("netmail.jdt"), "Hi\rthere\r\n");
  auto idx = Index(dir.Read("netmail.jdx"));
  ASSERT_EQ(idx.size(), 1u);
  EXPECT_EQ(idx[0].header_offset, 1024u);
  EXPECT_EQ(idx[0].to_crc, Jam_Name_Crc("sysop"));

  Hdr h = Header_At(jhr, 1024);
  EXPECT_EQ(h.fixed.signature, kJamSignature);
  EXPECT_EQ(h.fixed.revision, 1);
  EXPECT_EQ(h.fixed.msg_num, 1u);
  EXPECT_EQ(h.fixed.text_offset, 0u);
  EXPECT_EQ(h.fixed.text_len, 10u);
  EXPECT_EQ(h.fixed.attribute, JamAttribute::kLocal | JamAttribute::kTypeNet);
  EXPECT_EQ(h.fixed.msgid_crc, Jam_Name_Crc("2:240/100 12345678"));
  EXPECT_EQ(h.fixed.reply_crc, Jam_Name_Crc("2:240/5 abcdef01"));
  EXPECT_EQ(h.fixed.password_crc, 0xFFFFFFFFu);
  EXPECT_EQ(h.fixed.date_written, Msgbase_Wall_To_Seconds(0, 4, 7, 5, 3, 2003));
  std::vector<std::pair<uint16_t, std::string>> subs;
  for (auto& s : h.subs) subs.emplace_back(s.kind, s.data);
  std::vector<std::pair<uint16_t, std::string>> want = {
      {3, "Sysop"},      {2, "Joe Sender"},         {6, "Hello"},    {1, "2:240/5.7"},
      {0, "2:240/100"},  {4, "2:240/100 12345678"}, {7, "Zelnor 1"}, {2000, "Via 2:240/100 @20030305.070400"},
      {2002, "240/100"}, {5, "2:240/5 abcdef01"},
  };
  EXPECT_EQ(subs, want);
  EXPECT_EQ(jhr.size(), 1024 + 76 + h.fixed.subfield_len);

  // The base header counts the message.
  JamBaseHeader bh;
  auto b = Bytes(jhr);
  ASSERT_TRUE(Jam_Base_Header_Decode(b, bh));
  EXPECT_EQ(bh.active_msgs, 1u);
  EXPECT_EQ(bh.mod_counter, 1u);
  EXPECT_EQ(bh.base_msg_num, 1u);
  EXPECT_EQ(bh.password_crc, 0xFFFFFFFFu);

  // Read back: the kludges come first, in subfield order, then the text.
  base.Seek_First(1);
  ASSERT_TRUE(base.Seek_Found());
  base.Load_Header();
  EXPECT_EQ(base.Load_Error(), 0);
  EXPECT_EQ(base.Get_From(), "Joe Sender");
  EXPECT_EQ(base.Get_To(), "Sysop");
  EXPECT_EQ(base.Get_Subject(), "Hello");
  EXPECT_EQ(base.Get_Date(), "03-05-03");
  EXPECT_EQ(base.Get_Time(), "07:04");
  NetAddress o, d;
  base.Get_Orig(o);
  base.Get_Dest(d);
  EXPECT_EQ(o, (NetAddress{2, 240, 100, 0}));
  EXPECT_EQ(d, (NetAddress{2, 240, 5, 7}));
  EXPECT_TRUE(base.Is_Local());
  EXPECT_FALSE(base.Is_Deleted());
  // Via and PATH lines come after the text, where a message carries them.
  std::vector<std::string> want_lines = {"\x01MSGID: 2:240/100 12345678|",
                                         "\x01PID: Zelnor 1|",
                                         "\x01REPLY: 2:240/5 abcdef01|",
                                         "Hi|",
                                         "there|",
                                         "\x01Via 2:240/100 @20030305.070400|",
                                         "\x01PATH: 240/100|"};
  EXPECT_EQ(Lines(base), want_lines);
}

TEST_F(JamTest, TextEndingsAndCuts) {
  JamMsgBase base;
  Open(base);
  Write(base, "A", "");
  Write(base, "B", "ends\r\n");
  Write(base, "C", "x", {"\x01MSGID: " + std::string(150, 'm'), "\x01PID: " + std::string(60, 'p')});
  EXPECT_EQ(dir.Read("netmail.jdt"), "\r\nends\r\nx\r\n");
  Hdr h = Header_At(dir.Read("netmail.jhr"), Index(dir.Read("netmail.jdx"))[2].header_offset);
  // Values longer than their subfields hold are kept whole as kludge lines.
  std::vector<std::string> fts;
  for (auto& s : h.subs) {
    EXPECT_NE(s.kind, 4);
    EXPECT_NE(s.kind, 7);
    if (s.kind == 2000) fts.push_back(s.data);
  }
  EXPECT_EQ(fts,
            (std::vector<std::string>{"MSGID: " + std::string(150, 'm'), "PID: " + std::string(60, 'p')}));
}

// A kludge goes to a subfield only under its whole name; its value and every
// byte of it (CP866 letters А, К and Н among them) come back as
// written.
TEST_F(JamTest, KludgesMapByTheirWholeNameAndKeepEveryByte) {
  const std::string cyr = "\x8D\xA5\xA2\xAE\xE1\xE2\xAD\xAE\xA9 \x8A\xA0\xAD\xA0\xAB";  // Novostnoj Kanal
  struct Case {
    std::string kludge;  // as written, without byte 1
    uint16_t kind;       // the subfield it lands in
    std::string data;    // the subfield's data
  } cases[] = {
      {"REPLYADDR joe@example.org", 2000, "REPLYADDR joe@example.org"},
      {"REPLYTO 2:5020/1 UUCP", 2000, "REPLYTO 2:5020/1 UUCP"},
      {"REPLY: 2:5020/1 1234abcd", 5, "2:5020/1 1234abcd"},
      {"PIDX: y", 2000, "PIDX: y"},
      {"PID: " + std::string(41, 'p'), 2000, "PID: " + std::string(41, 'p')},
      {"PID: " + std::string(40, 'p'), 7, std::string(40, 'p')},
      {"MSGID: 2:5020/1 " + cyr, 4, "2:5020/1 " + cyr},
      {"CHRS: CP866 2", 2000, "CHRS: CP866 2"},
      {"X-NAME: " + cyr + "\x80", 2000, "X-NAME: " + cyr + "\x80"},
      {"PATHS x", 2000, "PATHS x"},
      {"PATH: 5020/1", 2002, "5020/1"},
  };
  JamMsgBase base;
  Open(base);
  std::vector<std::string> kludges;
  for (const Case& c : cases) kludges.push_back("\x01" + c.kludge + "\r");
  const std::string text = "\x8F\xE0\xA8\xA2\xA5\xE2 \x80\r" + cyr + "\r";
  Write(base, "Sysop", text, kludges);
  Hdr h = Header_At(dir.Read("netmail.jhr"), Index(dir.Read("netmail.jdx"))[0].header_offset);
  std::vector<std::pair<uint16_t, std::string>> got, want;
  for (const Sub& s : h.subs)
    if (s.kind != 0 && s.kind != 1 && s.kind != 2 && s.kind != 3 && s.kind != 6)
      got.emplace_back(s.kind, s.data);
  for (const Case& c : cases) want.emplace_back(c.kind, c.data);
  EXPECT_EQ(got, want);

  base.Seek_First(1);
  base.Load_Header();
  std::vector<std::string> lines = Lines(base);
  std::vector<std::string> expect;
  for (const Case& c : cases) {
    std::string line = "\x01" + c.kludge + "|";
    if (c.kind == 2002) {
      continue;  // PATH comes after the text
    }
    expect.push_back(line);
  }
  expect.push_back("\x8F\xE0\xA8\xA2\xA5\xE2 \x80|");
  expect.push_back(cyr + "|");
  expect.push_back("\x01PATH: 5020/1|");
  EXPECT_EQ(lines, expect);
}

// Every file a message attaches becomes a word of the subject, in order;
// a file that does not fit is left out and logged.
TEST_F(JamTest, EveryEnclosedFileInTheSubject) {
  JamMsgBase base;
  Open(base);
  Write(base, "Sysop", "x\r");
  std::string jhr = dir.Read("netmail.jhr");
  const std::size_t at = Index(dir.Read("netmail.jdx"))[0].header_offset;
  Hdr h = Header_At(jhr, at);
  auto build = [&](const std::vector<std::string>& files, const std::string& subject) {
    std::string area;
    for (const Sub& s : h.subs) {
      if (s.kind == 6) continue;
      uint8_t head[8];
      Put_Word(head, s.kind);
      Put_Word(head + 2, 0);
      Put_Long(head + 4, static_cast<uint32_t>(s.data.size()));
      area += std::string(reinterpret_cast<char*>(head), 8) + s.data;
    }
    if (!subject.empty()) {
      uint8_t head[8];
      Put_Word(head, 6);
      Put_Word(head + 2, 0);
      Put_Long(head + 4, static_cast<uint32_t>(subject.size()));
      area += std::string(reinterpret_cast<char*>(head), 8) + subject;
    }
    for (const std::string& f : files) {
      uint8_t head[8];
      Put_Word(head, 9);
      Put_Word(head + 2, 0);
      Put_Long(head + 4, static_cast<uint32_t>(f.size()));
      area += std::string(reinterpret_cast<char*>(head), 8) + f;
    }
    JamMsgHeader fixed = h.fixed;
    fixed.subfield_len = static_cast<uint32_t>(area.size());
    fixed.attribute |= 0x2000;  // file attach
    uint8_t bytes[kJamMsgHeaderSize];
    Jam_Msg_Header_Encode(fixed, bytes);
    std::string out = jhr.substr(0, at) + std::string(reinterpret_cast<char*>(bytes), sizeof bytes) + area;
    std::ofstream(dir.Path("netmail.jhr"), std::ios::binary | std::ios::trunc) << out;
  };
  const std::string long_name(60, 'f');
  struct Case {
    std::vector<std::string> files;
    std::string stored_subject;  // the SUBJECT subfield, none when empty
    std::string subject;
  } cases[] = {
      {{"/tmp/a.zip"}, "", "/tmp/a.zip"},
      {{"/tmp/a.zip", "/tmp/b.zip", "c.txt"}, "", "/tmp/a.zip /tmp/b.zip c.txt"},
      {{long_name, long_name, "z"}, "", long_name},
      // A tosser's file attach: the subject holds the names already.
      {{"README.TXT"}, "README.TXT", "README.TXT"},
      {{"a.zip", "b.zip"}, "a.zip b.zip", "a.zip b.zip"},
      // Any other subject gives way to the names.
      {{"a.zip"}, "Files for you", "a.zip"},
      {{"a.zip", "b.zip"}, "b.zip a.zip", "a.zip b.zip"},
  };
  for (const Case& c : cases) {
    build(c.files, c.stored_subject);
    JamMsgBase reader;
    Open(reader);
    reader.Seek_First(1);
    reader.Load_Header();
    EXPECT_EQ(reader.Get_Subject().str(), c.subject);
    reader.Close_Base();
  }
}

TEST_F(JamTest, LongTextSpillsAndTheSpillFileGoes) {
  JamMsgBase base;
  Open(base);
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i) + "\r";
  Write(base, "Sysop", text);
  EXPECT_EQ(dir.Read("netmail.jdt"), text);
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.Path(""))) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 4);  // the four base files, nothing else
  base.Seek_First(1);
  base.Load_Header();
  auto lines = Lines(base);
  ASSERT_EQ(lines.size(), 3000u);
  EXPECT_EQ(lines[2999], "line 2999|");
}

// Kludges beyond what the header holds are dropped a whole line at a time,
// so the text's first line stays a line of its own; every kludge stored is
// read back whole; the lines read after the text start a line of their own
// also after a text without a final CR.
TEST_F(JamTest, KludgeLinesStayWholeLines) {
  JamMsgBase base;
  Open(base);
  std::vector<std::string> many;
  for (int i = 0; i < 60; ++i) many.push_back("\x01X-" + std::to_string(i) + ": " + std::string(80, 'k'));
  Write(base, "Sysop", "First line\r", many);
  base.Seek_First(1);
  base.Load_Header();
  std::vector<std::string> lines = Lines(base);
  ASSERT_GE(lines.size(), 2u);
  std::size_t kludges = 0;
  for (const auto& l : lines) {
    if (l[0] == 1) {
      ++kludges;
      ASSERT_GT(l.size(), 81u);
      EXPECT_EQ(l.substr(l.size() - 81), std::string(80, 'k') + "|") << l;
    }
  }
  EXPECT_GT(kludges, 40u);
  EXPECT_LT(kludges, 60u);
  EXPECT_EQ(lines.back(), "First line|");

  // Made as another tosser would: the text without its last CR, and a Via
  // line in a subfield.
  std::string jhr = dir.Read("netmail.jhr");
  JamMsgHeader h;
  std::vector<uint8_t> b(jhr.begin() + 1024, jhr.begin() + 1100);
  ASSERT_TRUE(Jam_Msg_Header_Decode(b, h));
  base.Close_Base();
  std::string jdt = dir.Read("netmail.jdt");
  dir.Write("netmail.jdt", jdt + "last words");
  std::string sub = std::string("\xd0\x07\0\0", 4) + std::string("\x0e\0\0\0", 4) + "Via 1:2/3 @x y";
  const uint32_t off = static_cast<uint32_t>(jhr.size());
  h.text_offset = static_cast<uint32_t>(jdt.size());
  h.text_len = 10;
  h.subfield_len = static_cast<uint32_t>(sub.size());
  h.msg_num = 2;
  uint8_t fixed[kJamMsgHeaderSize];
  Jam_Msg_Header_Encode(h, fixed);
  dir.Write("netmail.jhr", jhr + std::string(reinterpret_cast<char*>(fixed), sizeof fixed) + sub);
  uint8_t rec[8];
  Jam_Index_Encode(JamIndexRecord{0, off}, rec);
  dir.Write("netmail.jdx", dir.Read("netmail.jdx") + std::string(reinterpret_cast<char*>(rec), 8));
  ASSERT_EQ(base.Open_Base(), 0);
  base.Set_Position(2);
  base.Load_Header();
  EXPECT_EQ(base.Load_Error(), 0);
  EXPECT_EQ(Lines(base), (std::vector<std::string>{"last words|", "\x01Via 1:2/3 @x y|"}));
}

// A write that fails part of the way cuts every file back: no text without
// a header, no index record pointing past the end of .jhr.
TEST_F(JamTest, FailedWriteLeavesTheFilesAsTheyWere) {
  JamMsgBase base;
  Open(base);
  Write(base, "A", "first\r");
  for (uint32_t nth : {1u, 2u, 3u, 4u}) {  // text, header, index record, base header
    const std::string jhr = dir.Read("netmail.jhr"), jdt = dir.Read("netmail.jdt"),
                      jdx = dir.Read("netmail.jdx");
    base.Set_Mail_Type(2);
    base.Start_New_Msg();
    base.Set_To("B");
    base.Write_String("second\r");
    Fault_Arm(FaultPoint::kWrite, nth, ENOSPC);
    EXPECT_NE(base.Write_Msg(), 0) << nth;
    Fault_Disarm_All();
    EXPECT_EQ(dir.Read("netmail.jhr"), jhr) << nth;
    EXPECT_EQ(dir.Read("netmail.jdt"), jdt) << nth;
    EXPECT_EQ(dir.Read("netmail.jdx"), jdx) << nth;
  }
  EXPECT_EQ(Write(base, "C", "third\r"), 2);
}

TEST_F(JamTest, AHeaderAKilledWriteLeftWithoutItsIndexRecordIsWrittenOver) {
  // A run killed after a message's header was appended to .jhr and before
  // its index record: the next message takes the same number, and must
  // take the place of that header too, or .jhr holds two headers of one
  // number. The last record may be a deleted one, and the header torn.
  for (const bool last_deleted : {false, true}) {
    for (const bool torn : {false, true}) {
      SCOPED_TRACE(testing::Message() << "last deleted " << last_deleted << ", torn " << torn);
      const std::string name = std::string("base") + (last_deleted ? "d" : "k") + (torn ? "t" : "w");
      path = dir.Path(name);
      {
        JamMsgBase base;
        Open(base);
        Write(base, "A", "first\r");
        Write(base, "B", "second\r");
        if (last_deleted) {
          base.Set_Position(2);
          base.Delete_Msg();
        }
        const std::string jhr = dir.Read(name + ".jhr"), jdx = dir.Read(name + ".jdx");
        Write(base, "C", "cut off\r");
        std::string cut = dir.Read(name + ".jhr");
        cut = jhr.substr(0, 1024) + cut.substr(1024, torn ? jhr.size() - 1024 + 40 : std::string::npos);
        base.Close_Base();
        dir.Write(name + ".jhr", cut);
        dir.Write(name + ".jdx", jdx);
      }
      JamMsgBase base;
      Open(base);
      EXPECT_EQ(Write(base, "D", "again\r"), 3);
      const std::string jhr = dir.Read(name + ".jhr");
      EXPECT_EQ(Header_Numbers(jhr), (std::vector<uint32_t>{1, 2, 3}));
      base.Seek_First(3);
      ASSERT_TRUE(base.Seek_Found());
      base.Load_Header();
      EXPECT_EQ(base.Get_To(), "D");
    }
  }
}

// A base kept open from message to message (as an area keeps it through a
// toss) sees what another program did to it in between: the base header
// and the sizes are taken under the lock, and the look back for a header
// without its index record is left out only while the files end where this
// program's last message left them.
TEST_F(JamTest, AKeptBaseSeesWhatAnotherProgramDidBetweenItsMessages) {
  struct Case {
    struct Want {
      std::vector<uint32_t> headers;  // numbers of the headers in .jhr
      int32_t number;                 // of the next message stored
      uint32_t active, counter;       // in the base header after it
    };
    const char* what;
    Want want;
    std::function<void(const std::string& name)> other;
  };
  const Case cases[] = {
      {"stores a message",
       {{1, 2, 3, 4}, 4, 4, 4},
       [&](const std::string&) {
         JamMsgBase other;
         Open(other);
         EXPECT_EQ(Write(other, "X", "other\r"), 3);
       }},
      {"deletes the last message",
       {{1, 2, 3}, 3, 2, 4},
       [&](const std::string&) {
         JamMsgBase other;
         Open(other);
         other.Set_Position(2);
         other.Delete_Msg();
       }},
      {"was killed after appending a header",
       {{1, 2, 3}, 3, 3, 3},
       [&](const std::string& name) {
         const std::string jhr = dir.Read(name + ".jhr");
         const std::size_t last = 1024 + 76 + Header_At(jhr, 1024).fixed.subfield_len;
         Hdr h = Header_At(jhr, last);
         h.fixed.msg_num = 3;
         std::string bytes(76, '\0');
         Jam_Msg_Header_Encode(h.fixed, reinterpret_cast<uint8_t*>(bytes.data()));
         std::ofstream(dir.Path(name + ".jhr"), std::ios::app | std::ios::binary)
             << bytes << jhr.substr(last + 76, h.fixed.subfield_len);
       }},
      {"was killed writing an index record",
       {{1, 2, 3}, 3, 3, 3},
       [&](const std::string& name) {
         std::ofstream(dir.Path(name + ".jdx"), std::ios::app | std::ios::binary) << "abc";
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "kept" + std::to_string(++n);
    path = dir.Path(name);
    JamMsgBase base;
    Open(base);
    Write(base, "A", "first\r");
    ASSERT_EQ(base.Resume_Base(), 0);
    Write(base, "B", "second\r");
    c.other(name);
    ASSERT_EQ(base.Resume_Base(), 0);
    EXPECT_EQ(Write(base, "C", "third\r"), c.want.number);
    const std::string jhr = dir.Read(name + ".jhr");
    EXPECT_EQ(Header_Numbers(jhr), c.want.headers);
    EXPECT_EQ(dir.Read(name + ".jdx").size(), 8 * c.want.headers.size());
    JamBaseHeader bh;
    ASSERT_TRUE(Jam_Base_Header_Decode(Bytes(jhr), bh));
    EXPECT_EQ(bh.active_msgs, c.want.active);
    EXPECT_EQ(bh.mod_counter, c.want.counter);
    ASSERT_EQ(base.Resume_Base(), 0);
    base.Seek_First(c.want.number);
    ASSERT_TRUE(base.Seek_Found());
    base.Load_Header();
    EXPECT_EQ(base.Get_To(), "C");
  }
}

TEST_F(JamTest, ReadLineWrapsAtTheLastBlank) {
  JamMsgBase base;
  Open(base);
  Write(base, "Sysop", "abcd efgh ijkl\r");
  base.Seek_First(1);
  base.Load_Header();
  std::vector<std::string> want = {"abcd efgh ", "ijkl|"};
  EXPECT_EQ(Lines(base, 10), want);
}

TEST_F(JamTest, EmptyToNameIsNoDeletionAndDeleteMarksOnlyTheOldMessage) {
  JamMsgBase base;
  Open(base);
  Write(base, "", "first\r");
  Write(base, "Two", "second\r");
  Write(base, "Three", "third\r");
  base.Seek_First(1);
  EXPECT_EQ(base.Get_Number(), 1);  // an empty To name is a message
  base.Load_Header();
  EXPECT_EQ(base.Get_To(), "");

  // Stand on message 2 and write a new one: the header in memory is the new
  // message's, but deleting message 2 must touch only message 2.
  base.Set_Position(2);
  base.Load_Header();
  Write(base, "Four", "fourth\r");
  EXPECT_EQ(base.Get_Number(), 4);
  base.Set_Position(2);
  const std::string before = dir.Read("netmail.jhr");
  base.Delete_Msg();
  base.Delete_Msg();  // twice does nothing more
  const std::string after = dir.Read("netmail.jhr");
  auto idx = Index(dir.Read("netmail.jdx"));
  EXPECT_TRUE(idx[1].Deleted());
  Hdr h2 = Header_At(after, Header_At(before, 1024).fixed.subfield_len + 76 + 1024);
  EXPECT_EQ(h2.fixed.msg_num, 2u);
  EXPECT_TRUE(h2.fixed.attribute & JamAttribute::kDeleted);
  // Only the attribute word and the base header changed.
  for (std::size_t i = 1024; i < before.size(); ++i) {
    std::size_t attr = 1024 + 76 + Header_At(before, 1024).fixed.subfield_len + 52;
    if (i >= attr && i < attr + 4) continue;
    ASSERT_EQ(before[i], after[i]) << i;
  }
  JamBaseHeader bh;
  auto b = Bytes(after);
  ASSERT_TRUE(Jam_Base_Header_Decode(b, bh));
  EXPECT_EQ(bh.active_msgs, 3u);
  EXPECT_EQ(bh.mod_counter, 5u);

  // The walk passes over the deleted message by its index record.
  std::vector<int32_t> seen;
  for (base.Seek_First(1); base.Seek_Found(); base.Seek_Next()) seen.push_back(base.Get_Number());
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 3, 4}));

  // Walking .jhr header by header meets only signatures.
  std::size_t p = 1024;
  int count = 0;
  while (p < after.size()) {
    Hdr h = Header_At(after, p);
    ASSERT_EQ(h.fixed.signature, kJamSignature) << p;
    p += 76 + h.fixed.subfield_len;
    ++count;
  }
  EXPECT_EQ(count, 4);
}

TEST_F(JamTest, SeekFirstStartsAtTheBaseMessageNumber) {
  JamMsgBase base;
  Open(base);
  Write(base, "A", "a\r");
  base.Close_Base();
  std::string jhr = dir.Read("netmail.jhr");
  Put_Long(reinterpret_cast<uint8_t*>(jhr.data()) + 20, 500);
  dir.Write("netmail.jhr", jhr);
  ASSERT_EQ(base.Open_Base(), 0);
  base.Seek_First(1);
  EXPECT_EQ(base.Get_Number(), 500);
  EXPECT_TRUE(base.Seek_Found());
  EXPECT_EQ(base.Get_High_Number(), 500);
  EXPECT_EQ(Write(base, "B", "b\r"), 501);
}

TEST_F(JamTest, DatesAreWallClockWhateverTheTimeZone) {
  JamMsgBase base;
  Open(base);
  TimeZoneOffset = -3600;
  Write(base, "A", "a\r");
  base.Seek_First(1);
  base.Load_Header();
  EXPECT_EQ(base.Get_Date(), "03-05-03");
  EXPECT_EQ(base.Get_Time(), "07:04");
}

TEST_F(JamTest, ALockHeldElsewhereRefusesTheWriteAndWritesNothing) {
  JamMsgBase base;
  Open(base);
  Write(base, "A", "a\r");
  const std::string jhr = dir.Read("netmail.jhr");
  // Another program, with a plain fcntl lock on byte 0 of .jhr.
  HolderProcessForTest other(Byte_Lock_For_Test(dir.Path("netmail.jhr"), 0));
  ASSERT_TRUE(other.held());
  BaseLockTries = 3;
  BaseLockPauseMs = 0;
  base.Set_Mail_Type(2);
  base.Start_New_Msg();
  base.Set_To("B");
  base.Write_String("b\r");
  EXPECT_EQ(base.Write_Msg(), 5);
  EXPECT_EQ(dir.Read("netmail.jhr"), jhr);
  EXPECT_EQ(dir.Read("netmail.jdt"), "a\r");
  // Unlocking after the failed lock wrote nothing either, and the base
  // works again once the other program lets go.
  other.Release();
  EXPECT_EQ(Write(base, "C", "c\r"), 2);
}

// A table of damaged bases: each opens with 5000 or passes the damaged
// message over with 5000, and none hangs or reads outside its buffers.
TEST_F(JamTest, DamagedBases) {
  auto fresh = [&](int messages) {
    std::filesystem::remove_all(dir.Path(""));
    std::filesystem::create_directories(dir.Path(""));
    JamMsgBase base;
    Open(base);
    for (int i = 0; i < messages; ++i)
      Write(base, "To " + std::to_string(i), "text " + std::to_string(i) + "\r");
    base.Close_Base();
  };
  struct OpenCase {
    const char* what;
    std::function<void()> damage;
  };
  const std::vector<OpenCase> open_cases = {
      {"short jhr", [&] { dir.Write("netmail.jhr", std::string(1000, 0)); }},
      {"no signature",
       [&] {
         std::string s = dir.Read("netmail.jhr");
         s[0] = 'X';
         dir.Write("netmail.jhr", s);
       }},
      {"numbers beyond 2^31-1",
       [&] {
         std::string s = dir.Read("netmail.jhr");
         Put_Long(reinterpret_cast<uint8_t*>(s.data()) + 20, 0x7FFFFFFF);
         dir.Write("netmail.jhr", s);
       }},
  };
  for (const auto& c : open_cases) {
    fresh(2);
    c.damage();
    const std::string jhr = dir.Read("netmail.jhr");
    JamMsgBase base;
    base.Set_Path(path);
    EXPECT_EQ(base.Open_Base(), kMsgbaseDamaged) << c.what;
    EXPECT_EQ(dir.Read("netmail.jhr"), jhr) << c.what;
  }

  struct ReadCase {
    const char* what;
    std::function<void(std::string& jhr, std::string& jdx, std::string& jdt)> damage;
  };
  const std::vector<ReadCase> read_cases = {
      {"header outside jhr",
       [](std::string&, std::string& jdx, std::string&) {
         Put_Long(reinterpret_cast<uint8_t*>(jdx.data()) + 8 + 4, 0x7FFFFFF0);
       }},
      {"header offset wraps",
       [](std::string&, std::string& jdx, std::string&) {
         Put_Long(reinterpret_cast<uint8_t*>(jdx.data()) + 8 + 4, 0xFFFFFFF0);
       }},
      {"header in the base header",
       [](std::string&, std::string& jdx, std::string&) {
         Put_Long(reinterpret_cast<uint8_t*>(jdx.data()) + 8 + 4, 4);
       }},
      {"no signature",
       [](std::string& jhr, std::string& jdx, std::string&) {
         jhr[Get_Long(reinterpret_cast<uint8_t*>(jdx.data()) + 12)] = 'x';
       }},
      {"subfield past its length",
       [](std::string& jhr, std::string& jdx, std::string&) {
         uint32_t at = Get_Long(reinterpret_cast<uint8_t*>(jdx.data()) + 12);
         Put_Long(reinterpret_cast<uint8_t*>(jhr.data()) + at + 76 + 4, 0xFFFFFFF0);
       }},
      {"subfield area past jhr",
       [](std::string& jhr, std::string& jdx, std::string&) {
         uint32_t at = Get_Long(reinterpret_cast<uint8_t*>(jdx.data()) + 12);
         Put_Long(reinterpret_cast<uint8_t*>(jhr.data()) + at + 8, 0xFFFFFF00);
       }},
      {"text past jdt",
       [](std::string& jhr, std::string& jdx, std::string&) {
         uint32_t at = Get_Long(reinterpret_cast<uint8_t*>(jdx.data()) + 12);
         Put_Long(reinterpret_cast<uint8_t*>(jhr.data()) + at + 64, 0xFFFFFFFF);
       }},
  };
  for (const auto& c : read_cases) {
    fresh(3);
    std::string jhr = dir.Read("netmail.jhr"), jdx = dir.Read("netmail.jdx"), jdt = dir.Read("netmail.jdt");
    c.damage(jhr, jdx, jdt);
    dir.Write("netmail.jhr", jhr);
    dir.Write("netmail.jdx", jdx);
    dir.Write("netmail.jdt", jdt);
    JamMsgBase base;
    base.Set_Path(path);
    ASSERT_EQ(base.Open_Base(), 0) << c.what;
    std::vector<std::string> good;
    for (base.Seek_First(1); base.Seek_Found(); base.Seek_Next()) {
      base.Load_Header();
      if (base.Get_Number() == 2) {
        EXPECT_EQ(base.Load_Error(), kMsgbaseDamaged) << c.what;
      } else {
        EXPECT_EQ(base.Load_Error(), 0) << c.what;
        good.push_back(base.Get_To().str());
      }
    }
    EXPECT_EQ(good, (std::vector<std::string>{"To 0", "To 2"})) << c.what;
  }
}

// What a write or a making that broke off leaves is repaired when the base
// is opened: a torn index record is cut off, a base with a short header and
// nothing indexed (a full disk while it was made) is made again.
TEST_F(JamTest, BrokenOffWritesAreRepairedOnOpening) {
  LogCapture log;
  {
    JamMsgBase base;
    Open(base);
    Write(base, "A", "a\r");
    Write(base, "B", "b\r");
  }
  std::string jdx = dir.Read("netmail.jdx");
  dir.Write("netmail.jdx", jdx.substr(0, jdx.size() - 3));
  {
    JamMsgBase base;
    base.Set_Path(path);
    ASSERT_EQ(base.Open_Base(), 0);
    EXPECT_EQ(dir.Read("netmail.jdx").size(), 8u);
    EXPECT_EQ(Write(base, "C", "c\r"), 2);
    std::vector<std::string> to;
    for (base.Seek_First(1); base.Seek_Found(); base.Seek_Next()) {
      base.Load_Header();
      to.push_back(base.Get_To().str());
    }
    EXPECT_EQ(to, (std::vector<std::string>{"A", "C"}));
  }
  EXPECT_NE(log.Text().find("Cut back the torn index of the JAM base"), std::string::npos) << log.Text();

  std::filesystem::remove_all(dir.Path(""));
  std::filesystem::create_directories(dir.Path(""));
  dir.Write("netmail.jhr", "");
  JamMsgBase base;
  base.Set_Path(path);
  ASSERT_TRUE(base.Base_Exists());
  ASSERT_EQ(base.Open_Base(), 0);
  EXPECT_EQ(dir.Read("netmail.jhr").size(), 1024u);
  EXPECT_EQ(Write(base, "A", "a\r"), 1);
  EXPECT_NE(log.Text().find("Made again the JAM base"), std::string::npos) << log.Text();
}

TEST_F(JamTest, TheFixtureReadsWhole) {
  const std::string src = Fixture_Dir();
  if (!std::filesystem::exists(src + "BLOG-MTW.jhr")) GTEST_SKIP() << "no JAM fixture";
  std::filesystem::copy_file(src + "BLOG-MTW.jhr", dir.Path("BLOG-MTW.jhr"));
  std::filesystem::copy_file(src + "BLOG-MTW.jdx", dir.Path("BLOG-MTW.jdx"));
  std::filesystem::permissions(dir.Path("BLOG-MTW.jhr"), std::filesystem::perms::owner_all);
  std::filesystem::permissions(dir.Path("BLOG-MTW.jdx"), std::filesystem::perms::owner_all);
  // Its text file is not at hand: a sparse one of the right size stands in.
  { std::ofstream(dir.Path("BLOG-MTW.jdt")); }
  std::filesystem::resize_file(dir.Path("BLOG-MTW.jdt"), 11727327);
  JamMsgBase base;
  base.Set_Path(dir.Path("BLOG-MTW"));
  ASSERT_TRUE(base.Base_Exists());
  ASSERT_EQ(base.Open_Base(), 0);
  EXPECT_EQ(base.Get_High_Number(), 9151);
  int count = 0, msgid = 0, reply = 0, pid = 0, seenby = 0, path_lines = 0;
  int32_t first = 0, last = 0;
  for (base.Seek_First(1); base.Seek_Found(); base.Seek_Next()) {
    base.Load_Header();
    ASSERT_EQ(base.Load_Error(), 0) << base.Get_Number();
    if (base.Is_Deleted()) continue;
    if (count == 0) {
      first = base.Get_Number();
      EXPECT_EQ(base.Get_From(), "Mithgol the Webmaster");
      EXPECT_EQ(base.Get_To(), "All");
      NetAddress o;
      base.Get_Orig(o);
      EXPECT_EQ(o, (NetAddress{2, 5063, 88, 0}));
      EXPECT_EQ(base.Get_Date(), "03-17-07");
      EXPECT_EQ(base.Get_Time(), "10:23");
      EXPECT_TRUE(base.Is_Local());
      EXPECT_TRUE(base.Is_Sent());
    }
    ++count;
    last = base.Get_Number();
    base.Start_Text();
    std::vector<std::string> kludges;
    while (!base.Text_End()) {
      std::string l = base.Read_Line(254).str();
      if (!l.empty() && l[0] == 1) kludges.push_back(l.substr(1));
    }
    if (count == 1) {
      ASSERT_GE(kludges.size(), 3u);
      EXPECT_EQ(kludges[0], "MSGID: 2:5063/88 45fb9778");
      EXPECT_EQ(kludges[1], "PID: GED+W32 1.1.5-b20060515");
      EXPECT_EQ(kludges[2], "CHRS: CP866 2");
    }
    for (auto& k : kludges) {
      msgid += k.rfind("MSGID: ", 0) == 0;
      reply += k.rfind("REPLY: ", 0) == 0;
      pid += k.rfind("PID: ", 0) == 0;
      seenby += k.rfind("SEEN-BY: ", 0) == 0;
      path_lines += k.rfind("PATH: ", 0) == 0;
    }
  }
  EXPECT_EQ(count, 9151);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 9151);
  EXPECT_EQ(msgid, 9151);
  EXPECT_EQ(reply, 280);
  EXPECT_EQ(pid, 9144);
  EXPECT_EQ(seenby, 29);
  EXPECT_EQ(path_lines, 9);
}

}  // namespace
}  // namespace zelnor

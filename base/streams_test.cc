/*
 * Tests the buffered streams by driving file, memory and template streams through the same
 * sequence: open or init, read, write or seek, then Done. Small files are written with plain C++
 * streams and the results compared with literal bytes, so the code under test is not used to check
 * itself. Buffers of a few bytes push refills and flushes into the middle of lines and blocks.
 * Armed faults make the next platform read or write fail. ErrorFlag and the armed faults are
 * shared state outside the streams, and the fixture resets them around each test.
 */
#include "base/streams.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/builtin_templates.h"
#include "base/globals.h"
#include "platform/file_io.h"

namespace zelnor {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Gives each test its own temporary directory, a cleared ErrorFlag and, on leaving, no armed
// faults, so the tests do not depend on their order.
class StreamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/zelnor_streams_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    // The closing slash is kept in the member because Path only concatenates, and the temporary
    // file test passes the directory on as it is.
    dir = std::string(tmpl) + "/";
    ErrorFlag = false;
  }
  void TearDown() override {
    // Armed faults outlive the test that set them, also when an ASSERT ends it early, and would
    // otherwise hit the next one.
    Fault_Disarm_All();
    fs::remove_all(dir);
    ErrorFlag = false;
  }
  std::string Path(const std::string& name) { return dir + name; }
  void Put(const std::string& name, const std::string& bytes) {
    // The ofstream is a temporary: it is flushed and closed at the end of this statement, so the
    // bytes are in the file before a stream opens it.
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::string Get(const std::string& name) {
    // Binary mode keeps CR, LF and NUL bytes as they are, which the comparisons depend on.
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string dir;
};

// Selects the line reader under test. kLine keeps CR or LF as the last character of the line and
// reports a NUL separately; kText drops the line end.
enum class Reader { kLine, kText };

// Every line the reader gives, a NUL seen by Read_Line marked as "<0>".
std::vector<std::string> Read_All(BufferedStream& s, Reader reader) {
  std::vector<std::string> lines;
  PString line;
  // Only Buffered_Read_Line receives this flag, so with kText it stays false and no mark is added.
  bool nul = false;
  // The bound turns a reader that keeps returning true into a failed comparison instead of an
  // endless loop. The longest expected list here has seven lines.
  for (int guard = 0; guard < 1000; ++guard) {
    bool ok = reader == Reader::kLine ? s.Buffered_Read_Line(line, nul) : s.Buffered_Read_Text_Line(line);
    // A NUL with nothing before it also gives false, so the loop stops there although data may
    // follow. ReadingGoesOnAfterANul covers what comes next.
    if (!ok) break;
    lines.push_back(line.str() + (nul ? "<0>" : ""));
  }
  return lines;
}

TEST_F(StreamsTest, LineReadersAcrossBufferBorders) {
  using V = std::vector<std::string>;
  // A line is cut at 254 characters: l300 comes as pieces of 254 and 46, while l254 fills one
  // piece exactly and leaves its line end to the next read.
  const std::string l300(300, 'x'), l254(254, 'y');
  struct Case {
    std::string bytes;
    Reader reader;
    V lines;
  };
  // With kText, "A\r\n\r\nB" ends A at the first CR, passes over the LF, finds an empty line at
  // the second CR, passes over that LF and reads B. In "A\n\nB" the second LF is passed over in
  // the same way, so no empty line appears. Texts with a NUL need the s suffix, since a plain
  // literal would end at it. Literals are split after \x8D and the like because a following B or C
  // would be read as another hex digit.
  const Case cases[] = {
      {"A\r\n\r\nB", Reader::kText, V{"A", "", "B"}},
      {"A\r\n\r\nB", Reader::kLine, V{"A\r", "\n", "\r", "\n", "B"}},
      {"A\n\nB", Reader::kText, V{"A", "B"}},
      {"A\rB\nC\r\n", Reader::kText, V{"A", "B", "C"}},
      {l300 + "\r\n", Reader::kText, V{l300.substr(0, 254), l300.substr(254)}},
      {l300, Reader::kLine, V{l300.substr(0, 254), l300.substr(254)}},
      {l254 + "\r\nZ", Reader::kText, V{l254, "", "Z"}},
      {"AB\0CD\r\n"s, Reader::kText, V{"AB", "CD"}},
      {"AB\0CD\r\n"s, Reader::kLine, V{"AB<0>", "CD\r", "\n"}},
      {"\0X"s, Reader::kLine, V{}},  // a NUL with nothing before it: false
      {"A\x8D"
       "B\x8A"
       "C\x80"
       "D\r",
       Reader::kText,
       V{"A\x8D"
         "B\x8A"
         "C\x80"
         "D"}},
      {"A\x8D"
       "B\x8A"
       "C\x80"
       "D\r",
       Reader::kLine,
       V{"A\x8D"
         "B\x8A"
         "C\x80"
         "D\r"}},
      {"", Reader::kText, V{}},
      {"\r\n", Reader::kText, V{""}},
      // Long lines: bytes that differ from CR, LF or NUL in one bit only,
      // and line ends at every place of an eight-byte step.
      {"0123456789\x8D\x8A\x80\x0E\x0C\x0B\x01\xFF"
       "abcdefghijk\nXYZ\0tail\r01234567\r\r"s,
       Reader::kLine,
       V{"0123456789\x8D\x8A\x80\x0E\x0C\x0B\x01\xFF"
         "abcdefghijk\n",
         "XYZ<0>", "tail\r", "01234567\r", "\r"}},
  };
  // Size 1 refills for each byte, 3 and 7 put borders inside CR LF pairs and inside the eight-byte
  // steps, and 2048 holds any of these texts whole.
  for (uint16_t bufsize : {1, 3, 7, 2048}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << "bufsize " << bufsize << " bytes " << testing::PrintToString(c.bytes));
      Put("lines", c.bytes);
      FileReadStream s;
      ASSERT_TRUE(s.FileStream_Open(bufsize, Path("lines"), OpenReadDenyNone, 0, false));
      EXPECT_EQ(Read_All(s, c.reader), c.lines);
      uint16_t err = 0;
      s.Done(err);
      EXPECT_EQ(err, 0);
      // The same bytes held in memory read the same, from the start and
      // from a place inside them.
      for (int32_t from : {0, 2}) {
        FileReadStream file;
        ASSERT_TRUE(file.FileStream_Open(bufsize, Path("lines"), OpenReadDenyNone, from, false));
        MemoryReadStream memory;
        ASSERT_TRUE(memory.MemoryStream_Init(bufsize, c.bytes, from));
        // The file reader serves as the reference here, its own results from offset 0 having been
        // checked against the table above.
        EXPECT_EQ(Read_All(memory, c.reader), Read_All(file, c.reader)) << "from " << from;
        file.Done(err);
        memory.Done(err);
      }
    }
  }
  // Reaching the end of the data is not an error and must leave the flag alone.
  EXPECT_FALSE(ErrorFlag);
}

TEST_F(StreamsTest, ReadingGoesOnAfterANul) {
  // With a buffer of 2, both NULs fill the first load and "X\r" comes with the second.
  Put("msg", "\0\0X\r"s);
  FileReadStream s;
  ASSERT_TRUE(s.FileStream_Open(2, Path("msg"), OpenReadDenyNone, 0, false));
  PString line;
  bool nul = false;
  // False has two meanings that only the flag tells apart: with nul true an empty piece ended at a
  // NUL and reading can go on, with nul false the data is finished. The two NULs give the first
  // kind twice, and the last call below gives the second.
  EXPECT_FALSE(s.Buffered_Read_Line(line, nul));
  EXPECT_TRUE(nul);
  EXPECT_FALSE(s.Buffered_Read_Line(line, nul));
  EXPECT_TRUE(s.Buffered_Read_Line(line, nul));
  EXPECT_FALSE(nul);
  EXPECT_EQ(line, "X\r");
  EXPECT_FALSE(s.Buffered_Read_Line(line, nul));
  EXPECT_FALSE(nul);
  uint16_t err = 0;
  s.Done(err);
}

TEST_F(StreamsTest, ReadBlocks) {
  Put("pkt", "Alice"s + '\0' + "rest");
  FileReadStream s;
  ASSERT_TRUE(s.FileStream_Open(4, Path("pkt"), OpenReadDenyNone, 0, false));
  char block[16] = {};
  uint16_t done = 0;
  // Six bytes through a buffer of 4 need a second fill; the position then counts the bytes handed
  // out, not those loaded from the file.
  EXPECT_TRUE(s.Buffered_Read(block, 6, done));
  EXPECT_EQ(std::string(block, 6), "Alice"s + '\0');
  EXPECT_EQ(s.Buffered_Position(), 6);
  EXPECT_TRUE(s.Buffered_Read(block, 2, done));
  EXPECT_EQ(std::string(block, 2), "re");
  // Eight of the ten bytes are gone, so a request for 10 delivers the last 2, and done tells how
  // many bytes of the block are valid.
  EXPECT_FALSE(s.Buffered_Read(block, 10, done));  // the data ends first
  EXPECT_EQ(done, 2);
  EXPECT_EQ(std::string(block, 2), "st");
  EXPECT_FALSE(s.Buffered_Read(block, 1, done));
  uint16_t err = 7;
  s.Done(err);
  EXPECT_EQ(err, 7);  // a read stream leaves err alone
}

TEST_F(StreamsTest, WritingAcrossBufferBorders) {
  std::string expected;
  {
    FileWriteStream w;
    ASSERT_TRUE(w.FileStream_Create(5, Path("out"), OpenWriteDenyAll));
    uint16_t done = 0;
    // The pieces are 2, 11, 0, 1 and 22 bytes against a buffer of 5: one that fits, two longer
    // than the whole buffer, and an empty one that must succeed with done 0.
    for (const std::string piece : {"ab", "cdefghijklm", "", "n", "opqrstuvwxyz0123456789"}) {
      EXPECT_TRUE(w.Buffered_Write(piece.data(), static_cast<uint16_t>(piece.size()), done));
      EXPECT_EQ(done, piece.size());
      expected += piece;
    }
    // All 36 bytes count, including those still waiting in the buffer.
    EXPECT_EQ(w.Buffered_Position(), static_cast<int32_t>(expected.size()));
    // Starts at a value other than 0 to show that Done of a write stream sets err itself.
    uint16_t err = 99;
    w.Done(err);
    EXPECT_EQ(err, 0);
  }
  EXPECT_EQ(Get("out"), expected);
}

TEST_F(StreamsTest, SeekInsideTheBufferDoesNotTouchTheFile) {
  Put("f", "0123456789");
  FileReadStream s;
  ASSERT_TRUE(s.FileStream_Open(64, Path("f"), OpenReadDenyNone, 0, false));
  char c[4];
  uint16_t done = 0;
  // Asking for 3 bytes loads the whole ten-byte file into the buffer of 64, which lets the seeks
  // below work without the file.
  ASSERT_TRUE(s.Buffered_Read(c, 3, done));
  Fault_Arm(FaultPoint::kRead, 1, EIO);  // any read of the file would fail now
  EXPECT_TRUE(s.Buffered_Seek(8));
  EXPECT_TRUE(s.Buffered_Read(c, 2, done));
  EXPECT_EQ(std::string(c, 2), "89");
  EXPECT_TRUE(s.Buffered_Seek(1));
  EXPECT_TRUE(s.Buffered_Read(c, 3, done));
  EXPECT_EQ(std::string(c, 3), "123");
  EXPECT_FALSE(ErrorFlag);
  // The next fill meets the armed fault: reported, and the reader ends.
  EXPECT_TRUE(s.Buffered_Seek(10));
  // Position 10 is the end of the buffered data, so this read must go to the file and meets the
  // fault.
  EXPECT_FALSE(s.Buffered_Read(c, 1, done));
  EXPECT_TRUE(ErrorFlag);
  uint16_t err = 0;
  s.Done(err);
}

TEST_F(StreamsTest, SeekOutsideTheBuffer) {
  Put("f", std::string(100, 'a') + "XYZ");
  FileReadStream s;
  ASSERT_TRUE(s.FileStream_Open(8, Path("f"), OpenReadDenyNone, 0, false));
  // The file has 103 bytes and the buffer 8, so offset 100 lies outside the buffer and the next
  // read must load from there.
  EXPECT_TRUE(s.Buffered_Seek(100));
  PString line;
  EXPECT_TRUE(s.Buffered_Read_Text_Line(line));
  EXPECT_EQ(line, "XYZ");
  EXPECT_FALSE(s.Buffered_Seek(-1));
  uint16_t err = 0;
  // The stream has to be closed before the deny-all open below, which an open reader would block.
  s.Done(err);
  // Opening at a position: a negative one is not reached, and the file is
  // closed again (a deny-all open succeeds afterwards).
  FileReadStream bad;
  EXPECT_FALSE(bad.FileStream_Open(8, Path("f"), OpenReadDenyNone, -5, false));
  FileReadStream at;
  // Offsets count from 0: 100 is X, so 101 starts at Y.
  ASSERT_TRUE(at.FileStream_Open(8, Path("f"), OpenReadWriteDenyAll, 101, false));
  EXPECT_TRUE(at.Buffered_Read_Text_Line(line));
  EXPECT_EQ(line, "YZ");
  at.Done(err);
}

TEST_F(StreamsTest, MissingFileAndAttach) {
  FileReadStream s;
  EXPECT_FALSE(s.FileStream_Open(64, Path("none"), OpenReadDenyNone, 0, false));
  EXPECT_TRUE(ErrorFlag);

  Put("f", "skip|line\r\n");
  FileRec f;
  ASSERT_TRUE(File_Open_Wait(f, Path("f"), OpenReadDenyNone));
  FileReadStream first;
  ASSERT_TRUE(first.FileStream_Open(64, Path("f"), OpenReadDenyNone, 5, false));
  FileReadStream a;
  int64_t pos = 0;
  // Attach takes over the handle's current offset. Five bytes pass "skip|", so the stream starts
  // at position 5 and reads "line".
  Platform_Seek(f.handle, 5, SEEK_SET, pos);
  ASSERT_TRUE(a.FileStream_Attach(64, f, Path("f"), false));
  EXPECT_EQ(a.Buffered_Position(), 5);
  PString line;
  EXPECT_TRUE(a.Buffered_Read_Text_Line(line));
  EXPECT_EQ(line, "line");
  uint16_t err = 0;
  a.Done(err);
  EXPECT_FALSE(f.Is_Open());  // Done closed the caller's file
  first.Done(err);
}

TEST_F(StreamsTest, AFailedWriteGivesErr18AndStillCloses) {
  FileWriteStream w;
  ASSERT_TRUE(w.FileStream_Create(16, Path("out"), OpenWriteDenyAll));
  uint16_t done = 0;
  // Seven bytes fit into the buffer of 16, so this succeeds and the file is first written in Done,
  // where the armed fault strikes.
  ASSERT_TRUE(w.Buffered_Write("pending", 7, done));
  Fault_Arm(FaultPoint::kWrite, 1, ENOSPC);
  uint16_t err = 0;
  w.Done(err);
  EXPECT_EQ(err, 18);
  EXPECT_TRUE(ErrorFlag);
  // Closed: a deny-all open of the file succeeds.
  FileReadStream r;
  EXPECT_TRUE(r.FileStream_Open(16, Path("out"), OpenReadWriteDenyAll, 0, false));
  r.Done(err);
}

TEST_F(StreamsTest, TemporaryFile) {
  FileWriteStream w;
  PString name;
  ASSERT_TRUE(w.FileStream_Create_Temp(32, dir, name, OpenWriteDenyAll, false));
  // The name comes back without its directory, while the stream's own name is the full path.
  EXPECT_EQ(name.view().substr(0, 8), "zlnrtmp.");
  EXPECT_EQ(w.name(), dir + name.str());
  EXPECT_EQ(w.Buffered_Position(), 0);
  uint16_t done = 0, err = 0;
  w.Buffered_Write("tmp", 3, done);
  w.Done(err);
  EXPECT_EQ(Get(name.str()), "tmp");
}

TEST_F(StreamsTest, TemplateStreamReadsTheBuiltInTexts) {
  for (uint16_t bufsize : {1, 10, 2048}) {
    // A fresh stream is needed in each round, as Done ends the one before.
    TemplateStream t;
    ASSERT_TRUE(t.TemplateStream_Init(bufsize, TemplateReminder));
    std::vector<std::string> lines = Read_All(t, Reader::kText);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], std::string(69, '*'));
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], " %PROGRAM% on %FROM%");
    uint16_t done = 0;
    // Leaves one byte for Flush to write, so that the refusal can be seen.
    t.Buffered_Write("x", 1, done);
    EXPECT_FALSE(t.Flush());  // a template cannot be written
    uint16_t err = 3;
    t.Done(err);
    EXPECT_EQ(err, 3);
  }
  TemplateStream t;
  ASSERT_TRUE(t.TemplateStream_Init(100, 0));  // an unknown kind reads kind 1
  // Buffered_Read_Line keeps the line ends, so joining the pieces gives back the full text for a
  // byte-by-byte comparison.
  std::string all;
  PString line;
  bool nul = false;
  while (t.Buffered_Read_Line(line, nul)) all += line.str();
  EXPECT_EQ(all, std::string(Default_Template_Text(1)));
  uint16_t err = 0;
  t.Done(err);
}

}  // namespace
}  // namespace zelnor

/*
 * Builds packets byte by byte in memory, writes them to a temporary directory, runs the packet
 * functions on them and compares the resulting files with expected bytes. Empty_Packet makes the
 * header and end word, Packet_With puts messages between them, and as both give the same bytes for
 * the same input, a merge can be checked against a packet built in one go. Failures are produced
 * by arming a fault before the merge and disarming it before the files are examined, so that the
 * test's own file access is not hit. The last part reads packets found in a fixture directory.
 */
#include "outbound/packet_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/keyword_codes.h"
#include "core/message.h"
#include "platform/fault_seam.h"
#include "platform/file_io.h"
#include "platform/temp_dir_for_test.h"
#include "tests/support/log_capture.h"

namespace zelnor {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty vector, so a missing packet fails a comparison
// with expected bytes instead of throwing.
std::vector<uint8_t> Read_File(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write_File(const std::string& path, const std::vector<uint8_t>& bytes) {
  // Opening truncates what was there, and the unnamed stream closes at the end of this statement,
  // so the whole file can be read by the next one.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Gives the 58 header bytes and the end word 00 00, 60 bytes in all. The date and time fields stay
// 0, so two calls with the same addresses give equal bytes.
std::vector<uint8_t> Empty_Packet(NetAddress from, NetAddress to) {
  PacketHeader h;
  h.origin = from;
  h.destination = to;
  std::vector<uint8_t> bytes = Encode_Packet_Header(h);
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

// A packet with one message per text, each from 2:280/1 to 2:280/5.
std::vector<uint8_t> Packet_With(const std::vector<std::string>& texts) {
  std::vector<uint8_t> bytes = Empty_Packet({2, 280, 1, 0}, {2, 280, 5, 0});
  // Cuts the end word off again, since the first message must start at offset 58; a 00 00 left
  // there would end the packet before it.
  bytes.resize(kPacketHeaderSize);
  for (const std::string& text : texts) {
    Message m;
    Message_Init(m);
    m.from_address = {2, 280, 1, 0};
    m.to_address = {2, 280, 5, 0};
    m.to_name = New_Str("Sysop");
    m.from_name = New_Str("Me");
    m.subject = New_Str("Hi");
    m.date_text = New_Str("17 Dec 26  06:00:00");
    // The head takes 34 fixed bytes, then "Sysop", "Me" and "Hi" with their NULs take 6, 3 and 3,
    // together 46. A text "b\r" with its NUL adds 3, so such a message is 49 bytes and a packet
    // holding just that one is 58 + 49 + 2 = 109. Offsets expected further down rest on these
    // sizes.
    ByteWriter out;
    Encode_Packed_Message_Head(m, out);
    out.Bytes({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    out.Byte(0);
    bytes.insert(bytes.end(), out.bytes().begin(), out.bytes().end());
    Message_Clear(m);
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

TEST(PacketHeaderTest, AnEmptyPacketIsSixtyBytesOfType2Plus) {
  std::vector<uint8_t> p = Empty_Packet({2, 280, 1, 0}, {2, 280, 5, 1});
  ASSERT_EQ(p.size(), kEmptyPacketSize);
  EXPECT_EQ(Get_Word(&p[22]), 280);
  EXPECT_EQ(Get_Word(&p[2]), 5);
  // The zones are stored twice, at 34 and 36 and again at 46 and 48, and both copies must agree.
  for (int at : {34, 36, 46, 48}) EXPECT_EQ(Get_Word(&p[at]), 2) << at;
  EXPECT_EQ(Get_Word(&p[52]), 1);
  // The capability word 1 is 01 00 at offset 44, but its copy at 40 is byte-swapped to 00 01. The
  // bytes are checked singly because the order is the point.
  EXPECT_EQ(p[44], 1);
  EXPECT_EQ(p[45], 0);
  EXPECT_EQ(p[40], 0);
  EXPECT_EQ(p[41], 1);
  EXPECT_EQ(Get_Word(&p[18]), 2);
  EXPECT_EQ(p[24], 0xFE);
  EXPECT_EQ(p[42], 0x00);

  PacketHeader h;
  // The default zone 9 differs from the packet's zone 2, so getting zone 2 back shows that it came
  // from the header and not from the argument.
  ASSERT_TRUE(Decode_Packet_Header(p, 9, h));
  EXPECT_TRUE(h.type_2_plus);
  EXPECT_EQ(h.destination, (NetAddress{2, 280, 5, 1}));
  // Without the capability word both zones are the default and points 0.
  p[44] = 0;
  // Only the word at 44 was cleared; the copy at 40 still says 1. The two no longer match, so zone
  // 2 and point 1 are ignored although their bytes are still in the header.
  ASSERT_TRUE(Decode_Packet_Header(p, 9, h));
  EXPECT_FALSE(h.type_2_plus);
  EXPECT_EQ(h.destination, (NetAddress{9, 280, 5, 0}));
  // One byte short of the 58 that a header needs.
  EXPECT_FALSE(Decode_Packet_Header(std::span(p).first(57), 9, h));
}

TEST(PackedMessageTest, NamesSubjectsAndDatesAsWritten) {
  Message m;
  Message_Init(m);
  // 40 characters go in and 35 come out below: the packed name field is 36 bytes with its NUL.
  m.to_name = New_Str(std::string(40, 'T'));
  m.from_name = New_Str("From");
  // The three words cover a drive with backslashes, twice, and a path with forward slashes. With
  // FILE set each is reduced to what follows its last separator.
  m.subject = New_Str("C:\\OUT\\A.ZIP D:\\X\\B.ARC /var/spool/c.tgz");
  m.attributes.add(kAttrFILE);
  m.attributes.add(kAttrPRIVATE);
  m.attributes.add(kAttrLOCAL);
  m.date_text = New_Str("01 Jan 26  00:00");  // 16 characters
  ByteWriter out;
  Encode_Packed_Message_Head(m, out);
  out.Bytes(std::vector<uint8_t>{'x', '\r'});
  out.Byte(0);
  std::vector<uint8_t> bytes = out.bytes();
  // The date is padded with blanks to 19 and keeps its 20th byte.
  EXPECT_EQ(std::string(bytes.begin() + 14, bytes.begin() + 33), "01 Jan 26  00:00   ");
  EXPECT_EQ(bytes[33], 0);

  std::size_t offset = 0;
  PackedMessage read;
  std::string fault;
  ASSERT_EQ(Read_Packed_Message(bytes, offset, read, fault), PacketStep::kMessage);
  EXPECT_EQ(read.to_name, std::string(35, 'T'));
  EXPECT_EQ(read.subject, "A.ZIP B.ARC c.tgz");
  EXPECT_EQ(read.text, "x\r");
  // No end word was added after the message, so the offset behind it is the end of the buffer.
  EXPECT_EQ(offset, bytes.size());
  AttributeSet attributes = Attributes_From_Packed_Word(read.attributes);
  EXPECT_TRUE(attributes.has(kAttrFILE));
  EXPECT_TRUE(attributes.has(kAttrPRIVATE));
  EXPECT_FALSE(attributes.has(kAttrLOCAL));  // never taken from a packet
  Message_Clear(m);
}

// The date field is 20 bytes wide at offset 14, but the reader must stop at the date's NUL. Here
// 15 characters and the NUL fill offsets 14 to 29, so the to-name starts at 30, inside the field.
// A reader that jumped to offset 34 would lose "Joe " and return "Sysop".
TEST(PackedMessageTest, AShortDateCarriesTheStartOfTheToName) {
  // The message word 02 00, then six words: nodes 5 and 1, net 0x0118 = 280 twice, attributes 0
  // and cost 0. That makes 14 bytes before the date.
  std::vector<uint8_t> bytes = {2, 0, 5, 0, 1, 0, 0x18, 1, 0x18, 1, 0, 0, 0, 0};
  std::string date = "01 Jan 26 00:00";  // 15 characters, then the to-name starts
  bytes.insert(bytes.end(), date.begin(), date.end());
  bytes.push_back(0);
  for (char c : std::string("Joe Sysop")) bytes.push_back(static_cast<uint8_t>(c));
  bytes.push_back(0);
  for (char c : std::string("From")) bytes.push_back(static_cast<uint8_t>(c));
  bytes.push_back(0);
  bytes.push_back(0);  // empty subject
  bytes.push_back('t');
  bytes.push_back(0);
  std::size_t offset = 0;
  PackedMessage read;
  std::string fault;
  ASSERT_EQ(Read_Packed_Message(bytes, offset, read, fault), PacketStep::kMessage) << fault;
  EXPECT_EQ(read.date, date);
  EXPECT_EQ(read.to_name, "Joe Sysop");
  EXPECT_EQ(read.from_name, "From");
  EXPECT_EQ(read.text, "t");
}

TEST(PackedMessageTest, DamageEndsThePacketAndIsNeverHandedOn) {
  // The two texts are equally long, so each message is 51 bytes and the packet 58 + 102 + 2 = 162.
  std::vector<uint8_t> good = Packet_With({"one\r", "two\r"});
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int messages;
    bool damaged;
  };
  std::vector<uint8_t> no_end_word(good.begin(), good.end() - 2);
  // The four bytes dropped are the end word, the NUL and the carriage return before it. The first
  // message is untouched and must still be counted.
  std::vector<uint8_t> cut(good.begin(), good.end() - 4);  // second text loses its NUL
  std::vector<uint8_t> stray = good;
  // The end word becomes 07 00, which is neither a message start nor an end.
  stray[stray.size() - 2] = 7;
  std::vector<uint8_t> half_start = no_end_word;
  // A single 02 is left where a two-byte word should stand. It must count as damage, unlike a file
  // that stops exactly behind a message.
  half_start.push_back(2);
  Case cases[] = {{"whole", good, 2, false},
                  {"lacking its end word", no_end_word, 2, false},
                  {"cut inside a message", cut, 1, true},
                  {"a stray byte", stray, 2, true},
                  {"02 without 00", half_start, 2, true}};
  for (const Case& c : cases) {
    std::size_t offset = kPacketHeaderSize;
    PackedMessage m;
    std::string fault;
    int n = 0;
    PacketStep step;
    while ((step = Read_Packed_Message(c.bytes, offset, m, fault)) == PacketStep::kMessage) ++n;
    EXPECT_EQ(n, c.messages) << c.what;
    // The loop also stops at damage, so the count alone could not tell a finished packet from a
    // broken one; the last step has to be checked as well.
    EXPECT_EQ(step == PacketStep::kDamaged, c.damaged) << c.what;
  }
}

// The test framework makes a new object for each test, so neither files nor captured log lines
// carry over from one test to the next.
class PacketFileTest : public testing::Test {
 protected:
  TempDirForTest tmp;
  LogCapture log;
};

TEST_F(PacketFileTest, MergeReplacesAnEmptyTargetAndAppendsToAFullOne) {
  std::vector<uint8_t> source = Packet_With({"a\r"});
  Write_File(tmp.Path("s.pkt"), source);
  // The origin node 9 differs from the source's node 1. The target equals the source afterwards
  // only if its header was replaced too, not merely its messages added.
  Write_File(tmp.Path("t.pkt"), Empty_Packet({2, 280, 9, 0}, {2, 280, 5, 0}));
  ASSERT_TRUE(Merge_Pkts(tmp.Path("s.pkt"), tmp.Path("t.pkt"), {2, 280, 5, 0}));
  EXPECT_EQ(Read_File(tmp.Path("t.pkt")), source);
  EXPECT_FALSE(fs::exists(tmp.Path("s.pkt")));
  EXPECT_EQ(log.Count(" 2:280/5 " + tmp.Path("s.pkt") + " added to " + tmp.Path("t.pkt")), 1);

  Write_File(tmp.Path("s.pkt"), Packet_With({"b\r", "c\r"}));
  ASSERT_TRUE(Merge_Pkts(tmp.Path("s.pkt"), tmp.Path("t.pkt"), {2, 280, 5, 0}));
  // The target had 109 bytes, above the 95-byte limit, so this merge appends: 109 + 2 * 49 = 207
  // bytes, with one header and one end word.
  EXPECT_EQ(Read_File(tmp.Path("t.pkt")), Packet_With({"a\r", "b\r", "c\r"}));

  // A missing target is made.
  Write_File(tmp.Path("s.pkt"), source);
  ASSERT_TRUE(Merge_Pkts(tmp.Path("s.pkt"), tmp.Path("new.pkt"), {2, 280, 5, 0}));
  EXPECT_EQ(Read_File(tmp.Path("new.pkt")), source);
}

TEST_F(PacketFileTest, AFailedMergeLeavesBothPacketsAsTheyWere) {
  std::vector<uint8_t> source = Packet_With({"b\r"});
  std::vector<uint8_t> target = Packet_With({"a\r"});
  // The first write carries the source's messages behind the target's end
  // word; the second, of one byte, makes them part of the packet.
  {
    const int nth = 2;
    Write_File(tmp.Path("s.pkt"), source);
    Write_File(tmp.Path("t.pkt"), target);
    Fault_Arm(FaultPoint::kWrite, static_cast<uint32_t>(nth), 28);  // ENOSPC
    EXPECT_FALSE(Merge_Pkts(tmp.Path("s.pkt"), tmp.Path("t.pkt"), {2, 280, 5, 0})) << nth;
    Fault_Disarm_All();
    EXPECT_EQ(Read_File(tmp.Path("s.pkt")), source) << nth;
    EXPECT_EQ(Read_File(tmp.Path("t.pkt")), target) << nth;
  }
  // Into an empty target.
  std::vector<uint8_t> empty = Empty_Packet({2, 280, 9, 0}, {2, 280, 5, 0});
  Write_File(tmp.Path("t.pkt"), empty);
  // An empty target is replaced by a new file, so already the first write belongs to the copy. The
  // source needs no rewriting here, as the failed merge above had to keep it.
  Fault_Arm(FaultPoint::kWrite, 1, 28);
  EXPECT_FALSE(Merge_Pkts(tmp.Path("s.pkt"), tmp.Path("t.pkt"), {2, 280, 5, 0}));
  Fault_Disarm_All();
  EXPECT_EQ(Read_File(tmp.Path("t.pkt")), empty);
  EXPECT_EQ(Read_File(tmp.Path("s.pkt")), source);
  testing::internal::CaptureStdout();
  testing::internal::GetCapturedStdout();
}

// Messages long enough that a source spans several copy blocks and pages.
std::vector<std::string> Long_Texts(const std::string& tag) {
  std::vector<std::string> texts;
  for (int i = 0; i < 3; ++i) texts.push_back(tag + std::to_string(i) + "\r" + std::string(3000, 'x') + "\r");
  return texts;
}

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The texts a reader takes from the packet, and where it stopped.
std::vector<std::string> Texts_Read(const std::vector<uint8_t>& bytes, PacketStep& last, std::size_t& end) {
  std::vector<std::string> texts;
  std::size_t offset = kPacketHeaderSize;
  PackedMessage m;
  std::string fault;
  while ((last = Read_Packed_Message(bytes, offset, m, fault)) == PacketStep::kMessage) texts.push_back(m.text);
  end = offset;
  return texts;
}

// Log lines with the marker holding `part`.
int Marked(const LogCapture& log, char marker, const std::string& part) {
  std::istringstream in(log.Text());
  int n = 0;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] == marker && line.find(part) != std::string::npos) ++n;
  return n;
}

// Runs the same merge again and again, with the first call failing, then the second, and so on,
// until a round in which no fault fires because the merge makes fewer calls than that. New file
// operations in Merge_Pkts are thereby covered without changing the test.
TEST_F(PacketFileTest, AFailureAnywhereKeepsTheSourceAndPutsTheTargetBack) {
  const std::vector<std::string> old_texts = {"a\r", "b\r"};
  const std::vector<uint8_t> source = Packet_With(Long_Texts("s"));
  std::vector<uint8_t> with_tail = Packet_With(old_texts);
  // Imitates an append that was cut short. The copy starts 2 bytes into the source's first message
  // because its 02 00 is not written there: the target's own end word 00 00 becomes 02 00 when its
  // first byte is set to 2. The last 100 bytes are left off as the part that never arrived.
  with_tail.insert(with_tail.end(), source.begin() + kPacketHeaderSize + 2, source.end() - 100);
  struct Target {
    const char* what;
    bool exists;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> merged;
  };
  const Target targets[] = {
      {"missing", false, {}, source},
      {"empty packet", true, Empty_Packet({2, 280, 9, 0}, {2, 280, 5, 0}), source},
      {"with messages", true, Packet_With(old_texts), Packet_With(Joined(old_texts, Long_Texts("s")))},
      {"with a cut append behind its end word", true, with_tail, Packet_With(Joined(old_texts, Long_Texts("s")))},
  };
  // A failed delete is tried again after a wait: no wait here.
  const uint16_t ticks = LockWaitTicks;
  LockWaitTicks = 0;
  for (const Target& t : targets) {
    for (uint32_t nth = 1;; ++nth) {
      SCOPED_TRACE(testing::Message() << t.what << ", call " << nth);
      // The round before left a merged target and took the source away, so both are set up afresh,
      // and before the fault is armed.
      fs::remove(tmp.Path("t.pkt"));
      if (t.exists) Write_File(tmp.Path("t.pkt"), t.bytes);
      Write_File(tmp.Path("s.pkt"), source);
      testing::internal::CaptureStdout();
      Fault_Arm_Any(nth, EIO);
      const bool merged = Merge_Pkts(tmp.Path("s.pkt"), tmp.Path("t.pkt"), {2, 280, 5, 0});
      FaultPoint where = FaultPoint::kRead;
      const bool fired = Fault_Any_Fired(&where);
      Fault_Disarm_All();
      testing::internal::GetCapturedStdout();
      // This is a global flag; it is reset so that a failure in this round has no bearing on the
      // merge that follows.
      ErrorFlag = false;
      SCOPED_TRACE(static_cast<int>(where));
      if (merged) {
        // Not reached, or a log line that failed after the work was done.
        EXPECT_FALSE(fs::exists(tmp.Path("s.pkt")));
        EXPECT_EQ(Read_File(tmp.Path("t.pkt")), t.merged);
      } else {
        // A merge that fails without an armed fault having fired would be a real error in this
        // setup.
        EXPECT_TRUE(fired);
        EXPECT_EQ(Read_File(tmp.Path("s.pkt")), source);
        if (t.exists)
          EXPECT_EQ(Read_File(tmp.Path("t.pkt")), t.bytes);
        else
          EXPECT_FALSE(fs::exists(tmp.Path("t.pkt")));
        // The next run does the work, over whatever this one left.
        ASSERT_TRUE(Merge_Pkts(tmp.Path("s.pkt"), tmp.Path("t.pkt"), {2, 280, 5, 0}));
        EXPECT_EQ(Read_File(tmp.Path("t.pkt")), t.merged);
      }
      // The temporary name used for a new target must be gone after success, and after a failure
      // once the repeated merge is done.
      EXPECT_FALSE(fs::exists(tmp.Path("t.pkt.zlnrtmp")));
      if (!fired) break;
    }
  }
  // The setting is global and other tests run in the same process.
  LockWaitTicks = ticks;
}

TEST_F(PacketFileTest, ANewTargetAppearsOnlyWhole) {
  const std::vector<uint8_t> source = Packet_With({"a\r"});
  // Not renamed: no target at all, never an empty or partial one.
  Write_File(tmp.Path("s.pkt"), source);
  testing::internal::CaptureStdout();
  // A new target is written under a temporary name and renamed last, so this failure comes when
  // the data is complete but not yet visible under its real name.
  Fault_Arm(FaultPoint::kRename, 1, EIO);
  EXPECT_FALSE(Merge_Pkts(tmp.Path("s.pkt"), tmp.Path("t.out"), {2, 280, 5, 0}));
  Fault_Disarm_All();
  testing::internal::GetCapturedStdout();
  ErrorFlag = false;
  EXPECT_FALSE(fs::exists(tmp.Path("t.out")));
  EXPECT_FALSE(fs::exists(tmp.Path("t.out.zlnrtmp")));
  EXPECT_EQ(Read_File(tmp.Path("s.pkt")), source);

  // A run killed while it wrote the new target left it under its temporary
  // name: the next merge takes the name over.
  Write_File(tmp.Path("t.out.zlnrtmp"), std::vector<uint8_t>(source.begin(), source.begin() + 70));
  ASSERT_TRUE(Merge_Pkts(tmp.Path("s.pkt"), tmp.Path("t.out"), {2, 280, 5, 0}));
  EXPECT_EQ(Read_File(tmp.Path("t.out")), source);
  EXPECT_FALSE(fs::exists(tmp.Path("t.out.zlnrtmp")));

  // The target appears between the look and the rename (here: the look is
  // told it is missing): it is appended to, never replaced.
  Write_File(tmp.Path("s.pkt"), Packet_With({"b\r"}));
  Fault_Arm(FaultPoint::kOpen, 2, ENOENT);  // the first open of the target
  ASSERT_TRUE(Merge_Pkts(tmp.Path("s.pkt"), tmp.Path("t.out"), {2, 280, 5, 0}));
  Fault_Disarm_All();
  // The target already held "a" from the step before. Had the rename replaced it, only "b" would
  // be left.
  EXPECT_EQ(Read_File(tmp.Path("t.out")), Packet_With({"a\r", "b\r"}));
  EXPECT_FALSE(fs::exists(tmp.Path("t.out.zlnrtmp")));
}

TEST_F(PacketFileTest, AnAppendCutShortLeavesTheOldPacketToReaders) {
  const std::vector<std::string> old_texts = {"a\r", "b\r"};
  const std::vector<uint8_t> target = Packet_With(old_texts);
  const std::vector<uint8_t> source = Packet_With(Long_Texts("s"));
  const std::vector<uint8_t> merged = Packet_With(Joined(old_texts, Long_Texts("s")));
  ASSERT_GT(source.size(), 4096u);

  // The joining byte fails, and so does putting the target back: the file
  // stands as a kill between the two writes leaves it.
  Write_File(tmp.Path("t.pkt"), target);
  Write_File(tmp.Path("s.pkt"), source);
  testing::internal::CaptureStdout();
  // Two faults are needed: with only the write failing, Merge_Pkts would cut the target back and
  // the state between the two writes could not be seen.
  Fault_Arm(FaultPoint::kWrite, 2, EIO);
  Fault_Arm(FaultPoint::kTruncate, 1, EIO);
  EXPECT_FALSE(Merge_Pkts(tmp.Path("s.pkt"), tmp.Path("t.pkt"), {2, 280, 5, 0}));
  Fault_Disarm_All();
  testing::internal::GetCapturedStdout();
  ErrorFlag = false;
  std::vector<uint8_t> cut = Read_File(tmp.Path("t.pkt"));
  // All bytes are there, 158 + 9153 = 9311, just as in the merged packet. Only the byte at offset
  // 156 still keeps the end word in force.
  EXPECT_EQ(cut.size(), merged.size());
  PacketStep last;
  std::size_t end = 0;
  EXPECT_EQ(Texts_Read(cut, last, end), old_texts);
  EXPECT_EQ(last, PacketStep::kEnd);
  // The reader stopped at the old end word, at 158 - 2 = 156, and did not look at what lies behind
  // it.
  EXPECT_EQ(end, target.size() - 2);
  EXPECT_EQ(Read_File(tmp.Path("s.pkt")), source);
  ASSERT_TRUE(Merge_Pkts(tmp.Path("s.pkt"), tmp.Path("t.pkt"), {2, 280, 5, 0}));
  EXPECT_EQ(Read_File(tmp.Path("t.pkt")), merged);

  // Whatever part of an append a kill let through: the old packet to a
  // reader, and the next merge writes over it.
  for (std::size_t kept : {std::size_t{1}, std::size_t{3001}, source.size() - kPacketHeaderSize - 2}) {
    // The lengths are one byte, a cut inside the first long text, and 9213 - 60 = 9153, where
    // everything arrived except the joining byte.
    SCOPED_TRACE(kept);
    std::vector<uint8_t> left = target;
    left.insert(left.end(), source.begin() + kPacketHeaderSize + 2, source.begin() + kPacketHeaderSize + 2 + kept);
    EXPECT_EQ(Texts_Read(left, last, end), old_texts);
    EXPECT_EQ(last, PacketStep::kEnd);
    Write_File(tmp.Path("t.pkt"), left);
    Write_File(tmp.Path("s.pkt"), source);
    ASSERT_TRUE(Merge_Pkts(tmp.Path("s.pkt"), tmp.Path("t.pkt"), {2, 280, 5, 0}));
    EXPECT_EQ(Read_File(tmp.Path("t.pkt")), merged);
  }

  // A target lacking its end word gets it; its last message stays whole.
  Write_File(tmp.Path("t.pkt"), std::vector<uint8_t>(target.begin(), target.end() - 2));
  Write_File(tmp.Path("s.pkt"), source);
  ASSERT_TRUE(Merge_Pkts(tmp.Path("s.pkt"), tmp.Path("t.pkt"), {2, 280, 5, 0}));
  EXPECT_EQ(Read_File(tmp.Path("t.pkt")), merged);
}

TEST_F(PacketFileTest, ADamagedSourceIsSetAsideAndNeverMerged) {
  const std::vector<uint8_t> target = Packet_With({"a\r"});
  const std::vector<uint8_t> good = Packet_With({"b\r", "c\r"});
  // Drops four bytes, so the carriage return goes with the NUL and the end word.
  std::vector<uint8_t> no_nul(good.begin(), good.end() - 4);  // the last text loses its NUL
  std::vector<uint8_t> bad_type = good;
  bad_type[kPacketHeaderSize] = 3;
  std::vector<uint8_t> cut_head(good.begin(), good.begin() + kPacketHeaderSize + 20);
  std::vector<uint8_t> stray = good;
  stray[stray.size() - 2] = 7;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::size_t offset;
  };
  // The offset reported is where the unreadable message starts, not where the data ran out. The
  // two messages are 49 bytes each, so the second starts at 58 + (158 - 60) / 2 = 107.
  const Case cases[] = {{"a message without its NUL", no_nul, kPacketHeaderSize + (good.size() - 60) / 2},
                        {"a bad message type", bad_type, kPacketHeaderSize},
                        {"cut in a message's fixed part", cut_head, kPacketHeaderSize},
                        {"a stray byte for the end word", stray, good.size() - 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A ".bad" file left by the case before would block the rename, since an existing one is not
    // replaced.
    fs::remove(tmp.Path("s.pkt.bad"));
    // Clearing the log lets the counts of 1 below refer to this case alone.
    log.Clear();
    Write_File(tmp.Path("t.pkt"), target);
    Write_File(tmp.Path("s.pkt"), c.bytes);
    EXPECT_FALSE(Merge_Pkts(tmp.Path("s.pkt"), tmp.Path("t.pkt"), {2, 280, 5, 0}));
    EXPECT_EQ(Read_File(tmp.Path("t.pkt")), target);
    EXPECT_FALSE(fs::exists(tmp.Path("s.pkt")));
    EXPECT_EQ(Read_File(tmp.Path("s.pkt.bad")), c.bytes);
    EXPECT_EQ(Marked(log, '!',
                     "Damaged Pkt " + tmp.Path("s.pkt") + " at offset " + std::to_string(c.offset) + ": "),
              1)
        << log.Text();
    EXPECT_EQ(Marked(log, '!', ", set aside as " + tmp.Path("s.pkt.bad")), 1);
    EXPECT_EQ(log.Count(" added to "), 0);
  }
  // A name taken is never replaced: the packet stays where it is.
  Write_File(tmp.Path("s.pkt"), stray);
  // The last case left "s.pkt.bad" in place, so the name is taken. It holds the same stray packet,
  // which is why both files are compared with the same bytes.
  EXPECT_FALSE(Merge_Pkts(tmp.Path("s.pkt"), tmp.Path("t.pkt"), {2, 280, 5, 0}));
  EXPECT_EQ(Read_File(tmp.Path("s.pkt")), stray);
  EXPECT_EQ(Read_File(tmp.Path("s.pkt.bad")), stray);
  EXPECT_EQ(Marked(log, '!', ", left in place"), 1);
  EXPECT_EQ(Read_File(tmp.Path("t.pkt")), target);

  // Shorter than a header: it may still be being written, and keeps its name.
  Write_File(tmp.Path("h.pkt"), std::vector<uint8_t>(good.begin(), good.begin() + 40));
  EXPECT_FALSE(Merge_Pkts(tmp.Path("h.pkt"), tmp.Path("t.pkt"), {2, 280, 5, 0}));
  EXPECT_EQ(Read_File(tmp.Path("h.pkt")).size(), 40u);
  EXPECT_EQ(Marked(log, '!', "Pkt shorter than its header left : " + tmp.Path("h.pkt")), 1);
  EXPECT_EQ(Read_File(tmp.Path("t.pkt")), target);
}

TEST_F(PacketFileTest, WhatASourceLacksOrCarriesBehindItsEndNeverHidesLaterMail) {
  // A packet lacking only its end word is whole: it is merged with one. The
  // bytes behind a source's end word are left out: behind the target's new
  // end word they would swallow the next merge's messages.
  const std::vector<uint8_t> b = Packet_With({"b\r"});
  std::vector<uint8_t> no_end(b.begin(), b.end() - 2);
  // A lone 00 where the end word should be is accepted as an end, in contrast to a lone 02.
  std::vector<uint8_t> half_end(b.begin(), b.end() - 1);
  std::vector<uint8_t> padded = b;
  // The bytes behind the end word include 02 00, which looks like the start of a message. Copied
  // along, they could be taken for one as soon as something was joined on.
  padded.insert(padded.end(), {0x1A, 0x1A, 2, 0, 'x'});
  for (const std::vector<uint8_t>& source : {no_end, half_end, padded}) {
    for (bool exists : {false, true}) {
      SCOPED_TRACE(testing::Message() << source.size() << (exists ? " into messages" : " new"));
      fs::remove(tmp.Path("t.pkt"));
      if (exists) Write_File(tmp.Path("t.pkt"), Packet_With({"a\r"}));
      Write_File(tmp.Path("s.pkt"), source);
      ASSERT_TRUE(Merge_Pkts(tmp.Path("s.pkt"), tmp.Path("t.pkt"), {2, 280, 5, 0}));
      EXPECT_EQ(Read_File(tmp.Path("t.pkt")), exists ? Packet_With({"a\r", "b\r"}) : b);
      // The second merge is the real check: it finds the new end of the target by reading it, so
      // an end word that is absent or misplaced after the first merge would show here.
      Write_File(tmp.Path("s.pkt"), Packet_With({"c\r"}));
      ASSERT_TRUE(Merge_Pkts(tmp.Path("s.pkt"), tmp.Path("t.pkt"), {2, 280, 5, 0}));
      EXPECT_EQ(Read_File(tmp.Path("t.pkt")),
                exists ? Packet_With({"a\r", "b\r", "c\r"}) : Packet_With({"b\r", "c\r"}));
    }
  }
}

TEST_F(PacketFileTest, NothingIsAddedBehindDamageInTheTarget) {
  std::vector<uint8_t> target = Packet_With({"a\r", "b\r"});
  // The target is still 154 bytes, above the 95-byte limit, so it counts as having messages and is
  // not simply replaced by the source.
  target.resize(target.size() - 4);  // the last text loses its NUL
  const std::vector<uint8_t> source = Packet_With({"c\r"});
  Write_File(tmp.Path("t.pkt"), target);
  Write_File(tmp.Path("s.pkt"), source);
  EXPECT_FALSE(Merge_Pkts(tmp.Path("s.pkt"), tmp.Path("t.pkt"), {2, 280, 5, 0}));
  EXPECT_EQ(Read_File(tmp.Path("t.pkt")), target);
  // The source is whole, so it keeps its name and contents and can be merged later; only the
  // target is reported as damaged.
  EXPECT_EQ(Read_File(tmp.Path("s.pkt")), source);
  EXPECT_EQ(Marked(log, '!', "Damaged Pkt " + tmp.Path("t.pkt") + " at offset "), 1);
  EXPECT_EQ(Marked(log, '!', tmp.Path("s.pkt") + " not added"), 1);
}

TEST_F(PacketFileTest, ReadPktHeaderWantsType2) {
  Write_File(tmp.Path("a.pkt"), Empty_Packet({2, 280, 1, 0}, {3, 281, 6, 7}));
  NetAddress to;
  // The file was written as "a.pkt" and is asked for as "A.PKT", so the name has to be found
  // regardless of case.
  ASSERT_TRUE(Read_Pkt_Header(tmp.Dir(), "A.PKT", to));
  EXPECT_EQ(to, (NetAddress{3, 281, 6, 7}));
  std::vector<uint8_t> type3 = Empty_Packet({2, 280, 1, 0}, {3, 281, 6, 7});
  // The low byte of the packet type word at offset 18; the rest of the header stays valid.
  type3[18] = 3;
  Write_File(tmp.Path("b.pkt"), type3);
  EXPECT_FALSE(Read_Pkt_Header(tmp.Dir(), "b.pkt", to));
  EXPECT_EQ(log.Count(" no type 2 packet"), 1);
  Write_File(tmp.Path("c.pkt"), std::vector<uint8_t>(57, 0));
  EXPECT_FALSE(Read_Pkt_Header(tmp.Dir(), "c.pkt", to));
}

TEST(PacketNameTest, CounterNamesInLowerCaseHex) {
  Packet_Name_Counter_Set(0x59A3BC0F);
  // The name uses the counter's value before it advances, so the seed itself comes first. The next
  // value carries from 0F to 10 in the last two digits, and the extension is turned to lower case
  // as well.
  EXPECT_EQ(Next_Packet_Name("PKT").str(), "59a3bc0f.pkt");
  EXPECT_EQ(Next_Packet_Name("oip").str(), "59a3bc10.oip");
}

}  // namespace
}  // namespace zelnor

namespace zelnor {
namespace {

// The fixtures: ZELNOR_FIXTURES, else /work/shared/fixtures, as the other
// fixture tests find them.
std::string Fixture_Dir(const std::string& sub) {
  const char* dir = std::getenv("ZELNOR_FIXTURES");
  // A variable that is set but empty counts as not set.
  return std::string(dir != nullptr && *dir ? dir : "/work/shared/fixtures") + "/" + sub;
}

TEST(PacketFixturesTest, PacketsOfOtherSoftwareReadWhole) {
  std::vector<std::string> files;
  // The directory iterator does not descend, so the subdirectory is listed on its own.
  for (const char* sub : {"pkt", "pkt/fidogate"}) {
    // With an error code a missing directory gives an empty range instead of an exception, and the
    // test is then skipped, not failed.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(Fixture_Dir(sub), ec))
      if (e.path().extension() == ".pkt") files.push_back(e.path().string());
  }
  if (files.empty()) GTEST_SKIP() << "no fixtures at " << Fixture_Dir("pkt");
  int messages = 0;
  for (const std::string& file : files) {
    std::vector<uint8_t> bytes = Read_File(file);
    PacketHeader h;
    ASSERT_TRUE(Decode_Packet_Header(bytes, 2, h)) << file;
    std::size_t offset = kPacketHeaderSize;
    PackedMessage m;
    std::string fault;
    PacketStep step;
    while ((step = Read_Packed_Message(bytes, offset, m, fault)) == PacketStep::kMessage) {
      ++messages;
      // One of the two names may be empty, but not both; that would suggest the reader had lost
      // its place in the message.
      EXPECT_FALSE(m.from_name.empty() && m.to_name.empty()) << file;
    }
    // The end may be an end word or the end of the file right behind a message; damage in a packet
    // fails here with its reason and offset.
    EXPECT_EQ(step, PacketStep::kEnd) << file << ": " << fault << " at " << offset;
  }
  // Compares totals, so a single packet without messages is tolerated if others hold more than
  // one.
  EXPECT_GE(messages, static_cast<int>(files.size()));
}

}  // namespace
}  // namespace zelnor

// Bundle names, archiver runs and PACKPKT over a real pack directory, with
// shell scripts standing in for archivers (and zip itself when installed).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "actions/action_test_support.h"
#include "base/file_access.h"
#include "base/globals.h"
#include "core/data_definition.h"
#include "core/statement_factory.h"
#include "outbound/bink_area.h"
#include "outbound/bundle_name.h"
#include "outbound/node_lock.h"
#include "outbound/packer_statement.h"
#include "outbound/packet_file.h"
#include "outbound/packpkt_statement.h"
#include "platform/clock.h"
#include "platform/fault_seam.h"
#include "platform/holder_for_test.h"

namespace zelnor {
namespace {

namespace fs = std::filesystem;

// A Monday makes the run choose .mo bundle names, which is why the tests compute their expected
// names with weekday argument 1 and why old.tu0 below counts as a bundle of another day.
constexpr int64_t kMonday = 1797249600;  // 2026-12-14 12:00 UTC

// A file that is missing reads as an empty string, just like an empty one, so a test that must
// tell the two apart also asks fs::exists or lists the directory.
std::string Read_File(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write_File(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  // The stream is a temporary, so it is flushed and closed when the statement ends. That matters
  // for scripts, which are run right after they are written, and for files that are read back at
  // once.
  std::ofstream(path, std::ios::binary) << text;
}

// An empty packet of type 2+ for the destination.
std::string Packet_Bytes(const NetAddress& destination, const std::string& filler = "") {
  PacketHeader header;
  header.origin = {2, 280, 1, 0};
  header.destination = destination;
  std::vector<uint8_t> bytes = Encode_Packet_Header(header);
  std::string out(bytes.begin(), bytes.end());
  out += filler;  // stands for messages: the archivers never look inside
  // Two zero bytes end the list of messages in a packet. With no filler the packet is therefore
  // complete and empty, which a merge can read; a filler such as "m" is not a message, so it suits
  // only tests where nobody reads inside.
  out += std::string(2, '\0');
  return out;
}

// The shell answers 0 only when both programs run and end well. Both are asked because the tests
// pack with zip and check the result with unzip.
bool Have_Zip() { return std::system("zip -h >/dev/null 2>&1 && unzip -h >/dev/null 2>&1") == 0; }

// The entry names of a zip archive as unzip lists them, sorted.
std::vector<std::string> Zip_Names(const std::string& path) {
  std::vector<std::string> names;
  FILE* list = popen(("unzip -Z1 '" + path + "' 2>/dev/null").c_str(), "r");
  if (list == nullptr) return names;
  char line[512];
  while (fgets(line, sizeof line, list) != nullptr) {
    std::string name(line);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    // The loop above takes off the line end that fgets leaves in the buffer. Names longer than the
    // buffer would arrive in pieces, but packet names of 12 characters are far below 511.
    names.push_back(name);
  }
  pclose(list);
  // Sorting hides the order in which packets entered the archive, so a caller can compare the
  // names alone. Unzip_List further down keeps the order for the test that needs it.
  std::sort(names.begin(), names.end());
  return names;
}

void Write_Script(const std::string& path, const std::string& body) {
  Write_File(path, "#!/bin/sh\n" + body);
  // The execute bits are needed because the script's path itself is the archiver command. The
  // scripts see the bundle name as $1 and the packet name as $2, unless the command carries
  // options, which come first.
  chmod(path.c_str(), 0755);
}

std::vector<std::string> Files_In(const std::string& dir) {
  std::vector<std::string> names;
  // A missing directory counts as an empty one here; directory_iterator would throw on it.
  if (!fs::exists(dir)) return names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // The iterator gives names in no fixed order, so they are sorted by byte value: digits, then
  // upper case, then lower case. The lists the tests expect must be written in that same order.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(BundleNameTest, CrcOfBothAddressesThenDigitThenNextCrc) {
  test::ScratchHome home;
  const std::string dir = home.dir() + "/";
  const NetAddress origin{2, 5020, 100, 0};
  const NetAddress destination{2, 5020, 200, 0};
  // The two calls differ only in the weekday: 1 gives "mo" and 0 gives "su", while the hexadecimal
  // part depends on the addresses and stays the same.
  EXPECT_EQ(Bundle_Name(origin, destination, dir, 1).view(), "3a8e4b08.mo0");
  EXPECT_EQ(Bundle_Name(origin, destination, dir, 0).view(), "3a8e4b08.su0");
  // An old upper-case bundle takes its name in any case.
  home.Write("3A8E4B08.MO0", "");
  EXPECT_EQ(Bundle_Name(origin, destination, dir, 1).view(), "3a8e4b08.mo1");
  // Digit 0 is taken by the upper-case file and 1 to 9 are filled here, so the ten names of
  // 3a8e4b08 for Monday are used up. The hexadecimal part then goes up by one and the digit starts
  // again, which gives 3a8e4b09.mo0.
  for (char d = '1'; d <= '9'; ++d) home.Write(std::string("3a8e4b08.mo") + d, "x");
  EXPECT_EQ(Bundle_Name(origin, destination, dir, 1).view(), "3a8e4b09.mo0");
  // A directory of the name is no bundle.
  fs::create_directory(home.Path("3a8e4b09.mo0"));
  EXPECT_EQ(Bundle_Name(origin, destination, dir, 1).view(), "3a8e4b09.mo0");
  EXPECT_EQ(Weekday_Code(6), "sa");
}

// Tests Run_Packer by itself, without a configuration tree: a pack directory holding one packet
// for 2:280/5, and a PackerStatement whose command each test sets through Use. Standard output is
// captured around the Run_Packer calls so that console text does not mix with the test report.
class RunPackerTest : public testing::Test {
 protected:
  void SetUp() override {
    // The trailing separator is part of the value, because file names are put straight behind it,
    // here and in the texts expected from the log.
    pack_dir = home.dir() + "/pack/";
    fs::create_directories(pack_dir);
    Write_File(pack_dir + "0000abcd.pkt", Packet_Bytes({2, 280, 5, 0}));
  }
  void TearDown() override { packer.Done(); }
  // Sets the command as if a PACKER line had given it. It may hold options: Run_Packer puts the
  // bundle name and then the packet name after them.
  void Use(const std::string& command) { packer.packer_command = New_Str(command); }

  test::ScratchHome home;
  LogCapture log;
  PackerStatement packer;
  std::string pack_dir;
};

TEST_F(RunPackerTest, PackedWhenTheBundleIsThereAndThePacketGone) {
  // The archiver runs in the pack directory and gets plain names.
  Write_Script(home.Path("pack.sh"), "shift\ncat \"$2\" >> \"$1\" && rm \"$2\" && pwd > where\n");
  // The option becomes the script's $1 and its shift drops it, which leaves the bundle as $1 and
  // the packet as $2.
  Use(home.Path("pack.sh") + " -x");
  testing::internal::CaptureStdout();
  EXPECT_TRUE(Run_Packer(pack_dir, "0000abcd.pkt", "3a8e4b08.mo0", {2, 280, 5, 0}, packer));
  testing::internal::GetCapturedStdout();
  // The full listing also proves that the second name "0000abcd.pkt.keep", under which a packet is
  // held while the archiver works, is gone after a good run.
  EXPECT_EQ(Files_In(pack_dir), (std::vector<std::string>{"3a8e4b08.mo0", "where"}));
  EXPECT_EQ(Read_File(pack_dir + "where"), fs::canonical(pack_dir).string() + "\n");
  EXPECT_EQ(log.Count(" -x 3a8e4b08.mo0 0000abcd.pkt"), 1) << log.Text();
  EXPECT_EQ(log.Count(" Mail : 0000abcd.pkt moved to 3a8e4b08.mo0 for 2:280/5"), 1);
  EXPECT_FALSE(ErrorFlag);
}

TEST_F(RunPackerTest, AnArchiverEndingWithAnExitCodeFailsAndKeepsThePacket) {
  // Whatever the files look like afterwards, an exit code other than 0 is
  // an error of the run, and the packet stays for the next one.
  const std::string packet = Read_File(pack_dir + "0000abcd.pkt");
  // In the third script $$ is the shell's own process number, so it ends itself with SIGTERM,
  // signal 15, logged as 256 + 15 = 271. A plain exit code is at most 255, so the two kinds cannot
  // be mistaken for each other.
  struct Case {
    const char* body;
    const char* level;
  } cases[] = {
      {"cat \"$2\" >> \"$1\" && rm \"$2\"\nexit 3\n", "3"},  // packed, then says it failed
      {"exit 12\n", "12"},                                   // did nothing
      {"kill -TERM $$\n", "271"},                            // ended by a signal
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    Write_Script(home.Path("fail.sh"), c.body);
    Use(home.Path("fail.sh"));
    // The first script does make a bundle, so each pass removes what the one before may have left.
    // fs::remove only answers false when there is no such file, so the first pass needs no check.
    fs::remove(pack_dir + "3a8e4b08.mo0");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Run_Packer(pack_dir, "0000abcd.pkt", "3a8e4b08.mo0", {2, 280, 5, 0}, packer));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ErrorFlag);
    // ErrorFlag is global and stays set until someone clears it. Clearing it here makes the next
    // pass prove that its own failure set it again.
    ErrorFlag = false;
    EXPECT_EQ(log.Count(std::string("Errorlevel : ") + c.level), 1) << log.Text();
    EXPECT_EQ(log.Count(std::string(" ended with exit code ") + c.level), 1);
    // In the first case the script has already deleted the packet, so equal content here means
    // that Run_Packer brought it back, not just that it was left alone.
    EXPECT_EQ(Read_File(pack_dir + "0000abcd.pkt"), packet);
    EXPECT_FALSE(fs::exists(pack_dir + "0000abcd.pkt.keep"));
    log.Clear();
  }
}

TEST_F(RunPackerTest, APacketTheArchiverLostComesBack) {
  const std::string packet = Read_File(pack_dir + "0000abcd.pkt");
  // This script ends with 0 and makes no bundle, so the exit code alone does not show the failure:
  // Run_Packer has to look for the bundle as well. With the packet removed, its content can only
  // come back from the .keep name.
  Write_Script(home.Path("lose.sh"), "rm \"$2\"\n");
  Use(home.Path("lose.sh"));
  testing::internal::CaptureStdout();
  EXPECT_FALSE(Run_Packer(pack_dir, "0000abcd.pkt", "3a8e4b08.mo0", {2, 280, 5, 0}, packer));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(Files_In(pack_dir), std::vector<std::string>{"0000abcd.pkt"});
  EXPECT_EQ(Read_File(pack_dir + "0000abcd.pkt"), packet);
  EXPECT_EQ(log.Count(" Error creating packed mail : 3a8e4b08.mo0"), 1);
}

TEST_F(RunPackerTest, APacketThatCannotComeBackIsReportedWithTheRenameCode) {
  Write_Script(home.Path("lose.sh"), "rm \"$2\"\n");
  Use(home.Path("lose.sh"));
  // The fault hits the first rename of the run, which is the one that gives the packet its name
  // back. The .keep name must therefore come about without a rename, or the fault would strike
  // there and the listing below would show a .pkt file.
  Fault_Arm(FaultPoint::kRename, 1, EACCES);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(Run_Packer(pack_dir, "0000abcd.pkt", "3a8e4b08.mo0", {2, 280, 5, 0}, packer));
  testing::internal::GetCapturedStdout();
  // Disarmed before the checks, so that an armed fault cannot reach file calls outside the run
  // under test.
  Fault_Disarm_All();
  EXPECT_TRUE(ErrorFlag);
  ErrorFlag = false;
  // The packet stays under its second name for the next run to restore.
  EXPECT_EQ(Files_In(pack_dir), std::vector<std::string>{"0000abcd.pkt.keep"});
  EXPECT_EQ(log.Count(" File Access Denied :  restoring " + pack_dir + "0000abcd.pkt"), 1) << log.Text();
}

TEST_F(RunPackerTest, AMissingArchiverIsErrorlevelMinusTwo) {
  Use("no-such-archiver-here -a");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(Run_Packer(pack_dir, "0000abcd.pkt", "3a8e4b08.mo0", {2, 280, 5, 0}, packer));
  testing::internal::GetCapturedStdout();
  ErrorFlag = false;
  // The value -2 lies outside both the exit codes 0 to 255 and the signal values above 256, so the
  // log tells an archiver that could not be started from one that ran and failed.
  EXPECT_EQ(log.Count("Errorlevel : -2"), 1);
  EXPECT_EQ(log.Count(" Error creating packed mail : 3a8e4b08.mo0"), 1);
  EXPECT_EQ(Files_In(pack_dir), std::vector<std::string>{"0000abcd.pkt"});
}

TEST_F(RunPackerTest, ANameStartingWithMinusIsNoOption) {
  fs::rename(pack_dir + "0000abcd.pkt", pack_dir + "-rf.pkt");
  // The script writes down each argument on a line of its own and then packs as usual. Its rm
  // would read a bare "-rf.pkt" as options, so the packet must come as "./-rf.pkt". The bundle
  // name starts with a hexadecimal digit and needs no such prefix.
  Write_Script(home.Path("args.sh"), "printf '%s\\n' \"$@\" > args\ncat \"$2\" >> \"$1\" && rm \"$2\"\n");
  Use(home.Path("args.sh"));
  testing::internal::CaptureStdout();
  EXPECT_TRUE(Run_Packer(pack_dir, "-rf.pkt", "3a8e4b08.mo0", {2, 280, 5, 0}, packer));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(Read_File(pack_dir + "args"), "3a8e4b08.mo0\n./-rf.pkt\n");
}

TEST_F(RunPackerTest, APacketAnotherRunIsPackingIsLeftToIt) {
  Write_File(pack_dir + "0000abcd.pkt.keep", "x");
  // The other process stands for a second run that is busy with this packet. The assertion on
  // held() stops the test if the hold failed, since the steps after it would then prove nothing.
  HolderProcessForTest other_run(pack_dir + "0000abcd.pkt.keep", 0x40);
  ASSERT_TRUE(other_run.held());
  // With only the .keep name left the directory looks as it does after a killed run, and only the
  // hold tells the difference. Restore_Kept_Packets must therefore respect the hold and not rename
  // the file.
  fs::remove(pack_dir + "0000abcd.pkt");
  Restore_Kept_Packets(pack_dir);
  EXPECT_EQ(Files_In(pack_dir), std::vector<std::string>{"0000abcd.pkt.keep"});
  // Now a packet of the plain name is there again, but its .keep name still belongs to the other
  // run. Run_Packer must refuse without starting the archiver, and both files must survive.
  Write_File(pack_dir + "0000abcd.pkt", "y");
  Write_Script(home.Path("pack.sh"), "cat \"$2\" >> \"$1\" && rm \"$2\"\n");
  Use(home.Path("pack.sh"));
  testing::internal::CaptureStdout();
  EXPECT_FALSE(Run_Packer(pack_dir, "0000abcd.pkt", "3a8e4b08.mo0", {2, 280, 5, 0}, packer));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(Files_In(pack_dir), (std::vector<std::string>{"0000abcd.pkt", "0000abcd.pkt.keep"}));
}

TEST_F(RunPackerTest, AKeptLinkOfAKilledRunRestoresItsPacket) {
  // Two states that a killed run can leave. 0000abcd.pkt exists only as .keep and gets its plain
  // name back; 00001111.pkt exists under both names, so the .keep one is dropped and the packet
  // stays.
  fs::rename(pack_dir + "0000abcd.pkt", pack_dir + "0000abcd.pkt.keep");
  Write_File(pack_dir + "00001111.pkt", "y");
  Write_File(pack_dir + "00001111.pkt.keep", "y");
  Restore_Kept_Packets(pack_dir);
  EXPECT_EQ(Files_In(pack_dir), (std::vector<std::string>{"00001111.pkt", "0000abcd.pkt"}));
}

// PACKPKT over a pack directory and an outbound or netmail folder.
class PackPktTest : public test::ActionFixture {
 protected:
  void SetUp() override {
    test::ActionFixture::SetUp();
    // The outbound area's row, until the folder registers its own.
    static const StatementRow kBinkAreaRow[] = {
        Statement_Row<BinkArea, &BinkArea::BinkArea_Init>(kStmtBINKAREA)};
    std::optional<FactoryEntry> entry = Factory_Entry(kStmtBINKAREA);
    // The row is registered only while the factory knows the code but has no maker for it, so that
    // neither a later test nor a program that registers BINKAREA itself does it twice. The rows
    // are static so that they outlive this call.
    if (entry && entry->make == nullptr) Register_Statement_Rows(kBinkAreaRow);
    Clock_Fix_For_Test(kMonday);
    pack_dir = home.Path("pack") + "/";
    fs::create_directories(pack_dir);
    fs::create_directories(home.Path("outb"));
    // The STUB archiver just appends the packet's bytes to the bundle and deletes the packet. A
    // bundle's size is then the sum of its packets' sizes, and text from a packet can be searched
    // for inside the bundle.
    Write_Script(home.Path("pack.sh"), "cat \"$2\" >> \"$1\" && rm \"$2\"\n");
  }
  void TearDown() override {
    Clock_Release_For_Test();
    test::ActionFixture::TearDown();
  }
  // The configuration: a PKTAREA on the pack directory, a BINKAREA and the
  // netmail folder, then `lines`.
  bool Configure(const std::string& lines) {
    // Puts the areas PACK, OUT and NETMAIL and the packer STUB before `lines`, so a test can name
    // them at once. A test that goes on to Run_Pack must end `lines` with its PACKPKT statement,
    // because Statement_At_End takes the last top-level one.
    Build_Tree(home,
               "MAINADDRESS 2:280/1\nFIDOAREA " + home.Path("NETMAIL") + " NETMAIL\nPKTAREA " + pack_dir +
                   " PACK\nBINKAREA " + home.Path("outb") + " OUT\nPACKER STUB " + home.Path("pack.sh") +
                   "\n" + lines,
               tree);
    return tree.ok;
  }
  // Null when the last statement is of another type, in which case Run_Pack answers false. The
  // tree must hold at least one statement, since back() on an empty list is undefined.
  PackPktStatement* Statement_At_End() { return dynamic_cast<PackPktStatement*>(tree.Top().back()); }
  bool Run_Pack() {
    PackPktStatement* pack = Statement_At_End();
    if (pack == nullptr) return false;
    Message m;
    // The console output is kept in `screen` instead of being dropped, so that a failing check can
    // print it beside the log.
    testing::internal::CaptureStdout();
    bool ok = pack->Execute(m);
    screen = testing::internal::GetCapturedStdout();
    return ok;
  }
  void Packet(const std::string& name, const NetAddress& destination, const std::string& filler = "m") {
    Write_File(pack_dir + name, Packet_Bytes(destination, filler));
  }

  std::string pack_dir;
  std::string screen;
};

TEST_F(PackPktTest, LineErrors) {
  // A missing word is reported with the statement's name, also when only the target is absent. An
  // unknown first word is reported as a pktarea, an unknown target or data name as a block.
  struct Case {
    const char* line;
    const char* error;
  } cases[] = {
      {"PACKPKT\n", "AreaName Missing on Statement : PACKPKT"},
      {"PACKPKT INSESSIONSKIP\n", "AreaName Missing on Statement : PACKPKT"},
      {"PACKPKT PACK\n", "AreaName Missing on Statement : PACKPKT"},
      {"PACKPKT NOPE OUT\n", "Pktarea Not Defined : NOPE"},
      {"PACKPKT PACK NOPE\n", "Block Not Defined : NOPE"},
      {"PACKPKT PACK OUT NOPE\n", "Block Not Defined : NOPE"},
  };
  for (const Case& c : cases) {
    log.Clear();
    EXPECT_FALSE(Configure(c.line)) << c.line;
    EXPECT_EQ(log.Count(c.error), 1) << c.line << log.Text();
  }
  ErrorFlag = false;
  // The single data name after the target is recognised by its kind: R is a ROUTING block, so it
  // lands in routing_data although no ADDRESSPACKER block comes before it.
  EXPECT_TRUE(Configure("DATA ROUTING R\n2:280/2 2:280/5\n#END# DATA\nPACKPKT INSESSIONSKIP PACK OUT R\n"));
  EXPECT_TRUE(Statement_At_End()->in_session_skip);
  EXPECT_NE(Statement_At_End()->routing_data, nullptr);
}

TEST_F(PackPktTest, BinkareaBundlesANodesPacketsAndGrowsTheBundleNextRun) {
  ASSERT_TRUE(Configure("DATA ADDRESSPACKER AP\n2:280/* STUB\n#END# DATA\nPACKPKT PACK OUT AP\n"));
  Packet("00000001.pkt", {2, 280, 5, 0}, "a");
  Packet("00000002.pkt", {2, 280, 5, 0}, "b");
  Packet("00000003.pkt", {2, 280, 6, 0}, "c");
  Write_File(pack_dir + "old.tu0", "");   // an empty bundle of another day goes
  Write_File(pack_dir + "keep.mo3", "");  // one of today stays
  const std::string dir = fs::canonical(pack_dir).string() + "/";
  // For a BINKAREA the name is computed from an origin with the zone alone, {2, 0, 0, 0}, though
  // the main address is 2:280/1. The netmail tests below use the full {2, 280, 1, 0}, so the same
  // node gets a different bundle name there.
  const PString b5 = Bundle_Name({2, 0, 0, 0}, {2, 280, 5, 0}, dir, 1);
  const PString b6 = Bundle_Name({2, 0, 0, 0}, {2, 280, 6, 0}, dir, 1);
  ASSERT_TRUE(Run_Pack());
  EXPECT_EQ(Files_In(pack_dir),
            (std::vector<std::string>{std::string(b5.view()), std::string(b6.view()), "keep.mo3"}));
  // The flow file's name is the net and node as four hexadecimal digits each: 280 is 0118 and 5 is
  // 0005. The "#" tells the mailer to truncate the file once it is sent, the usual mark for a
  // bundle.
  EXPECT_EQ(Read_File(home.Path("outb/01180005.flo")), "#" + dir + std::string(b5.view()) + "\r\n");
  EXPECT_EQ(Read_File(home.Path("outb/01180006.flo")), "#" + dir + std::string(b6.view()) + "\r\n");
  // Fillers "a" and "b" are equally long, so two packets in the bundle make exactly twice the size
  // of one; the next run makes it three times.
  EXPECT_EQ(Read_File(pack_dir + std::string(b5.view())).size(),
            2 * Packet_Bytes({2, 280, 5, 0}, "a").size());

  // Next run: the new packet goes into the waiting bundle, no new line.
  Packet("00000004.pkt", {2, 280, 5, 0}, "d");
  ASSERT_TRUE(Run_Pack());
  EXPECT_EQ(Read_File(pack_dir + std::string(b5.view())).size(),
            3 * Packet_Bytes({2, 280, 5, 0}, "a").size());
  EXPECT_EQ(Read_File(home.Path("outb/01180005.flo")), "#" + dir + std::string(b5.view()) + "\r\n");

  // The bundle sent and gone: its line goes, with the comment before it.
  Write_File(home.Path("outb/01180006.flo"),
             "; note\r\n#" + dir + std::string(b6.view()) + "\r\n~/sent/file\r\n/other/file");
  // Only the line of the vanished bundle and the comment right above it may go. The "~" line,
  // which marks a file as already sent, and the last line without an end must come through byte
  // for byte.
  fs::remove(pack_dir + std::string(b6.view()));
  ASSERT_TRUE(Run_Pack());
  EXPECT_EQ(Read_File(home.Path("outb/01180006.flo")), "~/sent/file\r\n/other/file");
  EXPECT_EQ(log.Count("Attach for non existant Bundle " + dir + std::string(b6.view()) + " deleted"), 1);
}

TEST_F(PackPktTest, TheFlowLineNamesABundleOnlyOnceItIsWholeUnderTheBusyFlag) {
  // While the archiver works, a mailer finds the node busy and no line for
  // the bundle being made; a record beside the bundle holds the line.
  Write_Script(home.Path("look.sh"),
               "cat ../outb/01180005.flo >> ../seen 2>/dev/null\n"
               "ls ../outb/01180005.bsy \"$1.line\" >> ../seen 2>/dev/null\n"
               "cat \"$2\" >> \"$1\" && rm \"$2\"\n");
  // This archiver fails at once for node 6, in the same run in which node 5 is packed, so the test
  // also shows that one node's failure does not stop the others.
  Write_Script(home.Path("fail.sh"), "exit 1\n");
  ASSERT_TRUE(Configure("PACKER LOOK " + home.Path("look.sh") + "\nPACKER FAIL " + home.Path("fail.sh") +
                        "\nDATA ADDRESSPACKER AP\n2:280/5 LOOK\n2:280/6 FAIL\n#END# DATA\nPACKPKT PACK OUT AP\n"));
  Write_File(home.Path("outb/01180006.flo"), "/some/file\r\n");
  Packet("00000001.pkt", {2, 280, 5, 0}, "a");
  Packet("00000002.pkt", {2, 280, 6, 0}, "b");
  const std::string dir = fs::canonical(pack_dir).string() + "/";
  const std::string line = "#" + dir + std::string(Bundle_Name({2, 0, 0, 0}, {2, 280, 5, 0}, dir, 1).view()) + "\r\n";
  Packet("00000003.pkt", {2, 280, 5, 0}, "c");
  // The name starts after the "#" and the directory and is 12 characters long: eight hexadecimal
  // digits, the dot and three more.
  const std::string bundle = line.substr(1 + dir.size(), 12);
  ASSERT_TRUE(Run_Pack());
  // The first archiver run makes the bundle with no line there; the second
  // grows it with the line there and the record gone.
  EXPECT_EQ(Read_File(home.Path("seen")),
            "../outb/01180005.bsy\n" + bundle + ".line\n" + line + "../outb/01180005.bsy\n")
      << log.Text();
  EXPECT_EQ(Read_File(home.Path("outb/01180005.flo")), line);
  // The busy flag that both archiver runs saw must be released at the end, or the mailer would
  // never call on this node.
  EXPECT_FALSE(fs::exists(home.Path("outb/01180005.bsy")));
  // The archiver that failed keeps its packet, and its node's file no line.
  EXPECT_EQ(Read_File(home.Path("outb/01180006.flo")), "/some/file\r\n");
  // The exact listing shows that no ".line" record is left either, neither for the bundle that got
  // its line nor for the one that was never made.
  EXPECT_EQ(Files_In(pack_dir), (std::vector<std::string>{"00000002.pkt", bundle}));
  EXPECT_TRUE(ErrorFlag);
  ErrorFlag = false;
}

TEST_F(PackPktTest, ABundleNoLineNamesGetsItsLineFromTheNextRun) {
  // A run that ended between the archiver and the line left the bundle and
  // its record; the next run writes the line once, also when the node has
  // no new packet. A record whose bundle is missing or empty is dropped.
  Write_Script(home.Path("pack.sh"), "cat \"$2\" >> \"$1\" && rm \"$2\"\n");
  ASSERT_TRUE(Configure("PACKER P " + home.Path("pack.sh") +
                        "\nDATA ADDRESSPACKER AP\n2:280/* P\n#END# DATA\nPACKPKT PACK OUT AP\n"));
  const std::string dir = fs::canonical(pack_dir).string() + "/";
  auto record = [&](const std::string& bundle, uint16_t node, const std::string& content) {
    // Builds the record by hand: zone, net, node and point as 16-bit words with the low byte
    // first, so 280 (0x0118) is written as 18 01. After these eight bytes come the flavour letter,
    // here "h" for a .hlo file, and the whole flow line.
    std::string r;
    for (uint16_t word : {uint16_t{2}, uint16_t{280}, node, uint16_t{0}}) {
      r += static_cast<char>(word & 0xFF);
      r += static_cast<char>(word >> 8);
    }
    Write_File(pack_dir + bundle + ".line", r + "h#" + dir + bundle + "\r\n");
    if (!content.empty()) Write_File(pack_dir + bundle, content);
  };
  // One record for each outcome: the first bundle is whole and unnamed and gets its line, the
  // second is missing because empty content creates no file, and the third is already named by its
  // flow file, so a second line would send it twice.
  record("0000aaaa.mo0", 5, "zipped");
  record("0000bbbb.mo0", 6, "");
  record("0000cccc.mo0", 7, "zipped");
  Write_File(home.Path("outb/01180007.hlo"), "#" + dir + "0000cccc.mo0\r\n");
  ASSERT_TRUE(Run_Pack());
  EXPECT_EQ(Read_File(home.Path("outb/01180005.hlo")), "#" + dir + "0000aaaa.mo0\r\n");
  EXPECT_FALSE(fs::exists(home.Path("outb/01180006.hlo")));
  EXPECT_EQ(Read_File(home.Path("outb/01180007.hlo")), "#" + dir + "0000cccc.mo0\r\n");
  EXPECT_EQ(Files_In(pack_dir), (std::vector<std::string>{"0000aaaa.mo0", "0000cccc.mo0"}));
  EXPECT_EQ(log.Count("Creating Attach : 0000aaaa.mo0 for 2:280/5 (left by an earlier run)"), 1)
      << log.Text();
  ASSERT_TRUE(Run_Pack());
  EXPECT_EQ(Read_File(home.Path("outb/01180005.hlo")), "#" + dir + "0000aaaa.mo0\r\n");
}

TEST_F(PackPktTest, APacketWhoseNameTheBundleHoldsIsRenamedBeforeItIsPacked) {
  // An archiver replaces an entry of the same name: the waiting packet of
  // that name would be lost.
  if (!Have_Zip()) GTEST_SKIP() << "zip is not installed";
  ASSERT_TRUE(
      Configure("PACKER ZIP zip -q -j -m\nDATA ADDRESSPACKER AP\n2:280/* ZIP\n#END# DATA\n"
                "PACKPKT PACK OUT AP\n"));
  Packet("00000001.pkt", {2, 280, 5, 0}, "first");
  ASSERT_TRUE(Run_Pack());
  Packet("00000001.pkt", {2, 280, 5, 0}, "second");
  // Fixes the next generated packet name, so the renamed packet must be 00000100.pkt. The second
  // packet reuses the name 00000001.pkt on purpose, since the bundle already holds an entry of
  // that name.
  Packet_Name_Counter_Set(0x100);
  ASSERT_TRUE(Run_Pack());
  const std::string dir = fs::canonical(pack_dir).string() + "/";
  const std::string bundle(Bundle_Name({2, 0, 0, 0}, {2, 280, 5, 0}, dir, 1).view());
  std::vector<std::string> names = Zip_Names(pack_dir + Files_In(pack_dir)[0]);
  EXPECT_EQ(names, (std::vector<std::string>{"00000001.pkt", "00000100.pkt"})) << log.Text();
  EXPECT_EQ(log.Count("00000001.pkt renamed 00000100.pkt : "), 1);
}

TEST_F(PackPktTest, WithoutAPackerPacketsAreAttachedAsTheyAreAndMerged) {
  ASSERT_TRUE(Configure("DATA ROUTING R\n2:280/5 2:280/6\n#END# DATA\nPACKPKT PACK OUT R\n"));
  // Empty packets: a merge reads the messages, and sets aside a packet
  // that does not read whole.
  Packet("00000001.pkt", {2, 280, 5, 0}, "");
  Packet("00000002.pkt", {2, 280, 6, 0}, "");  // routed to 2:280/5
  ASSERT_TRUE(Run_Pack());
  std::vector<std::string> left = Files_In(pack_dir);
  // Both packets end up with 2:280/5, one by its own address and one by routing, and are merged
  // into a single file. Which of the two names survives is not fixed here, so the expected line
  // takes whatever name is left.
  ASSERT_EQ(left.size(), 1u);
  const std::string dir = fs::canonical(pack_dir).string() + "/";
  // With no packer the packet itself is attached, and "^" tells the mailer to delete it after
  // sending; bundles get "#" instead.
  EXPECT_EQ(Read_File(home.Path("outb/01180005.flo")), "^" + dir + left[0] + "\r\n");
  EXPECT_FALSE(fs::exists(home.Path("outb/01180006.flo")));
}

TEST_F(PackPktTest, APacketWithABlankOrWildcardInItsNameStaysUnattached) {
  // A flow line names its file by its first word, looked up as a mask:
  // "a b.pkt" would be read back as "a", its line cut as stale and written
  // again on every run; "c*.pkt" names any file, and its line outlives the
  // packet once that is merged into another attach of the node.
  ASSERT_TRUE(Configure("PACKPKT PACK OUT\n"));
  Packet("a b.pkt", {2, 280, 5, 0}, "a");
  Packet("c*.pkt", {2, 280, 5, 0}, "c");
  Packet("d?.pkt", {2, 280, 5, 0}, "d");
  // Three packets in two runs give the six log lines checked below. The second run shows that the
  // packets stay refused and that nothing was attached in between.
  for (int run = 0; run < 2; ++run) ASSERT_TRUE(Run_Pack());
  EXPECT_EQ(Files_In(pack_dir), (std::vector<std::string>{"a b.pkt", "c*.pkt", "d?.pkt"}));
  EXPECT_FALSE(fs::exists(home.Path("outb/01180005.flo")));
  EXPECT_EQ(log.Count(".pkt not attached : blank or wildcard in the name"), 6) << log.Text();
}

TEST_F(PackPktTest, APackerItemsHoldGivesAHoldFlowFileAndALastLineGetsItsEnd) {
  ASSERT_TRUE(Configure("DATA ADDRESSPACKER AP\n2:280/5 STUB HOLD\n#END# DATA\nPACKPKT PACK OUT AP\n"));
  // The existing line has no end. Without one added first, the new text would run into it as
  // "/some/file#..." and both names would be lost to the mailer.
  Write_File(home.Path("outb/01180005.hlo"), "/some/file");
  Packet("00000001.pkt", {2, 280, 5, 0});
  const std::string dir = fs::canonical(pack_dir).string() + "/";
  const PString bundle = Bundle_Name({2, 0, 0, 0}, {2, 280, 5, 0}, dir, 1);
  ASSERT_TRUE(Run_Pack());
  EXPECT_EQ(Read_File(home.Path("outb/01180005.hlo")),
            "/some/file\r\n#" + dir + std::string(bundle.view()) + "\r\n");
  EXPECT_FALSE(fs::exists(home.Path("outb/01180005.flo")));
}

TEST_F(PackPktTest, ABusyFlowFileGetsAnInterimFileFoldedNextRun) {
  ASSERT_TRUE(Configure("PACKPKT PACK OUT\n"));
  // Keeps the wait short, because the flow file stays held for the whole first run and each
  // further attempt would only cost time.
  LockRetryLimit = 2;
  Packet("00000001.pkt", {2, 280, 5, 0});
  const std::string dir = fs::canonical(pack_dir).string() + "/";
  {
    // The holder lives in this inner block, so the file is released before the second run, which
    // can then fold the interim file into the flow file.
    HolderProcessForTest holder(home.Path("outb/01180005.flo"), 0x12);
    ASSERT_TRUE(holder.held());
    ASSERT_TRUE(Run_Pack());
  }
  ErrorFlag = false;
  const std::string line = "^" + dir + "00000001.pkt\r\n";
  std::string interim = Read_File(pack_dir + "00000000.fif");
  // Eight bytes stand before the line, as many as the four address words in the ".line" records
  // above. The line follows them directly, with no flavour letter in between.
  ASSERT_EQ(interim.size(), 8 + line.size()) << log.Text() << screen;
  EXPECT_EQ(interim.substr(8), line);
  EXPECT_EQ(Read_File(home.Path("outb/01180005.flo")), "");
  ASSERT_TRUE(Run_Pack());
  EXPECT_FALSE(fs::exists(pack_dir + "00000000.fif"));
  EXPECT_EQ(Read_File(home.Path("outb/01180005.flo")), line);
}

TEST_F(PackPktTest, APackDirectoryTooLongForASubjectIsRefused) {
  // 71 characters hold the directory, "#" and a bundle name; a flow line
  // holds 254.
  const std::string deep = home.Path(std::string(60, 'd'));
  fs::create_directories(deep);
  const std::string head = "MAINADDRESS 2:280/1\nFIDOAREA " + home.Path("NETMAIL") + " NETMAIL\nPKTAREA " +
                           deep + " PACK\nBINKAREA " + home.Path("outb") + " OUT\n";
  Build_Tree(home, head + "PACKPKT PACK NETMAIL\n", tree);
  EXPECT_FALSE(tree.ok);
  EXPECT_EQ(log.Count(fs::canonical(deep).string()), 1) << log.Text();
  ErrorFlag = false;
  Build_Tree(home, head + "PACKPKT PACK OUT\n", tree);
  EXPECT_TRUE(tree.ok);
}

}  // namespace
}  // namespace zelnor

namespace zelnor {
namespace {

// The subject and attribute word of each *.msg of the folder, by number.
struct StoredMessage {
  std::string from;
  std::string subject;
  uint16_t attributes = 0;
};

std::vector<StoredMessage> Messages_In(const std::string& dir) {
  std::vector<std::string> names = Files_In(dir);
  std::vector<StoredMessage> out;
  for (const std::string& name : names) {
    if (name.size() < 4 || name.substr(name.size() - 4) != ".msg") continue;
    std::string bytes = Read_File(dir + "/" + name);
    // A stored message starts with a fixed header of 190 bytes, and the offsets read below lie
    // inside it. Anything shorter is passed over, so a message cut off within its header is not
    // counted.
    if (bytes.size() < 190) continue;
    StoredMessage m;
    // The strings in the header end with a zero byte, so building from c_str() stops at the end of
    // the text. The sender is at offset 0 and the subject at 72.
    m.from = std::string(bytes.c_str());
    m.subject = std::string(bytes.c_str() + 72);
    // The attribute word has its low byte first: bytes 10 01 give 0x0110. The casts to unsigned
    // keep a byte of 0x80 or more from being sign-extended into the high half.
    m.attributes =
        static_cast<uint16_t>(static_cast<uint8_t>(bytes[186]) | static_cast<uint8_t>(bytes[187]) << 8);
    // The list follows the text order of the file names, in which 10.msg comes before 2.msg. Tests
    // that look at stored[0] therefore first assert that there is exactly one message.
    out.push_back(m);
  }
  return out;
}

TEST_F(PackPktTest, FidoareaAttachIsExtendedNextRunAndAForgedOneIsLeftAlone) {
  ASSERT_TRUE(Configure("DATA ADDRESSPACKER AP\n2:280/* STUB\n#END# DATA\nPACKPKT PACK NETMAIL AP\n"));
  // With BinkleyMode set the subject carries the "#" in front of the path. The archiver test
  // further down does not set it and expects the bare path.
  BinkleyMode = true;
  const std::string dir = fs::canonical(pack_dir).string() + "/";
  const PString bundle = Bundle_Name({2, 280, 1, 0}, {2, 280, 5, 0}, dir, 1);
  Packet("00000001.pkt", {2, 280, 5, 0}, "a");
  Packet("00000002.pkt", {2, 280, 5, 0}, "b");
  ASSERT_TRUE(Run_Pack());
  std::vector<StoredMessage> stored = Messages_In(home.Path("NETMAIL"));
  ASSERT_EQ(stored.size(), 1u) << log.Text();
  EXPECT_EQ(stored[0].from, "ZelnorMail");
  EXPECT_EQ(stored[0].subject, "#" + dir + std::string(bundle.view()));
  EXPECT_EQ(stored[0].attributes & 0x0110, 0x0110);  // FILE and LOCAL
  EXPECT_EQ(Files_In(pack_dir), std::vector<std::string>{std::string(bundle.view())});

  Packet("00000003.pkt", {2, 280, 5, 0}, "c");
  ASSERT_TRUE(Run_Pack());
  EXPECT_EQ(Messages_In(home.Path("NETMAIL")).size(), 1u);
  EXPECT_EQ(Read_File(pack_dir + std::string(bundle.view())).size(),
            3 * Packet_Bytes({2, 280, 5, 0}, "a").size());

  // A message from elsewhere that calls itself ours never gets a packet.
  Statement* netmail = nullptr;
  for (Statement* s : tree.Top())
    if (s->Get_Name().view() == "NETMAIL") netmail = s;
  ASSERT_NE(netmail, nullptr);
  // The forged message has the right sender name, the FILE attribute and the path of a bundle that
  // exists, but it is addressed to 2:280/6. If PACKPKT took it for its own, packet 4 would go into
  // the bundle waiting for 2:280/5.
  Message forged;
  Fill(forged);
  forged.from_name = New_Str("ZelnorMail");
  forged.to_address = {2, 280, 6, 0};
  forged.subject = New_Str(dir + std::string(bundle.view()));
  forged.attributes.add(kAttrFILE);
  ASSERT_TRUE(dynamic_cast<MessageArea*>(netmail)->Add_Message(forged));
  const std::size_t before = Read_File(pack_dir + std::string(bundle.view())).size();
  Packet("00000004.pkt", {2, 280, 6, 0}, "d");
  ASSERT_TRUE(Run_Pack());
  EXPECT_EQ(Read_File(pack_dir + std::string(bundle.view())).size(), before);
  // The three messages are the attach for 2:280/5, the forged one, and a new attach made for
  // packet 4 because the forged one was not accepted.
  EXPECT_EQ(Messages_In(home.Path("NETMAIL")).size(), 3u);

  // The bundle sent: its attach goes.
  fs::remove(pack_dir + std::string(bundle.view()));
  // The forged message names the removed bundle too, yet only the genuine attach is deleted, so
  // three messages become two.
  ASSERT_TRUE(Run_Pack());
  EXPECT_EQ(log.Count("Attach for non existant Bundle deleted : #" + dir + std::string(bundle.view())), 1);
  EXPECT_EQ(Messages_In(home.Path("NETMAIL")).size(), 2u);
}

TEST_F(PackPktTest, TheAttachMessageNamesANewBundleBeforeTheArchiverRunsAndGoesWhenItFails) {
  // A run killed while the archiver works must leave no bundle that no
  // message names: such a bundle would never be sent.
  Write_Script(home.Path("look.sh"),
               "grep -l -a \"$1\" ../NETMAIL/*.msg > ../seen5\ncat \"$2\" >> \"$1\" && rm \"$2\"\n");
  // grep -l prints the files that contain the bundle name, and -a makes it search them although
  // their headers are binary. An empty seen file would mean that the archiver started before the
  // message was stored. The relative paths work because the archiver runs in the pack directory.
  Write_Script(home.Path("fail.sh"), "grep -l -a \"$1\" ../NETMAIL/*.msg > ../seen6\nexit 1\n");
  ASSERT_TRUE(Configure(
      "PACKER LOOK " + home.Path("look.sh") + "\nPACKER FAIL " + home.Path("fail.sh") +
      "\nDATA ADDRESSPACKER AP\n2:280/5 LOOK\n2:280/6 FAIL\n#END# DATA\nPACKPKT PACK NETMAIL AP\n"));
  const std::string dir = fs::canonical(pack_dir).string() + "/";
  const std::string bundle(Bundle_Name({2, 280, 1, 0}, {2, 280, 5, 0}, dir, 1).view());
  Packet("00000001.pkt", {2, 280, 5, 0}, "a");
  Packet("00000002.pkt", {2, 280, 6, 0}, "b");
  Packet("00000003.pkt", {2, 280, 5, 0}, "c");
  const std::string failing = Read_File(pack_dir + "00000002.pkt");
  ASSERT_TRUE(Run_Pack());
  // Both archivers found their node's message stored; the one that failed
  // took it with it, and its packet stays as it was.
  EXPECT_FALSE(Read_File(home.Path("seen5")).empty()) << log.Text();
  EXPECT_FALSE(Read_File(home.Path("seen6")).empty());
  std::vector<StoredMessage> stored = Messages_In(home.Path("NETMAIL"));
  ASSERT_EQ(stored.size(), 1u) << log.Text();
  EXPECT_EQ(stored[0].subject, dir + bundle);
  EXPECT_EQ(Files_In(pack_dir), (std::vector<std::string>{"00000002.pkt", bundle}));
  EXPECT_EQ(Read_File(pack_dir + "00000002.pkt"), failing);
  // Both packets for 2:280/5 are in the bundle while only one message is stored: the second packet
  // went into the attach that the first had made.
  EXPECT_EQ(Read_File(pack_dir + bundle).size(), 2 * Packet_Bytes({2, 280, 5, 0}, "a").size());
  EXPECT_TRUE(ErrorFlag);  // the archiver's exit code
  ErrorFlag = false;
}

TEST_F(PackPktTest, AnAttachMessageThatCannotBeStoredLeavesThePacketUnpacked) {
  ASSERT_TRUE(Configure("DATA ADDRESSPACKER AP\n2:280/* STUB\n#END# DATA\nPACKPKT PACK NETMAIL AP\n"));
  Packet("00000001.pkt", {2, 280, 5, 0}, "a");
  const std::string packet = Read_File(pack_dir + "00000001.pkt");
  // The new message appears under its number by a rename.
  Fault_Arm(FaultPoint::kRename, 1, EIO);
  // The answer is not checked; what counts is that the failure shows in ErrorFlag and the log. The
  // message is stored before the archiver would start, so when that fails the packet must still be
  // there unpacked.
  Run_Pack();
  Fault_Disarm_All();
  EXPECT_TRUE(ErrorFlag);
  ErrorFlag = false;
  EXPECT_EQ(log.Count("Failed creating mail attach message for : 2:280/5"), 1) << log.Text();
  EXPECT_EQ(Files_In(pack_dir), std::vector<std::string>{"00000001.pkt"});
  EXPECT_EQ(Read_File(pack_dir + "00000001.pkt"), packet);
  EXPECT_TRUE(Messages_In(home.Path("NETMAIL")).empty());
  // The next run attaches it.
  ASSERT_TRUE(Run_Pack());
  EXPECT_EQ(Messages_In(home.Path("NETMAIL")).size(), 1u);
  EXPECT_EQ(Files_In(pack_dir).size(), 1u);
  EXPECT_FALSE(fs::exists(pack_dir + "00000001.pkt"));
}

TEST_F(PackPktTest, AMissingPackDirectoryEndsTheStatementWithAnError) {
  ASSERT_TRUE(Configure("PACKPKT PACK OUT\n"));
  // The directory must exist while the configuration is read and vanish before the run. Execute
  // then answers false, unlike for a busy node or an area in a scan, where it answers true.
  fs::remove_all(pack_dir);
  EXPECT_FALSE(Run_Pack());
  EXPECT_TRUE(ErrorFlag);
  ErrorFlag = false;
}

}  // namespace
}  // namespace zelnor

namespace zelnor {
namespace {

bool Have_Program(const char* name) {
  // Looks only in these three directories, not along PATH. A program installed elsewhere just
  // leads to the test being skipped.
  for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"})
    if (fs::exists(std::string(dir) + name)) return true;
  return false;
}

std::string Unzip_List(const std::string& bundle) {
  // Returns unzip's listing as it comes, one name a line in archive order, so a caller can check
  // the sequence of the packets. It is empty when the command cannot be started.
  std::string out;
  FILE* p = popen(("unzip -Z1 '" + bundle + "'").c_str(), "r");
  if (p == nullptr) return out;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
  pclose(p);
  return out;
}

TEST_F(PackPktTest, ZipPacksANodesPacketsIntoOneBundleAndUnzipGivesThemBack) {
  if (!Have_Program("zip") || !Have_Program("unzip")) GTEST_SKIP() << "zip or unzip not installed";
  ASSERT_TRUE(Configure(
      "PACKER ZIP zip -j -m\nDATA ADDRESSPACKER AP\n2:280/5 ZIP\n#END# DATA\nPACKPKT PACK OUT AP\n"));
  const std::string dir = fs::canonical(pack_dir).string() + "/";
  const std::string bundle(Bundle_Name({2, 0, 0, 0}, {2, 280, 5, 0}, dir, 1).view());
  Packet("00000001.pkt", {2, 280, 5, 0}, "first");
  Packet("00000002.pkt", {2, 280, 5, 0}, "second");
  const std::string first = Read_File(pack_dir + "00000001.pkt");
  ASSERT_TRUE(Run_Pack());
  EXPECT_EQ(Files_In(pack_dir), std::vector<std::string>{bundle}) << log.Text();
  EXPECT_EQ(Read_File(home.Path("outb/01180005.flo")), "#" + dir + bundle + "\r\n");
  // The order is part of the check: within one run packet 2 went in before packet 1. The packet of
  // the next run is added behind both, which shows that the archive was extended and not made
  // anew.
  EXPECT_EQ(Unzip_List(pack_dir + bundle), "00000002.pkt\n00000001.pkt\n");

  Packet("00000003.pkt", {2, 280, 5, 0}, "third");
  ASSERT_TRUE(Run_Pack());
  EXPECT_EQ(Unzip_List(pack_dir + bundle), "00000002.pkt\n00000001.pkt\n00000003.pkt\n");
  EXPECT_EQ(Read_File(home.Path("outb/01180005.flo")), "#" + dir + bundle + "\r\n");

  // Unpacked, a packet is the very file that went in.
  fs::create_directories(home.Path("unpacked"));
  ASSERT_EQ(std::system(("unzip -q -d '" + home.Path("unpacked") + "' '" + pack_dir + bundle + "'").c_str()),
            0);
  EXPECT_EQ(Read_File(home.Path("unpacked/00000001.pkt")), first);
}

}  // namespace
}  // namespace zelnor

namespace zelnor {
namespace {

// A node lock that a mailer holds for every node.
class RefusingSemaphore : public SemaphoreItem {
 public:
  bool Match(uint8_t, DataItem&) override { return true; }
  // Refusing each lock makes every node look as if it were in session, with no mailer and no busy
  // file needed.
  bool Acquire(const NetAddress&) override { return false; }
  void Release(const NetAddress&) override {}
  void Release_All() override {}
};

// Hands out the same refusing item for any lookup, so PACKPKT meets a refused lock whichever way
// it searches the semaphore data. The item belongs to the definition, so the definition must
// outlive the run that uses it.
class RefusingDefinition : public DataDefinition {
 public:
  DataItem* First_Item() override { return &item; }
  DataItem* Find_Item(uint8_t, DataItem&) override { return &item; }

 private:
  RefusingSemaphore item;
};

TEST_F(PackPktTest, ANodeInSessionIsLeftForALaterRun) {
  ASSERT_TRUE(Configure("DATA ADDRESSPACKER AP\n2:280/* STUB\n#END# DATA\nPACKPKT PACK OUT AP\n"));
  const std::string dir = fs::canonical(pack_dir).string() + "/";
  // The waiting bundle and its flow line give the run an attach that it would normally extend, so
  // the refusal has to hold back the extending as well as a new attach.
  Write_File(pack_dir + "0a0b0c0d.mo0", "bundle");
  Write_File(home.Path("outb/01180005.flo"), "#" + dir + "0a0b0c0d.mo0\r\n");
  Packet("00000001.pkt", {2, 280, 5, 0});
  RefusingDefinition session;
  Statement_At_End()->semaphore_data = &session;
  ASSERT_TRUE(Run_Pack());
  EXPECT_EQ(Files_In(pack_dir), (std::vector<std::string>{"00000001.pkt", "0a0b0c0d.mo0"}));
  EXPECT_EQ(Read_File(pack_dir + "0a0b0c0d.mo0"), "bundle");
  // A single log line shows that the node's packet is skipped for the rest of the run once the
  // lock was refused, and not tried again when new attaches are made.
  EXPECT_EQ(log.Count(" SESSION with 2:280/5 will be skipped"), 1) << log.Text();
  // `session` is a local that ends before the fixture's tree does, so the statement must not keep
  // pointing to it.
  Statement_At_End()->semaphore_data = nullptr;
}

TEST_F(PackPktTest, InSessionSkipDecidesWhetherABusyFidoNodeGetsANewAttach) {
  for (bool skip : {true, false}) {
    // Each pass starts with an empty folder and pack directory. Otherwise the attaches and bundles
    // of the first pass would be extended in the second and spoil its counts.
    fs::remove_all(home.Path("NETMAIL"));
    fs::create_directories(home.Path("NETMAIL"));
    for (const std::string& name : Files_In(pack_dir)) fs::remove(pack_dir + name);
    log.Clear();
    ASSERT_TRUE(Configure(std::string("DATA ADDRESSPACKER AP\n2:280/* STUB\n#END# DATA\nPACKPKT ") +
                          (skip ? "INSESSIONSKIP " : "") + "PACK NETMAIL AP\n"));
    Packet("00000001.pkt", {2, 280, 5, 0}, "a");
    // This run has no semaphore data and makes the attach that the second run then finds and would
    // extend if it got the lock.
    ASSERT_TRUE(Run_Pack());
    ASSERT_EQ(Messages_In(home.Path("NETMAIL")).size(), 1u);
    Packet("00000002.pkt", {2, 280, 5, 0}, "b");
    RefusingDefinition session;
    Statement_At_End()->semaphore_data = &session;
    ASSERT_TRUE(Run_Pack());
    // `session` ends with this pass of the loop, and the next pass builds a new tree, so the
    // pointer is cleared while both still exist.
    Statement_At_End()->semaphore_data = nullptr;
    if (skip) {
      EXPECT_EQ(log.Count(" SESSION with 2:280/5 will be skipped"), 1) << log.Text();
      EXPECT_TRUE(fs::exists(pack_dir + "00000002.pkt"));
      EXPECT_EQ(Messages_In(home.Path("NETMAIL")).size(), 1u);
    } else {
      // Without INSESSIONSKIP the refused lock protects only the waiting attach. The new packet
      // goes into a second bundle with a message of its own, so the packet leaves the directory
      // and two messages are stored.
      EXPECT_EQ(log.Count(" SESSION with 2:280/5 will create new attach"), 1) << log.Text();
      EXPECT_FALSE(fs::exists(pack_dir + "00000002.pkt"));
      EXPECT_EQ(Messages_In(home.Path("NETMAIL")).size(), 2u);
    }
  }
}

TEST_F(PackPktTest, InsideAScanOfItsTargetItIsRefused) {
  ASSERT_TRUE(Configure("PACKPKT PACK NETMAIL\n"));
  Packet("00000001.pkt", {2, 280, 5, 0});
  Statement* netmail = nullptr;
  for (Statement* s : tree.Top())
    if (s->Get_Name().view() == "NETMAIL") netmail = s;
  auto* area = dynamic_cast<MessageArea*>(netmail);
  ASSERT_NE(area, nullptr);
  area->Begin_Scan();
  // The refusal shows only in the log: Execute answers true although it has done nothing.
  EXPECT_TRUE(Run_Pack());
  area->End_Scan();
  EXPECT_EQ(log.Count("   Refused PACKPKT : NETMAIL"), 1);
  EXPECT_TRUE(fs::exists(pack_dir + "00000001.pkt"));
  EXPECT_TRUE(Messages_In(home.Path("NETMAIL")).empty());
}

}  // namespace
}  // namespace zelnor

namespace zelnor {
namespace {

TEST_F(PackPktTest, AnOlderUpperCaseBundleKeepsItsName) {
  ASSERT_TRUE(Configure("DATA ADDRESSPACKER AP\n2:280/* STUB\n#END# DATA\nPACKPKT PACK OUT AP\n"));
  const std::string dir = fs::canonical(pack_dir).string() + "/";
  std::string upper_dir = dir;
  // Puts the whole path in upper case, so on a disk that minds case the flow line matches the real
  // file only when compared without case. The cast to unsigned char is needed because toupper is
  // undefined for negative values.
  for (char& c : upper_dir) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  Write_File(pack_dir + "3A8E4B08.MO0", "bundle");
  const std::string line = "#" + upper_dir + "3A8E4B08.MO0\r\n";
  Write_File(home.Path("outb/01180005.flo"), line);
  Packet("00000001.pkt", {2, 280, 5, 0}, "a");
  ASSERT_TRUE(Run_Pack());
  EXPECT_EQ(Files_In(pack_dir), std::vector<std::string>{"3A8E4B08.MO0"});
  // The 6 is the length of the old content "bundle"; the packet was appended to that file and no
  // second, lower-case bundle was made beside it.
  EXPECT_EQ(Read_File(pack_dir + "3A8E4B08.MO0").size(), 6 + Packet_Bytes({2, 280, 5, 0}, "a").size());
  EXPECT_EQ(Read_File(home.Path("outb/01180005.flo")), line);
}

}  // namespace
}  // namespace zelnor

namespace zelnor {
namespace {

// Every call of the file layer fails in turn: whatever fails, a packet is
// still in the pack directory, or in a bundle an attach names, or the run
// reported an error.
TEST_F(PackPktTest, AFailureAnywhereLosesNoPacketUnreported) {
  ASSERT_TRUE(Configure("DATA ADDRESSPACKER AP\n2:280/* STUB\n#END# DATA\nPACKPKT PACK NETMAIL AP\n"));
  const std::string dir = fs::canonical(pack_dir).string() + "/";
  bool walked = false;
  // Pass n lets the n-th call of the file layer fail. The walk ends when a run finishes without
  // reaching call n: if a run made 120 calls, passes 1 to 120 would each see a failure and pass
  // 121 none. Reaching 400 first leaves `walked` false and fails the test.
  for (uint32_t n = 1; n < 400 && !walked; ++n) {
    for (const std::string& name : Files_In(pack_dir)) fs::remove(pack_dir + name);
    fs::remove_all(home.Path("NETMAIL"));
    fs::create_directories(home.Path("NETMAIL"));
    Packet("00000001.pkt", {2, 280, 5, 0}, "FIRST");
    Packet("00000002.pkt", {2, 280, 5, 0}, "SECOND");
    ErrorFlag = false;
    Fault_Arm_Any(n, EIO);
    Run_Pack();
    // Whether the fault fired is asked before disarming, and ErrorFlag is copied before it is
    // cleared, so the checks below work from what this run alone has done.
    const bool fired = Fault_Any_Fired();
    Fault_Disarm_All();
    const bool reported = ErrorFlag;
    ErrorFlag = false;
    std::vector<std::string> attached;
    for (const StoredMessage& m : Messages_In(home.Path("NETMAIL"))) {
      std::string subject = m.subject;
      // Takes off the mark that may precede the path, then keeps only paths that begin with the
      // pack directory. What remains is a bare name that can be compared with the directory's
      // listing.
      if (!subject.empty() && (subject[0] == '#' || subject[0] == '^')) subject.erase(0, 1);
      if (subject.rfind(dir, 0) == 0) attached.push_back(subject.substr(dir.size()));
    }
    for (const char* marker : {"FIRST", "SECOND"}) {
      bool safe = reported;
      for (const std::string& name : Files_In(pack_dir)) {
        if (Read_File(pack_dir + name).find(marker) == std::string::npos) continue;
        // Only a name that ends in ".pkt" counts as a packet still waiting. A lone
        // "0000abcd.pkt.keep" does not, so a run that leaves a packet under that name must have
        // reported an error.
        if (name.size() > 4 && name.substr(name.size() - 4) == ".pkt") safe = true;
        if (std::find(attached.begin(), attached.end(), name) != attached.end()) safe = true;
      }
      EXPECT_TRUE(safe) << "call " << n << ": " << marker << " lost\n" << log.Text();
    }
    walked = !fired;
    log.Clear();
  }
  EXPECT_TRUE(walked);
}

}  // namespace
}  // namespace zelnor

namespace zelnor {
namespace {

// In the outbound every packet ends up named by a line, or stays a packet;
// a line the flow file held before stays as it was, wherever the run failed.
TEST_F(PackPktTest, AFailureAnywhereLosesNoPacketInTheOutbound) {
  ASSERT_TRUE(Configure("DATA ADDRESSPACKER AP\n2:280/* STUB\n#END# DATA\nPACKPKT PACK OUT AP\n"));
  LockRetryLimit = 2;
  const std::string dir = fs::canonical(pack_dir).string() + "/";
  const std::string kept = "^" + home.Path("files/kept.zip") + "\r\n";
  // The walk is done twice, because the calls differ when the flow file must be created and when a
  // line is added to one that exists.
  for (const bool flow_there : {false, true}) {
    bool walked = false;
    for (uint32_t n = 1; n < 400 && !walked; ++n) {
      for (const std::string& name : Files_In(pack_dir)) fs::remove(pack_dir + name);
      fs::remove_all(home.Path("outb"));
      fs::create_directories(home.Path("outb"));
      if (flow_there) home.Write("outb/01180005.flo", kept);
      Packet("00000001.pkt", {2, 280, 5, 0}, "FIRST");
      Packet("00000002.pkt", {2, 280, 5, 0}, "SECOND");
      ErrorFlag = false;
      Fault_Arm_Any(n, EIO);
      Run_Pack();
      walked = !Fault_Any_Fired();
      Fault_Disarm_All();
      // Unlike the netmail test above, this one does not look at the flag first: a reported error
      // is no excuse here, and `safe` below starts as false.
      ErrorFlag = false;
      // The lines that name a file: the flow file's and the interim files'.
      std::string lines = Read_File(home.Path("outb/01180005.flo"));
      // Interim flow files count too, since the next run moves their lines into the flow file. The
      // bytes before the line in such a file do not disturb the search below.
      for (const std::string& name : Files_In(pack_dir))
        if (name.size() > 4 && name.substr(name.size() - 4) == ".fif") lines += Read_File(pack_dir + name);
      for (const char* marker : {"FIRST", "SECOND"}) {
        bool safe = false;
        for (const std::string& name : Files_In(pack_dir)) {
          if (Read_File(pack_dir + name).find(marker) == std::string::npos) continue;
          if (name.size() > 4 && name.substr(name.size() - 4) == ".pkt") safe = true;
          // The line end is part of the text searched for, so a line that was written only in part
          // does not count as naming the bundle.
          if (lines.find(dir + name + "\r\n") != std::string::npos) safe = true;
        }
        EXPECT_TRUE(safe) << "call " << n << ": " << marker << " lost\n" << log.Text();
      }
      if (flow_there) {
        // Only the start of the file is compared, because the run may rightly have added lines
        // after it. A failed write must not have cut or changed the line that was there.
        EXPECT_EQ(Read_File(home.Path("outb/01180005.flo")).substr(0, kept.size()), kept) << "call " << n;
      }
      log.Clear();
    }
    // Fails when the 399 passes were not enough to get beyond the last call, so a walk that covers
    // only some of the calls cannot pass unnoticed.
    EXPECT_TRUE(walked);
  }
}

}  // namespace
}  // namespace zelnor

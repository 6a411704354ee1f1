/*
 * Keeps the messages of one board in two files: fixed-size header records, where the record's
 * place gives the message number, and a text file the records point into. To write, Start_New_Msg
 * clears the header, the setters and Write_String fill it and the text buffer, and Write_Msg
 * appends both while it holds the text file against other writers. To read, Seek_First or
 * Seek_Next picks a number, then Load_Header, Start_Text and Read_Char follow in that order.
 * Set_Path must come before Open_Base, since the file names are built from it.
 */
#include "msgbase/ezy_msg_base.h"

#include <algorithm>

#include "base/codec.h"
#include "base/date_time.h"
#include "base/log.h"
#include "base/shared_file.h"
#include "msgbase/msgbase_support.h"
#include "platform/result_codes.h"

namespace zelnor {

namespace {

// The header file and the text file for reading stay open to every other
// program; a writer holds the text file deny-write while it appends.
constexpr uint16_t kReadDenyNone = 0x40;
// Writing is needed on the header file even for a base opened to read, because appending, deleting
// and cutting back a torn file all go through that one handle.
constexpr uint16_t kReadWriteDenyNone = 0x42;
constexpr uint16_t kReadWriteDenyWrite = 0x22;

// Reads a number out of a fixed place in a date or time text. A place behind the end, or a value
// outside 0 to 65535, gives 0.
uint16_t Field(std::string_view text, std::size_t pos, std::size_t len) {
  if (pos >= text.size()) return 0;
  int32_t v = Msgbase_Str_To_Long(text.substr(pos, len));
  return v < 0 || v > 0xFFFF ? 0 : static_cast<uint16_t>(v);
}

// Gives -1 for a file that is not open or whose size cannot be read, so callers test for a
// negative size before they calculate with it.
int64_t Size_Of(FileRec& f) {
  int64_t size = 0;
  if (!f.Is_Open() || Shared_Size(f, size) != 0) return -1;
  return size;
}

// Opens the file in `mode`, waiting while another copy's open of the same
// file refuses it (a writer holding it deny-write, or two opens that met
// at the same moment): 0 or the result code.
uint16_t Open_Shared(FileRec& f, std::string_view name, uint16_t mode) {
  return Held_File_Wait([&] { return Shared_Open(f, name, mode, OpenAction::kOpenExisting); });
}

}  // namespace

EzyMsgBase::EzyMsgBase() { Start_New_Msg(); }

EzyMsgBase::~EzyMsgBase() { Close_Base(); }

void EzyMsgBase::Set_Path(std::string_view path) {
  // The first four characters are the board number and the rest is the directory. "0101msg" gives
  // board 101, base_path "msg/" and area_dir "msg/area2/".
  board = static_cast<uint16_t>(std::clamp(Msgbase_Str_To_Long(path.substr(0, 4)), 0, 0xFFFF));
  base_path = std::string(path.size() > 4 ? path.substr(4) : std::string_view());
  // An empty path stays empty; a slash added to it would turn the current directory into the root.
  if (!base_path.empty() && base_path.back() != '/' && base_path.back() != '\\') base_path += '/';
  // A hundred boards share a directory: board 100 gives 99 / 100 + 1 = 1 and board 101 gives 100 /
  // 100 + 1 = 2.
  const int n = (static_cast<int>(board) - 1) / 100 + 1;
  area_dir = base_path + "area" + std::to_string(n) + "/";
}

namespace {

// The board in decimal, at least three digits.
std::string Board_Digits(uint16_t board) {
  std::string bbb = std::to_string(board);
  while (bbb.size() < 3) bbb.insert(0, "0");
  return bbb;
}

}  // namespace

std::string EzyMsgBase::Header_Name() const { return area_dir + "msgh" + Board_Digits(board) + ".bbs"; }

std::string EzyMsgBase::Text_Name() const { return area_dir + "msgt" + Board_Digits(board) + ".bbs"; }

bool EzyMsgBase::Base_Exists() { return Shared_File_Exists(Header_Name()); }

uint16_t EzyMsgBase::Create_Base(int32_t, int32_t) {
  // Made when missing; an existing file keeps what it holds.
  uint16_t result = Shared_Write_Named(Header_Name(), nullptr, 0, 0);
  // The result returned speaks for the header and text files; the three files shared by all boards
  // do not change it.
  if (result == 0) result = Shared_Write_Named(Text_Name(), nullptr, 0, 0);
  const std::string fast = base_path + "msgfast.bbs";
  if (!Shared_File_Exists(fast)) Shared_Write_Named(fast, nullptr, 0, 0);
  const std::string exprt = base_path + "msgexprt.bbs";
  if (!Shared_File_Exists(exprt)) {
    // Filled to full size at once, because Write_Msg later sets the single byte that belongs to
    // its board. The count file is laid out the same way with two bytes a board.
    const std::string zeros(kEzyExportFileSize, '\0');
    Shared_Write_Named(exprt, zeros.data(), static_cast<uint32_t>(zeros.size()), 0);
  }
  const std::string count = base_path + "msgcount.bbs";
  if (!Shared_File_Exists(count)) {
    const std::string zeros(kEzyCountFileSize, '\0');
    Shared_Write_Named(count, zeros.data(), static_cast<uint32_t>(zeros.size()), 0);
  }
  return result;
}

uint16_t EzyMsgBase::Open_Base() {
  // Lets an open base be opened again, for instance after Set_Path.
  Close_Base();
  if (!Shared_File_Exists(Header_Name())) Create_Base(0, 0);
  uint16_t code = Open_Shared(hdr, Header_Name(), kReadWriteDenyNone);
  // With headers present a missing text file is not made anew; the open below then fails, instead
  // of pairing old headers with an empty text.
  if (code == 0 && !Shared_File_Exists(Text_Name()) && Header_Count() == 0) {
    // Made only in part by a run that failed, with no message in it.
    Create_Base(0, 0);
  }
  if (code == 0) code = Open_Shared(txt_read, Text_Name(), kReadDenyNone);
  if (code == 0) {
    // A header file whose size is no whole number of records is one
    // another copy is appending to this moment (it holds the text file
    // deny-write, and is waited for), or one a write that broke off left
    // torn: cut back to its whole records.
    int64_t size = Size_Of(hdr);
    if (size >= 0 && size % static_cast<int64_t>(kEzyHeaderSize) != 0) {
      FileRec writer;
      // Once this open succeeds no other Write_Msg is under way, so an odd size seen from here on
      // is a real leftover.
      if (Open_Shared(writer, Text_Name(), kReadWriteDenyWrite) == 0) {
        // Measured again, as the other writer may have completed its record while this one waited.
        size = Size_Of(hdr);
        // Rounds down to whole records: three records and 10 more bytes become three records.
        const int64_t whole = size / static_cast<int64_t>(kEzyHeaderSize) * kEzyHeaderSize;
        if (size >= 0 && size != whole && Shared_Cut(hdr, whole) == 0) {
          Log_Line("   Cut back the torn header file " + Header_Name() + " to " +
                       std::to_string(whole / static_cast<int64_t>(kEzyHeaderSize)) + " messages",
                   '!');
          size = whole;
        }
        Shared_Close(writer);
      } else {
        // The lock was not granted, but the other writer may have finished meanwhile; if the size
        // is whole now, the base can be used.
        size = Size_Of(hdr);
      }
    }
    if (size < 0 || size % static_cast<int64_t>(kEzyHeaderSize) != 0) code = kEzyDamaged;
  }
  if (code != 0) {
    // A failed open leaves none of the files open.
    Close_Base();
    return code;
  }
  // Stands before the first message, so Seek_Next leads to number 1.
  current_number = 0;
  found = false;
  return 0;
}

uint16_t EzyMsgBase::Close_Base() {
  Shared_Close(hdr);
  Shared_Close(txt_read);
  Shared_Close(txt_write);
  return 0;
}

// Asks the open handle first and otherwise looks the size up by name, so it also works on a closed
// base. An incomplete record at the end is not counted.
int32_t EzyMsgBase::Header_Count() {
  int64_t size = Size_Of(hdr);
  if (size < 0) {
    const int32_t named = Shared_File_Size(Header_Name());
    size = named < 0 ? 0 : named;
  }
  return static_cast<int32_t>(std::min<int64_t>(size / static_cast<int64_t>(kEzyHeaderSize), 0x7FFFFFFF));
}

// The count is also the highest number, because deleting only marks a record and leaves no gap.
int32_t EzyMsgBase::Get_High_Number() { return Header_Count(); }

// --- Header fields ---

void EzyMsgBase::Msg_Attr(uint8_t mask, bool on) {
  header.msg_attr = static_cast<uint8_t>(on ? header.msg_attr | mask : header.msg_attr & ~mask);
}

void EzyMsgBase::Net_Attr(uint8_t mask, bool on) {
  header.net_attr = static_cast<uint8_t>(on ? header.net_attr | mask : header.net_attr & ~mask);
}

// Which bit means "to be exported" depends on mail_type; with a value other than 1 or 2 the answer
// is false and Set_Echoed changes nothing.
bool EzyMsgBase::Is_Echoed() {
  if (mail_type == 1) return (header.msg_attr & EzyAttribute::kEchoExport) != 0;
  if (mail_type == 2) return (header.msg_attr & EzyAttribute::kNetExport) != 0;
  return false;
}

void EzyMsgBase::Set_Echoed(bool on) {
  if (mail_type == 1) Msg_Attr(EzyAttribute::kEchoExport, on);
  if (mail_type == 2) Msg_Attr(EzyAttribute::kNetExport, on);
}

void EzyMsgBase::Set_Dest(const NetAddress& a) {
  header.dest[0] = a.zone;
  header.dest[1] = a.net;
  header.dest[2] = a.node;
  header.dest[3] = a.point;
}

void EzyMsgBase::Set_Orig(const NetAddress& a) {
  header.orig[0] = a.zone;
  header.orig[1] = a.net;
  header.orig[2] = a.node;
  header.orig[3] = a.point;
}

void EzyMsgBase::Get_Dest(NetAddress& a) {
  a = NetAddress{header.dest[0], header.dest[1], header.dest[2], header.dest[3]};
}

void EzyMsgBase::Get_Orig(NetAddress& a) {
  a = NetAddress{header.orig[0], header.orig[1], header.orig[2], header.orig[3]};
}

PString EzyMsgBase::Get_Date() { return Msgbase_Packed_Date_Text(header.date_written); }

PString EzyMsgBase::Get_Time() { return Msgbase_Packed_Time_Text(header.date_written).substr1(1, 5); }

// --- Writing ---

void EzyMsgBase::Start_New_Msg() {
  header = EzyHeader{};
  text_buffer.clear();
  ends_with_cr = false;
  const uint32_t now = Msgbase_Packed_Now();
  date_field = Msgbase_Packed_Date_Text(now).str();
  // Cut to hours and minutes, the part Write_Msg reads back.
  time_field = Msgbase_Packed_Time_Text(now).str().substr(0, 5);
}

void EzyMsgBase::Write_String(std::string_view text) {
  // Goes through Write_Char so that ends_with_cr and the length limit are kept for each character.
  for (char c : text) Write_Char(c);
}

void EzyMsgBase::Write_Char(char c) {
  // An LF leaves the flag as it is, so a text ending in CR LF counts as ended and gets no second
  // CR.
  if (c == '\r')
    ends_with_cr = true;
  else if (c != '\n')
    ends_with_cr = false;
  // Kept whole up to one past the limit, so a text too long is refused.
  if (text_buffer.size() <= kEzyTextMax) text_buffer += c;
}

uint16_t EzyMsgBase::Write_Msg() {
  // The CR closes the last line and the zero byte is where Read_Char stops. Both count towards
  // kEzyTextMax.
  if (!ends_with_cr) Write_Char('\r');
  Write_Char('\0');
  if (text_buffer.size() > kEzyTextMax) {
    text_buffer.clear();
    return kEzyTextTooLong;
  }
  {
    DateTimeRec dt;
    std::string_view d(date_field), t(time_field);
    dt.month = Field(d, 0, 2);
    dt.day = Field(d, 3, 2);
    const uint16_t yy = Field(d, 6, 2);
    // Two-digit years from 80 up belong to the 1900s: 80 gives 1980 and 79 gives 2079.
    dt.year = static_cast<uint16_t>(yy > 79 ? 1900 + yy : 2000 + yy);
    dt.hour = Field(t, 0, 2);
    dt.minute = Field(t, 3, 2);
    header.date_written = DateTime_Pack(dt);
    header.date_received = header.date_written;
  }
  // The text file deny-write: another writer of the board waits its turn.
  const uint16_t opened = Open_Shared(txt_write, Text_Name(), kReadWriteDenyWrite);
  if (opened != 0 || !hdr.Is_Open()) {
    Shared_Close(txt_write);
    // The buffer is emptied on failure as well, so another try needs the text written again.
    text_buffer.clear();
    // A link in the text file's place is no lock: its own reason is told.
    return opened == os2::kNotPlainFile ? opened : kEzyTextLocked;
  }
  uint16_t code = 0;
  // Both sizes are taken only now that the text file is held; measured earlier, another writer
  // could have moved the ends.
  const int64_t text_size = Size_Of(txt_write);
  const int64_t hdr_size = Size_Of(hdr);
  // A record appended behind a torn one would be out of step with its number, and a text ending
  // above 0xFFFFFFFF would not fit the 32-bit offsets.
  if (text_size < 0 || hdr_size < 0 || hdr_size % static_cast<int64_t>(kEzyHeaderSize) != 0 ||
      text_size + static_cast<int64_t>(text_buffer.size()) > 0xFFFFFFFFLL)
    code = kEzyDamaged;
  if (code == 0) code = Shared_Seek(txt_write, text_size);
  if (code == 0) {
    header.text_offset = static_cast<uint32_t>(text_size);
    header.text_length = static_cast<uint32_t>(text_buffer.size());
    // The text goes first, so a reader that sees the new header finds its text already in place.
    code = Shared_Write(txt_write, text_buffer.data(), static_cast<uint32_t>(text_buffer.size()));
    if (code != 0) Shared_Cut(txt_write, text_size);
  }
  int32_t number = 0;
  if (code == 0) {
    uint8_t bytes[kEzyHeaderSize];
    Ezy_Header_Encode(header, bytes);
    code = Shared_Write_At(hdr, hdr_size, bytes, sizeof bytes);
    if (code != 0) {
      // Nothing of a failed message stays behind.
      Shared_Cut(hdr, hdr_size);
      Shared_Cut(txt_write, text_size);
    }
    // Behind four records the new message is number 5.
    number = static_cast<int32_t>(hdr_size / static_cast<int64_t>(kEzyHeaderSize)) + 1;
  }
  // The message is stored from here on; trouble with the shared files below does not change the
  // result.
  if (code == 0) {
    current_number = number;
    found = true;
    // An unread message also gets an entry with its receiver's name CRC, board and number.
    if (!Is_Received()) {
      const std::string fast = base_path + "msgfast.bbs";
      if (Shared_File_Exists(fast)) {
        uint8_t rec[kEzyFastSize];
        Ezy_Fast_Encode(EzyFast{Ezy_Name_Crc(header.to), board, static_cast<uint16_t>(number)}, rec);
        int32_t size = Shared_File_Size(fast);
        // Rounded down to a multiple of 8, so that a torn entry is overwritten: a file of 20 bytes
        // gets the new one at 16.
        Shared_Write_Named(fast, rec, sizeof rec, size < 0 ? 0 : size / 8 * 8);
      }
    }
    // Slots start at board - 1, so board 0 has none.
    if (board > 0) {
      if (Is_Echoed()) {
        const uint8_t one = 1;
        Shared_Write_Named(base_path + "msgexprt.bbs", &one, 1, board - 1);
      }
      FileRec count;
      if (Shared_Open(count, base_path + "msgcount.bbs", kReadWriteDenyNone, OpenAction::kOpenExisting) ==
          0) {
        uint8_t word[2] = {0, 0};
        uint32_t done = 0;
        const int64_t at = 2 * static_cast<int64_t>(board - 1);
        // A slot that cannot be read in full counts as 0. The text file is still held, so no other
        // Write_Msg for this board comes between this read and the write; 65535 wraps to 0.
        if (Shared_Read_At(count, at, word, 2, done) != 0 || done != 2) word[0] = word[1] = 0;
        Put_Word(word, static_cast<uint16_t>(Get_Word(word) + 1));
        Shared_Write_At(count, at, word, 2);
        Shared_Close(count);
      }
    }
  }
  Shared_Close(txt_write);
  text_buffer.clear();
  return code;
}

// --- Moving and reading ---

void EzyMsgBase::Seek_First(int32_t n) {
  // Steps to just before n and lets Seek_Next do the rest, so n below 1 means the first message.
  current_number = std::max(n, 1) - 1;
  Seek_Next();
}

void EzyMsgBase::Seek_Next() {
  // The count is asked each time, so messages appended meanwhile are reached. At the end the
  // number stays on the last message and only found turns false. Deleted messages are not skipped.
  if (current_number < Header_Count()) {
    ++current_number;
    found = true;
  } else {
    found = false;
  }
}

void EzyMsgBase::Load_Header() {
  load_error = 0;
  line_flag = 0;
  // Stays true unless a good header is loaded, so a loop over the text ends at once after a
  // failure.
  text_done = true;
  text.clear();
  // A number outside the records is not reported as an error: load_error stays 0 and header keeps
  // what it held.
  if (current_number <= 0 || current_number > Header_Count()) return;
  uint8_t bytes[kEzyHeaderSize];
  uint32_t done = 0;
  uint16_t code = Shared_Read_At(hdr, static_cast<int64_t>(current_number - 1) * kEzyHeaderSize, bytes,
                                 sizeof bytes, done);
  EzyHeader h;
  // The span covers just the bytes really read, so a short record reaches the decoder as short.
  if (code == 0 && !Ezy_Header_Decode(std::span<const uint8_t>(bytes, done), h)) code = kEzyDamaged;
  const int64_t text_size = Size_Of(txt_read);
  // The text must lie wholly within the text file as it is now.
  if (code == 0 && (text_size < 0 || static_cast<int64_t>(h.text_offset) + h.text_length > text_size))
    code = kEzyTextOutside;
  if (code != 0) {
    load_error = code;
    // Cleared so that the fields of the message loaded before are not taken for this one.
    header = EzyHeader{};
    return;
  }
  header = h;
  text_done = false;
}

void EzyMsgBase::Start_Text() {
  line_flag = 0;
  text_pos = 0;
  text.clear();
  text_done = true;
  const int64_t size = Size_Of(txt_read);
  if (load_error != 0 || size < 0 || header.text_offset > size) return;
  text_done = false;
  // The whole text, also one longer than this base writes.
  const uint32_t want =
      static_cast<uint32_t>(std::min<int64_t>(header.text_length, size - header.text_offset));
  // The length was limited to what the file holds behind the offset, so a wrong length cannot ask
  // for more memory than that.
  text.assign(want, '\0');
  uint32_t done = 0;
  // A failed read leaves an empty text, and the resize below drops what a short read did not fill.
  if (want > 0 && Shared_Read_At(txt_read, header.text_offset, text.data(), want, done) != 0) done = 0;
  text.resize(done);
}

char EzyMsgBase::Read_Char() {
  // The end is noticed on the call after the last character. The position does not move then, so
  // further calls keep returning 0.
  if (text_pos < 0 || static_cast<std::size_t>(text_pos) >= text.size() ||
      text[static_cast<std::size_t>(text_pos)] == '\0') {
    text_done = true;
    return 0;
  }
  return text[static_cast<std::size_t>(text_pos++)];
}

// --- Deleting ---

bool EzyMsgBase::Ezy_Rewrite_Header() {
  if (current_number <= 0 || current_number > Header_Count()) return false;
  uint8_t bytes[kEzyHeaderSize];
  // Writes the header in memory over the record at current_number, so the two must belong to the
  // same message.
  Ezy_Header_Encode(header, bytes);
  return Shared_Write_At(hdr, static_cast<int64_t>(current_number - 1) * kEzyHeaderSize, bytes,
                         sizeof bytes) == 0;
}

// Only sets the deleted mark; record and text stay, so the numbers of later messages do not shift.
uint16_t EzyMsgBase::Delete_Msg() {
  // The record is read again: what stands in memory may be another
  // message's header (the one written last).
  if (current_number <= 0 || current_number > Header_Count()) return kEzyDamaged;
  uint8_t bytes[kEzyHeaderSize];
  uint32_t done = 0;
  const int64_t at = static_cast<int64_t>(current_number - 1) * kEzyHeaderSize;
  uint16_t code = Shared_Read_At(hdr, at, bytes, sizeof bytes, done);
  if (code != 0) return code;
  if (done != sizeof bytes) return kEzyDamaged;
  // Changed in the raw record, so all other bytes go back just as they were read.
  bytes[30] |= EzyAttribute::kDeleted;
  code = Shared_Write_At(hdr, at, bytes, sizeof bytes);
  EzyHeader h;
  // The text offset tells whether header describes this same message: texts written here hold at
  // least a CR and a zero byte, so no two share an offset.
  if (code == 0 && Ezy_Header_Decode(std::span<const uint8_t>(bytes, done), h) &&
      h.text_offset == header.text_offset)
    header.msg_attr |= EzyAttribute::kDeleted;
  return code;
}

}  // namespace zelnor

#include "messages/message_area.h"

#include "base/globals.h"
#include "base/keyword_codes.h"
#include "base/keywords.h"
#include "base/log.h"
#include "core/config_reader.h"
#include "messages/message_read.h"
#include "messages/message_write.h"
#include "messages/pointnet.h"

namespace zelnor {

namespace {

constexpr uint16_t kSystemDataCodes[] = {kStmtSYSTEM, 0};
constexpr uint16_t kNoSystemListWarning = 2000;

}  // namespace

bool MessageArea::Read_Message(Message& message, bool full) {
  return Read_Message_Common(*this, message, full);
}

uint16_t MessageArea::Header_Zone(const Message&) const { return MainAddress.zone; }

bool MessageArea::Write_Message(Message& message) { return Write_Message_Common(*this, message); }

bool MessageArea::Add_Message(Message& message) {
  // A stored copy carries no reply links; the message keeps its own.
  const uint32_t reply_to = message.reply_to;
  const uint32_t next_reply = message.next_reply;
  message.reply_to = 0;
  message.next_reply = 0;
  last_added = StoredCopy{};
  bool stored = Store(message, true);
  message.reply_to = reply_to;
  message.next_reply = next_reply;
  return stored;
}

bool MessageArea::Rewrite_Message(Message& message) { return Store(message, false); }

bool MessageArea::Store(Message& message, bool as_new) {
  Address_To_Pointnet(message);
  bool stored = false;
  write_failed = false;
  writing_new = as_new;
  if (Begin_Write(message)) {
    const bool written = Write_Message(message);
    // The end-of-write runs either way, so the area can drop what it began;
    // told of the failure, it commits nothing.
    write_failed = !written;
    const bool ended = as_new ? End_Write_New(message) : End_Write_Update(message);
    stored = written && ended;
    // Counted by the common writer when its writes went through; a message
    // the end-of-write could not store (a full disk shows there) is not
    // written after all.
    if (written && !ended && MessagesWritten > 0) --MessagesWritten;
  }
  Pointnet_To_4D(this, message);
  return stored;
}

int32_t MessageArea::Get_Current_Number() { return current_number; }

void MessageArea::Set_Current_Number(int32_t n) { current_number = n; }

void MessageArea::Next_Number() { ++current_number; }

Statement* MessageArea::Get_System_Data() { return system_data; }

void MessageArea::Set_System_Data(Statement* data) { system_data = data; }

bool MessageArea::Area_Init(uint16_t statement_code, Statement* scope) {
  if (!Init(statement_code, scope)) return false;
  PString area_name;
  if (CurrentReader == nullptr || !CurrentReader->GetWord(area_name, 255)) return false;
  Set_Name(area_name.view());

  PString warning(Keyword_Name(statement_code, kKindStatement));
  warning += ' ';
  warning += area_name;

  system_data = nullptr;
  const uint16_t word_start = LinePosition;
  PString word;
  if (CurrentReader->GetWord(word, 255)) {
    Statement* found = nullptr;
    if (Find(found, word.view(), kSystemDataCodes)) {
      system_data = found;
    } else {
      // The word belongs to the area constructor (a line width, say): it
      // reads it again. The token file then holds the word twice, and the
      // compiled reader replays both readings.
      LinePosition = word_start;
      Show_Error(kNoSystemListWarning, warning.view());
    }
  } else if (!ErrorFlag) {
    Report_Error(kNoSystemListWarning, warning.view());
    ErrorFlag = false;
  }

  if (DefaultArea == nullptr) DefaultArea = this;
  return true;
}

}  // namespace zelnor

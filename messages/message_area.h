// The message-area interface: the one way the system reads, scans, stores,
// rewrites and deletes messages, whatever holds them.
//
// Every area is also a configuration statement: defined by its own line,
// found by name, and doing nothing when the tree runs it. The operations
// follow the statement's eight in this fixed order; each area kind supplies
// the per-format ones, and Read_Message, Write_Message, Add_Message and
// Rewrite_Message are common bodies built on them.
//
// Calling protocol:
//   scanning:  Begin_Scan; First_Message(since); per message Read_Message,
//              then Delete_Message or Rewrite_Message, then
//              Next_Message(since); at the end Rescan(since), Next_Message
//              once more, End_Scan.
//   storing:   Add_Message (Begin_Write, Write_Message, End_Write_New) or
//              Rewrite_Message (... End_Write_Update).
// Contract of the per-format operations:
//   Read_Header fills the stored header fields (it may set route_to with a
//   zone); Read_Textline delivers the next stored line with its line end,
//   at most 255 characters, false after the last (an empty line also ends
//   the reading); Write_Header and Write_Textline store what they are given
//   unchanged; End_Write_New / End_Write_Update give the message its number
//   or file and answer whether it is stored. When `write_failed` is set at
//   that point, the writing went wrong: the end-of-write discards what was
//   written, commits nothing and answers false.
#pragma once

#include <cstdint>
#include <map>
#include <string_view>

#include "base/pstring.h"
#include "core/message.h"
#include "core/run_state.h"  // default_area: the first area built
#include "core/statement.h"

namespace zelnor {

struct ScanMark;

class MessageArea : public Statement {
 public:
  // --- Per-format operations; the defaults mark what a kind cannot do. ---

  // True when the area can be scanned now.
  virtual bool Begin_Scan() { return false; }
  virtual void End_Scan() {}
  // `since` is a packed file stamp (date word high), 0 for every message.
  virtual bool First_Message(uint32_t since) { return false; }
  // True when further messages have arrived since the walk began.
  virtual bool Rescan(uint32_t since) { return false; }
  virtual bool Next_Message(uint32_t since) { return false; }
  virtual bool Open_Message(Message& message) { return false; }
  virtual bool Delete_Message(Message& message) { return false; }
  virtual bool Close_Message(Message& message) { return false; }
  virtual bool Begin_Write(Message& message) = 0;
  virtual bool End_Write_New(Message& message) = 0;
  virtual bool End_Write_Update(Message& message) { return false; }
  virtual bool Read_Header(Message& message) { return false; }
  virtual bool Read_Textline(PString& line) { return false; }
  // True when Read_Header gives the zones of both addresses as the store
  // holds them (0 where it holds none); the MSGID kludge then fills only a
  // zone that is still 0. False where the header holds no zones.
  virtual bool Header_Gives_Zones() const { return false; }
  // Where the header holds no zones: the zone reading gives both addresses
  // of a message that carries neither INTL nor MSGID. MainAddress's for a
  // *.MSG folder; a packet area gives its packet's.
  virtual uint16_t Header_Zone(const Message& message) const;
  virtual bool Write_Header(Message& message) = 0;
  virtual bool Write_Textline(std::string_view line) = 0;

  // --- Common operations. ---

  // Reads the current message with its kludges (messages/message_read.h).
  virtual bool Read_Message(Message& message, bool full);
  // Writes header, kludges, text and this system's Via line
  // (messages/message_write.h).
  virtual bool Write_Message(Message& message);
  // Stores the message as a new one: without reply links, with this
  // system's points in point-net form while it is written. True only when
  // Begin_Write, Write_Message and End_Write_New all succeeded.
  virtual bool Add_Message(Message& message);
  // Stores the message over the current one (End_Write_Update).
  virtual bool Rewrite_Message(Message& message);
  // Only *.MSG folders renumber.
  virtual bool Renumber() { return false; }
  virtual int32_t Get_Current_Number();
  virtual void Set_Current_Number(int32_t n);
  virtual void Next_Number();
  // The SYSTEM data definition (item code 1003) or nullptr; not owned.
  virtual Statement* Get_System_Data();
  virtual void Set_System_Data(Statement* data);
  // True when the Local attribute of a message read here means it was made
  // on this system (Message::made_here); false unless the store says so.
  virtual bool Local_Mark_Trusted() const { return false; }

  // Area_Init, the common constructor, called after the words that come
  // before the area name: the base constructor, the area name (false,
  // reporting nothing, when there is none), then an optional SYSTEM data
  // name. A word that names no SYSTEM data is given back to the reader and
  // warning 2000 is shown; no word at all gives warning 2000 through
  // Report_Error with ErrorFlag cleared again (nothing when it was set).
  // The first area built becomes default_area.
  bool Area_Init(uint16_t statement_code, Statement* scope);

  // A stamped scan's mark (messages/scan_mark.h) while it walks the area;
  // nullptr otherwise. An area that keeps exact change times offers by the
  // mark; the others, and every area without a mark, by `since`.
  // The area notes in it what its walk passes over (ScanMark::Offer).
  virtual void Set_Scan_Mark(ScanMark* mark) { scan_mark = mark; }
  // The exact change time of the current message's file, for the mark;
  // false when the area keeps none or the message is gone.
  virtual bool Current_Change_Time(int64_t& ns) { return false; }

  // Takes back a message this area stored by Add_Message in this run
  // (`copy`, as last_added named it), when what stands under its number is
  // still what was written: true when it is gone. False when it cannot be
  // taken back (reported), or the area keeps no such record.
  virtual bool Take_Back(const StoredCopy& copy) { return false; }

  // The message the last Add_Message stored, for Take_Back; its number is
  // 0 when the area cannot take it back. Cleared by every Add_Message.
  StoredCopy last_added;

  // Number of the current message (file, packet or base number).
  int32_t current_number = 0;
  ScanMark* scan_mark = nullptr;
  // written_in_scan of the area that holds the messages.
  virtual const std::map<int32_t, int64_t>& Written_In_Scan() { return written_in_scan; }
  // The messages this area stored as new ones (Add_Message) while a scan
  // of it went on, by number, with the change time they got (0: not
  // known). That scan passes over them: an answer written into the folder
  // being scanned is not met again, and a stamped scan counts them as
  // dealt with. Emptied when a scan of the area that is not nested in
  // another one begins. Only areas whose walk could meet them keep it.
  std::map<int32_t, int64_t> written_in_scan;
  // Counts the messages that areas left for a later run (a file that may
  // still be being written): a stamped scan offers them again.
  static inline uint32_t left_for_later = 0;
  // This system's addresses for the area's messages; not owned.
  Statement* system_data = nullptr;
  // Set by Add_Message and Rewrite_Message before the end-of-write when
  // Write_Message failed; cleared before Begin_Write.
  bool write_failed = false;
  // Set before Begin_Write: true when the message is stored as a new one
  // (End_Write_New follows), false when it replaces one.
  bool writing_new = false;

 private:
  bool Store(Message& message, bool as_new);
};

}  // namespace zelnor

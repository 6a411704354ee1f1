// MKAREA: a message area that lives in a message base.
//
//   MKAREA <type> <path> [<board>] <name> [<SYSTEM data>]
//
// The type word's first letter picks the format: J JAM, S Squish, H Hudson
// (board 1-200, or 0) and E Ezycom-style.
// The area maps the message-area operations onto a MsgBase: it builds and
// opens the base on first use, walks its messages in number order up to the
// highest number the walk began with, turns header fields into a Message
// and back, stores new messages, replaces a changed message by writing it
// anew and deleting the old one, and deletes killed ones.
//
// Nested uses (an action storing into the area being scanned) share one
// base object: opens are counted, and each Begin_Scan / Begin_Write saves
// the place the base stood on, which the matching end restores.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "base/pstring.h"
#include "messages/message_area.h"
#include "msgbase/msg_base.h"

namespace zelnor {

// Areas that keep their base open at once, at most.
constexpr std::size_t kMaxParkedBases = 32;

class MkArea : public MessageArea {
 public:
  MkArea() = default;
  ~MkArea() override;

  // Mkarea_Init.
  bool Mkarea_Init(uint16_t statement_code, Statement* scope);
  void Done() override;

  bool Begin_Scan() override;
  void End_Scan() override;
  bool First_Message(uint32_t since) override;
  bool Rescan(uint32_t since) override { return false; }
  bool Next_Message(uint32_t since) override;
  bool Open_Message(Message& message) override { return true; }
  bool Delete_Message(Message& message) override;
  bool Close_Message(Message& message) override { return true; }
  bool Header_Gives_Zones() const override { return true; }
  bool Begin_Write(Message& message) override;
  bool End_Write_New(Message& message) override;
  bool End_Write_Update(Message& message) override;
  bool Read_Header(Message& message) override;
  bool Read_Textline(PString& line) override;
  bool Write_Header(Message& message) override;
  bool Write_Textline(std::string_view line) override;
  // Deletes a message this area stored in this run, found by its number;
  // true when it is gone. A failure is reported (error 377).
  bool Take_Back(const StoredCopy& copy) override;

  // Opens the base on first use (counted); false, reported, when it
  // cannot be built, created or opened.
  bool Msgbase_Open();
  // Counts a use down; at 0 closes and frees the base.
  bool Msgbase_Close();
  // Stands on the first valid message from where the base stands; gives
  // up the scan's open and answers false when none is left.
  bool Mkarea_Seek_Valid();
  // Deletes message n of the open base: 0 when it is gone (also when it
  // was marked deleted already), else why it may still be there (2 when
  // no message n is found). The base is left standing on it.
  uint16_t Delete_Number(int32_t n);
  // Whether the scan going on still holds its open of the base.
  bool Mkarea_Scan_Open() const;
  // Reports a non-zero code as error 377 with the context, the base and
  // the system's text of the code; true for 0.
  bool Msgbase_Check(uint16_t code, std::string_view context) const;

  // The place a scan or write began from. A scan holds one open of the
  // base from First_Message until it runs off its end or ends.
  struct ScanPlace {
    int32_t base_position = 0;
    int32_t current_number = 0;
    int32_t high_number = 0;
    bool holds_open = false;
  };
  std::vector<ScanPlace> scan_stack;
  int32_t high_number = 0;
  int32_t base_position = 0;
  std::unique_ptr<MsgBase> base;
  // A base that stays open between uses (JAM, Squish, Hudson), kept here
  // while no use holds it; closed by Done, or when more than
  // kMaxParkedBases areas keep one and this one was used longest ago.
  std::unique_ptr<MsgBase> parked;
  void Close_Parked();
  bool closing = false;
  PString area_path;
  char type_letter = 'J';
  uint16_t board = 1;
  uint16_t open_count = 0;
};

// "Jan".."Dec", "???" for any other number.
PString Mkarea_Month_Name(uint16_t month);
// 1-12 for "JAN".."DEC" in any case, 0 for anything else.
uint16_t Mkarea_Month_From_Name(std::string_view text);

}  // namespace zelnor

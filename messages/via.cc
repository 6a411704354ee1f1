/*
 * Picks the address this system uses towards a message by the zone of its sender, writes the
 * matching Via line, and finds addresses in the Via lines a text already carries.
 * Message_Set_Via_Line and Address_Domain share the zone lookup; Message_Collect_Via keeps the
 * latest addresses in a ring.
 */
#include "messages/via.h"

#include <vector>

#include "base/address.h"
#include "base/globals.h"
#include "base/heap_string.h"
#include "base/numbers.h"
#include "base/strings.h"
#include "base/tokeniser.h"
#include "messages/message_area.h"
#include "messages/system_data.h"

namespace zelnor {
namespace {

constexpr uint16_t kFullAddress = kGivenZone | kGivenNet | kGivenNode;
constexpr uint16_t kMaxViaRing = 8189;

std::optional<std::string_view> Main_Domain() {
  if (MainDomain.empty()) return std::nullopt;
  return MainDomain.view();
}

// The first full address of a Via line from position 6, when the line end,
// a blank or "@" follows it.
bool Via_Line_Address(std::string_view line, NetAddress& found) {
  // Positions count from 1: the lead byte is 1, "Via" is 2 to 4, the blank is 5.
  uint16_t pos = 6;
  while (pos <= line.size()) {
    if (Number_Ahead(line, pos)) {
      uint16_t start = pos, given = 0;
      NetAddress address;
      // A partial address such as 105/6 lacks the zone flag; the search goes on behind it.
      if (Parse_Address_Strict(line, pos, address, given) && Flags_Have(given, kFullAddress)) {
        bool ends = pos > line.size() || line[pos - 1] == ' ' || line[pos - 1] == '@' ||
                    Is_Line_End(static_cast<unsigned char>(line[pos - 1]));
        if (ends) found = address;
        return ends;
      }
      // Each pass must move pos, or the loop would not end.
      if (pos == start) {  // not an address at all: pass the word over
        PString word;
        Get_Word(line, pos, word, 255);
      }
      continue;
    }
    PString word;
    if (!Get_Word(line, pos, word, 255)) return false;
  }
  return false;
}

}  // namespace

bool Is_Via_Line(std::string_view line) { return Str_Match_At_Nocase("VIA", line, 2); }

void Message_Set_Via_Line(Message& message, Statement* system_data) {
  Dispose_Str(message.via_line);
  SystemIdentity item;
  if (!System_Data_Find_Zone(system_data, message.from_address.zone, item)) {
    message.via_line = New_Str(MainViaText.view());
    // A pointer to the global, not a copy; the domain is likewise a view.
    message.system_address = &MainAddress;
    message.system_domain = Main_Domain();
    return;
  }
  PString text = "\x01Via ";
  text += Address_To_Str(*item.address);
  if (item.domain) {
    text += '@';
    text += *item.domain;
  }
  message.via_line = New_Str(text.view());
  message.system_address = item.address;
  message.system_domain = item.domain;
}

std::optional<std::string_view> Address_Domain(MessageArea* area, uint16_t zone) {
  SystemIdentity item;
  // An item without a domain falls through to the main one here, whereas Message_Set_Via_Line
  // leaves the domain unset.
  if (area != nullptr && System_Data_Find_Zone(area->Get_System_Data(), zone, item) && item.domain)
    return item.domain;
  return Main_Domain();
}

void Message_Collect_Via(Message& message, uint16_t n, NetAddress& address) {
  address = NetAddress{0, 0, 0, 0};
  if (n == 0) n = 1;
  if (n > kMaxViaRing) return;
  std::vector<NetAddress> ring(n);
  uint32_t count = 0;
  for (const HeapString* line = Message_First_Textline(message); line != nullptr;
       line = Message_Next_Textline(message)) {
    if (!Is_Via_Line(line->view())) continue;
    NetAddress found;
    // With n = 2 and addresses A, B, C the slots end as C, B; count 3 % 2 = 1 picks B, the second
    // last.
    if (Via_Line_Address(line->view(), found)) ring[count++ % n] = found;
  }
  if (count >= n) address = ring[count % n];
}

}  // namespace zelnor

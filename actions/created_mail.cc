/*
 * Supplies the steps shared by actions that make mail: completing a template name while the
 * configuration is read, filling in this system's address, testing an address and dropping file
 * attributes. The functions keep no state of their own but read the current line, TemplatePath and
 * the main address. A message needs its destination zone before Set_System_Origin, which looks the
 * address up by it.
 */
#include "actions/created_mail.h"

#include "base/address.h"
#include "base/error_codes.h"
#include "base/file_access.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "base/log.h"
#include "base/path_join.h"
#include "base/pstring.h"
#include "core/config_reader.h"
#include "core/message.h"
#include "messages/message_area.h"
#include "messages/system_data.h"

namespace zelnor {

namespace {

constexpr uint16_t kTemplateNameMax = 254;

}  // namespace

bool Read_Template_Name(HeapString& name) {
  name = New_Str("");
  PString word;
  const NameWord got = CurrentReader == nullptr ? NameWord::kNone : Read_Name_Word(word, kTemplateNameMax);
  if (got == NameWord::kTooLong) return false;
  if (got == NameWord::kNone) return true;
  // Without a directory find_last_of gives npos, and npos + 1 is 0, so the whole word is examined.
  // A dot in a directory does not count: A.B/RET becomes A.B/RET.TPL.
  std::string_view bare = word.view().substr(word.view().find_last_of("/\\") + 1);
  if (bare.find('.') == std::string_view::npos) word += ".TPL";
  if (word.view().find_first_of("/\\") == std::string_view::npos && TemplatePath.size() > 0) {
    PString joined;
    if (!Path_Join_Reported({TemplatePath.view(), word.view()}, joined)) return false;
    word = joined;
  }
  name = New_Str(word.view());
  if (!File_Exists(word.view(), kListEveryFile, 0)) Show_Error(kWarningNoTemplate, word.view());
  return true;
}

void Set_System_Origin(Message& message, MessageArea* area) {
  SystemIdentity item;
  Statement* system_data = area != nullptr ? area->Get_System_Data() : nullptr;
  if (System_Data_Find_Zone(system_data, message.to_address.zone, item)) {
    message.system_address = item.address;
    message.system_domain = item.domain;
  } else {
    message.system_address = &MainAddress;
    if (MainDomain.size() > 0)
      message.system_domain = MainDomain.view();
    else
      message.system_domain.reset();
  }
  Address_Merge(*message.system_address, message.from_address);
  Address_Merge(*message.system_address, message.intl_origin);
}

bool Address_Unusable(const NetAddress& address) {
  for (uint16_t part : {address.zone, address.net, address.node, address.point})
    if (part >= kNotGivenWord) return true;
  // Zone, node and point may be 0, the net may not: 2:240/0 passes, 2:0/5 does not.
  return address.net == 0;
}

void Drop_Stranger_Attach(Message& made, const Message& scanned) {
  if (scanned.made_here) return;
  made.attributes.remove(kAttrFILE);
  made.attributes.remove(kAttrKFS);
  made.attributes.remove(kAttrTFS);
}

}  // namespace zelnor

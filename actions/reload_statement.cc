#include "actions/reload_statement.h"

#include <memory>
#include <vector>

#include "base/file_access.h"
#include "base/file_ops.h"
#include "base/keyword_codes.h"
#include "base/keywords.h"
#include "base/log.h"
#include "base/pstring.h"
#include "core/config_reader.h"
#include "core/message.h"
#include "messages/temp_fido_area.h"

namespace zelnor {

namespace {

// The processing flags a message keeps across the reload.
constexpr uint16_t kKeptFlags[] = {kAttrUSER1,      kAttrUSER2, kAttrUSER3,       kAttrCHANGED,
                                   kAttrREPEATSCAN, kAttrADDLF, kAttrDUMMYATTACH, kAttrIGNOREATTACH};

// Removes the temporary file the area wrote, when it is still there.
void Remove_Temp_File(TempFidoArea& temp, Message& message) {
  if (temp.temp_name.empty()) return;
  temp.Close_Message(message);
  PString path = temp.directory;
  path += temp.temp_name;
  if (File_Exists(path.view(), 0x27, 0)) File_Delete_Wait(path.view());
}

}  // namespace

bool ReloadStatement::Reload_Init(uint16_t statement_code, Statement* scope) {
  if (!Init(statement_code, scope)) return false;
  if (statement_code != 0 && CurrentReader != nullptr) CurrentReader->NextStatement();
  return true;
}

bool ReloadStatement::Execute(Message& message) {
  MessageArea* const source = message.source_area;
  Statement* const system = source != nullptr ? source->Get_System_Data() : nullptr;
  auto temp = std::make_unique<TempFidoArea>();
  if (!temp->Temp_Fido_Area_Init(this, 0, system)) {
    Report_Error(1000, Keyword_Name(kStmtRELOAD, kKindStatement));
    return false;
  }
  AttributeSet kept;
  // Where the message was made is not read back from the temporary file:
  // it stays what it was when the message was first read.
  const bool made_here = message.made_here;
  const bool composed_here = message.composed_here;
  // What was stored in its place so far is still taken back should the
  // message stay.
  std::vector<StoredCopy> stored = message.stored_elsewhere;
  // A RELOAD in the body keeps the scan's pass where it stands.
  const Message::ScanPass scan_pass = message.scan_pass;
  for (uint16_t flag : kKeptFlags)
    if (message.attributes.has(flag)) kept.add(flag);

  bool ok = false;
  if (!temp->Add_Message(message)) {
    Report_Error(513, " Writing Temporary Message Reloading");
    Remove_Temp_File(*temp, message);
  } else {
    Message_Clear(message);
    if (temp->Read_Message(message, true)) {
      ok = true;
      Log_Line("   Reloaded Message", '@');
      temp->Delete_Message(message);
    } else {
      Report_Error(513, " Reading Temporary Message Reloading");
      Remove_Temp_File(*temp, message);
    }
    for (uint16_t flag : kKeptFlags)
      if (kept.has(flag)) message.attributes.add(flag);
    message.source_area = source;
    message.made_here = made_here;
    message.composed_here = composed_here;
    message.stored_elsewhere = std::move(stored);
    message.scan_pass = scan_pass;
  }
  temp->Done();
  return ok;
}

}  // namespace zelnor

// What the message base targets share: the input cut into the base's files
// (fuzz_support.h, Fuzz_Split_Files) in the private folder, then the base
// opened as an MKAREA area, as the configuration names it. A scan reads
// every header and text, kills every third message and rewrites every
// third one after it (written anew, the old one deleted); a new message is
// stored; a second scan reads everything again. Damage may be reported;
// nothing may crash, leak or hang.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/globals.h"
#include "base/keyword_codes.h"
#include "config/internal_config_reader.h"
#include "core/message.h"
#include "fuzz/fuzz_support.h"
#include "msgbase/mk_area.h"
#include "platform/path_ops.h"

namespace zelnor::fuzz {

// A scan as SCAN walks the area; with `change`, kills and rewrites.
inline void Base_Scan(MkArea& area, bool change) {
  if (!area.Begin_Scan()) return;
  std::size_t n = 0;
  for (bool more = area.First_Message(0); more; more = area.Next_Message(0)) {
    if (++n > 100000) __builtin_trap();  // a walk that never ends
    Message m;
    bool read = area.Read_Message(m, true);
    std::size_t lines = 0;
    for (TextLine* l = m.first_line; l != nullptr; l = l->next) ++lines;
    (void)lines;
    area.Close_Message(m);
    if (change && read && n % 3 == 1) {
      area.Delete_Message(m);
    } else if (change && read && n % 3 == 2) {
      Message_Append_Textline(m, "changed\r");
      area.Rewrite_Message(m);
    }
  }
  area.End_Scan();
}

inline void Base_Store(MkArea& area) {
  Message m;
  m.from_name = New_Str("Anna Berg");
  m.to_name = New_Str("Sysop");
  m.subject = New_Str("After");
  m.date_text = New_Str("05 Mar 03  07:04:09");
  m.from_address = NetAddress{2, 240, 5, 0};
  m.to_address = NetAddress{2, 240, 100, 1};
  m.msgid_kludge = New_Str("\x01MSGID: 2:240/5 0badf00d\r");
  Message_Append_Textline(m, "text\r");
  area.Add_Message(m);
}

// `words`: the MKAREA words ahead of the path ("J"); `base`: the path
// below the folder; `after`: the words after it (a board); `dirs`: folders
// to make first; `files`: the names the input is cut into, below the
// folder.
inline void Base_Target(const uint8_t* data, std::size_t size, std::string_view words, std::string_view base,
                        std::string_view after, std::initializer_list<const char*> dirs,
                        std::initializer_list<const char*> files) {
  Fuzz_Start();
  MainAddress = NetAddress{2, 240, 100, 0};
  Fuzz_Clear();
  for (const char* d : dirs) Platform_Make_Dir(Fuzz_Dir() + d);
  std::vector<std::string_view> parts = Fuzz_Split_Files(
      std::string_view(reinterpret_cast<const char*>(data), size), files.size());
  std::size_t k = 0;
  for (const char* name : files) {
    if (k >= parts.size()) break;
    Fuzz_Write(name, parts[k++]);
  }
  MkArea area;
  {
    std::string line = std::string(words) + " " + Fuzz_Dir() + std::string(base) + " " + std::string(after) +
                       " FUZZBASE";
    InternalConfigReader reader(line);
    bool ok = area.Mkarea_Init(kStmtMKAREA, nullptr);
    CurrentReader = reader.previous;
    if (!ok) __builtin_trap();
  }
  Base_Scan(area, true);
  Base_Store(area);
  Base_Scan(area, false);
  area.Done();
  MainAddress = {};
  DefaultArea = nullptr;
  ErrorFlag = false;
}

}  // namespace zelnor::fuzz

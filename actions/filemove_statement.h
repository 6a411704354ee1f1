// FILEMOVE <FILEAREAS data> / <area name> / [<description>] / #END# FILEMOVE:
// moves the files a file-attach message names into the directory of the
// first file area whose name fits the expanded area-name line, and adds a
// line for each to the area's file list ("files.bbs" in the area's
// directory unless the item names one): the new name padded to 13, then
// the expanded description (control characters become blanks, so one file
// gets one line). A name taken in the area gets the fourth character of
// its extension, counting the dot, raised from 1 up to 9 (README.TX1,
// A.B_1, A.__1); a taken name without an extension or with a longer one
// stays where it is. Mail from elsewhere names its files as attach_names.h
// allows.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/heap_string.h"
#include "base/pstring.h"
#include "core/statement.h"

namespace zelnor {

class FileMoveStatement : public ActionStatement {
 public:
  // Filemove_Init: the data reference, then the area-name line (required)
  // and the description line (optional).
  bool Filemove_Init(uint16_t statement_code, Statement* scope);
  // Filemove_Execute: always true unless a name is refused.
  bool Execute(Message& message) override;
  void Done() override;

  HeapString area_name;
  HeapString description;  // absent when the block has no description line
};

// The free-name rule: `path` (directory + name) exists; varies its
// extension as described above until no entry of that name exists. False
// when every name is taken or the rule does not apply; `path` then holds
// the last name tried.
bool Filemove_Free_Name(PString& path);

}  // namespace zelnor

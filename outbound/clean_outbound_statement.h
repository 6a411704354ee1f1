// CLEANOUTBOUND <binkarea> [<age>] {BSY | DIR | NULL | $$? | BADWAZOO <data> | <mask>}
//
// Tidies the directories of a Binkley outbound (the outbound itself, its
// zone and point directories; the work directory and any other directory
// are never entered): busy flags nobody holds any more, empty files,
// temporary `.$$n` files, `.z` lists with the files they name in the
// directories of a PATH or FILEAREAS definition, and empty zone and point
// directories. A busy flag stays while any file of its node is open, or
// while it holds the id of a running process (a mailer writes its own).
// Only files older than the age (seconds) and selected by the mask count.
#pragma once

#include "base/heap_string.h"
#include "core/statement.h"

namespace zelnor {

class BinkArea;

class CleanOutboundStatement : public ActionStatement {
 public:
  // Cleanoutbound_Init: the area, the age, then options and one mask. A
  // mask holds a `.` or starts with `!`, or names base names in hexadecimal
  // digits; a word that is neither an option nor a mask, or a second mask,
  // is error 353 with the word.
  bool Cleanoutbound_Init(uint16_t statement_code, Statement* scope);
  bool Execute(Message& message) override;
  void Done() override;

  BinkArea* outbound_area = nullptr;
  Statement* badwazoo_data = nullptr;
  bool remove_busy_flags = false;
  bool remove_empty_dirs = false;
  bool remove_empty_files = false;
  bool remove_dollar_files = false;
  bool clean_badwazoo = false;
  int32_t minimum_age = 0;
  HeapString file_mask;

 private:
  void Clean_Directory(std::string_view parent, std::string_view name);
  bool Selected(std::string_view name) const;
  void Stale_Busy_Flag(std::string_view directory, std::string_view flag);
  void Clean_List(std::string_view directory, std::string_view list);
};

}  // namespace zelnor

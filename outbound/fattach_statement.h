// FATTACH [<max files>] [<max bytes>] <data> {<data>} ... #END# FATTACH
//
// Turns the subject of the current message, a list of file names, into the
// full paths of the files found: each word is looked up in PATH, ALIAS and
// FILEAREAS definitions (wildcards expanded) and every file found goes into
// the subject with its directory as it stands on disk. A subject holds at
// most 71 characters; the files found before one that would pass that go
// into a new attach derived from the current message. Every message with a
// new subject, the current one last, runs the body and is stored anew in
// its area; the current message is then finished.
//
// Mail from elsewhere names files by bare name only, or by a path in one of
// the statement's directories; any other word ("..", a drive, another
// directory, a leading "-") leaves the message untouched, and symbolic
// links are passed over.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/statement.h"

namespace zelnor {

class FAttachStatement : public ActionStatement {
 public:
  bool Fattach_Init(uint16_t statement_code, Statement* scope);
  bool Execute(Message& message) override;
  void Done() override;

  uint16_t max_files = 65535;
  int32_t max_bytes = 2147483647;
  std::vector<Statement*> data_ref_list;  // PATH, ALIAS or FILEAREAS; not owned

 private:
  // A word a message from elsewhere may not use; logged.
  bool Refused_Word(const std::string& word);
  // Stores a new attach derived from `message` with the subject; false
  // when it could not be stored.
  bool New_Attach(Message& message, const std::string& subject);
};

}  // namespace zelnor

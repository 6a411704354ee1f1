// COPYFILE <source> <destination>, MOVEFILE ..., APPENDFILE ... and
// KILLFILE <mask> [<mask> ...]: file work on names the configuration gives,
// with `*`/`?` in the source and DOS-style destination masks
// (Apply_Name_Mask). They run at the top level or inside a body and leave
// their outcome in ErrorLevel (%ERRORLEVEL%):
//
//   code  COPYFILE, MOVEFILE, APPENDFILE     KILLFILE
//   0     every action succeeded             every delete succeeded, or
//                                            nothing matched
//   1     at least one action failed         at least one delete failed
//   2     the source matched no file         -
//   3     a word missing, more than two, or  -
//         a word refused
//
// The line is split into words before the fields are expanded, and each
// word is expanded on its own, so a value with blanks stays inside its
// word. A value from the message that puts a separator, "..", `*` or `?`
// into a word, starts a part of it with `-`, or comes out empty or blank
// (which would widen the word to its folder), refuses that word: (!)
// "   Refused " + keyword + " : " + the expanded word. A refused COPYFILE,
// MOVEFILE or APPENDFILE does nothing (3); a refused KILLFILE word deletes
// nothing (1). Every statement answers true.
//
// A path that a value of the message helped to name follows no symbolic
// link in a part from that value on, reading or writing, and never names
// the run's own log, configuration or compiled files (base/mail_names.h):
// a folder so named that is a link refuses the statement (3) or the
// KILLFILE word (1); a file so named is left alone and the others are
// still treated (1). Each refusal is logged as above, with the path. The
// parts the configuration wrote before the value are followed.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/file_ops.h"
#include "core/statement.h"

namespace zelnor {

class FileFunctionStatement : public TextStatement {
 public:
  bool Filefunction_Init(uint16_t statement_code, Statement* scope) {
    return Text_Init(statement_code, scope);
  }
  bool Execute(Message& message) override;
  // The file action for one source and its destination.
  virtual bool File_Action(std::string_view source, std::string_view destination) = 0;

 protected:
  // Whether the names at hand go through a link in their last part: those
  // the configuration wrote out do, those the message helped to make not.
  NameLinks links;
};

class CopyFileStatement : public FileFunctionStatement {
 public:
  // Filefunction_Copy: logged (C) "Copying file : " src " -> " dst.
  bool File_Action(std::string_view source, std::string_view destination) override;
};

class MoveFileStatement : public FileFunctionStatement {
 public:
  // Filefunction_Move: logged (C) "Moving file : " src " => " dst.
  bool File_Action(std::string_view source, std::string_view destination) override;
};

class AppendFileStatement : public FileFunctionStatement {
 public:
  // Filefunction_Append: no log line of its own.
  bool File_Action(std::string_view source, std::string_view destination) override;
};

class KillFileStatement : public TextStatement {
 public:
  bool Killfile_Init(uint16_t statement_code, Statement* scope) { return Text_Init(statement_code, scope); }
  // Killfile_Execute: every plain file (neither read-only nor hidden) that
  // a mask matches is deleted, logged (C) "Killing file : " + path.
  bool Execute(Message& message) override;
};

// One expanded word of a file statement; false when a value from the
// message makes it name something else (see above).
struct MarkedText;
bool File_Word_Safe(const MarkedText& word);

}  // namespace zelnor

// The message actions and file statements.
#include "actions/statement_rows.h"

#include "actions/attach_actions.h"
#include "actions/change_statements.h"
#include "actions/checkdomain_statement.h"
#include "actions/copy_area_statement.h"
#include "actions/extlog_statement.h"
#include "actions/file_statements.h"
#include "actions/filemove_statement.h"
#include "actions/header_actions.h"
#include "actions/kill_statement.h"
#include "actions/logstring_statement.h"
#include "actions/move_statement.h"
#include "actions/program_statements.h"
#include "actions/reload_statement.h"
#include "actions/renumber_statement.h"
#include "actions/repair_statements.h"
#include "actions/routing_actions.h"
#include "actions/split_statement.h"
#include "actions/text_line_statements.h"
#include "actions/uucheck_statement.h"
#include "base/keyword_codes.h"

namespace zelnor {

namespace {

// The header actions without an argument share their constructor.
template <class T>
constexpr StatementRow Plain_Header_Row(uint16_t code) {
  return {code, []() -> Statement* { return new T; },
          [](Statement& self, uint16_t c, Statement* scope) {
            return static_cast<T&>(self).Plain_Action_Init(c, scope);
          }};
}

// CHANGEFROM, CHANGETO and CHANGEATTR share their constructor.
template <class T>
constexpr StatementRow Change_Row(uint16_t code) {
  return {code, []() -> Statement* { return new T; },
          [](Statement& self, uint16_t c, Statement* scope) {
            return static_cast<T&>(self).Change_Init(c, scope);
          }};
}

// Classes that share the constructor of their base.
template <class T, class Base, bool (Base::*Init)(uint16_t, Statement*)>
constexpr StatementRow Shared_Init_Row(uint16_t code) {
  return {
      code, []() -> Statement* { return new T; },
      [](Statement& self, uint16_t c, Statement* scope) { return (static_cast<T&>(self).*Init)(c, scope); }};
}

const StatementRow kRows[] = {
    Statement_Row<CopyAreaStatement, &CopyAreaStatement::Copyarea_Init>(kStmtCOPYAREA),
    Statement_Row<MoveStatement, &MoveStatement::Move_Init>(kStmtMOVE),
    Statement_Row<KillStatement, &KillStatement::Plain_Action_Init>(kStmtKILL),
    Statement_Row<ReloadStatement, &ReloadStatement::Reload_Init>(kStmtRELOAD),
    Statement_Row<SplitStatement, &SplitStatement::Split_Init>(kStmtSPLIT),
    Statement_Row<LogStringStatement, &LogStringStatement::Logstring_Init>(kStmtLOGSTRING),
    // Routing, flavour, attribute, zone-gate, time, origin and encoding.
    Statement_Row<SetRoutingStatement, &SetRoutingStatement::Setrouting_Init>(kStmtSETROUTING),
    Statement_Row<SetFlavourStatement, &SetFlavourStatement::Setflavour_Init>(kStmtSETFLAVOUR),
    Plain_Header_Row<ClearAttributeStatement>(kStmtCLEARATTRIBUTE),
    Plain_Header_Row<AddIntlStatement>(kStmtADDINTL),
    Plain_Header_Row<ZoneGateStatement>(kStmtZONEGATE),
    Plain_Header_Row<SetMessageTimeStatement>(kStmtSETMESSAGETIME),
    Plain_Header_Row<SetEchoOriginStatement>(kStmtSETECHOORIGIN),
    Statement_Row<UuCheckStatement, &UuCheckStatement::Uucheck_Init>(kStmtUUCHECK),
    // Log, text-line, program and touch actions.
    Statement_Row<ExtLogStatement, &ExtLogStatement::Extlog_Init>(kStmtEXTLOG),
    Statement_Row<DeleteLineStatement, &DeleteLineStatement::Deleteline_Init>(kStmtDELETELINE),
    Statement_Row<AddLineStatement, &AddLineStatement::Addline_Init>(kStmtADDLINE),
    Statement_Row<WriteStringStatement, &WriteStringStatement::Writestring_Init>(kStmtWRITESTRING),
    Statement_Row<ExecStatement, &ExecStatement::Exec_Init>(kStmtEXEC),
    Statement_Row<ExecOnceStatement, &ExecOnceStatement::Execonce_Init>(kStmtEXECONCE),
    Statement_Row<TouchStatement, &TouchStatement::Touch_Init>(kStmtTOUCH),
    Statement_Row<TouchOnceStatement, &TouchOnceStatement::Touchonce_Init>(kStmtTOUCHONCE),
    // Header changes from expanded texts.
    Statement_Row<ChangeSubjectStatement, &ChangeSubjectStatement::Changesubject_Init>(kStmtCHANGESUBJECT),
    Change_Row<ChangeFromStatement>(kStmtCHANGEFROM),
    Change_Row<ChangeToStatement>(kStmtCHANGETO),
    Change_Row<ChangeAttrStatement>(kStmtCHANGEATTR),
    // Repairs, the domain check and renumbering.
    Statement_Row<TossScanFixStatement, &TossScanFixStatement::Plain_Init>(kStmtTOSSCANFIX),
    Statement_Row<IMailFixStatement, &IMailFixStatement::Plain_Init>(kStmtIMAILFIX),
    Statement_Row<CheckDomainStatement, &CheckDomainStatement::Checkdomain_Init>(kStmtCHECKDOMAIN),
    Statement_Row<RenumberStatement, &RenumberStatement::Renumber_Init>(kStmtRENUMBER),
    // Attached files, file areas and file statements.
    Statement_Row<CheckPathStatement, &CheckPathStatement::Checkpath_Init>(kStmtCHECKPATH),
    Shared_Init_Row<CopyAttachStatement, AttachCopyMoveStatement, &AttachCopyMoveStatement::Attach_Init>(
        kStmtCOPYATTACH),
    Shared_Init_Row<MoveAttachStatement, AttachCopyMoveStatement, &AttachCopyMoveStatement::Attach_Init>(
        kStmtMOVEATTACH),
    Shared_Init_Row<CopyTickStatement, AttachCopyMoveStatement, &AttachCopyMoveStatement::Attach_Init>(
        kStmtCOPYTICK),
    Shared_Init_Row<MoveTickStatement, AttachCopyMoveStatement, &AttachCopyMoveStatement::Attach_Init>(
        kStmtMOVETICK),
    Statement_Row<DelTruncAttachStatement, &DelTruncAttachStatement::Plain_Action_Init>(kStmtDELTRUNCATTACH),
    Statement_Row<FileMoveStatement, &FileMoveStatement::Filemove_Init>(kStmtFILEMOVE),
    Shared_Init_Row<CopyFileStatement, FileFunctionStatement, &FileFunctionStatement::Filefunction_Init>(
        kStmtCOPYFILE),
    Shared_Init_Row<MoveFileStatement, FileFunctionStatement, &FileFunctionStatement::Filefunction_Init>(
        kStmtMOVEFILE),
    Shared_Init_Row<AppendFileStatement, FileFunctionStatement, &FileFunctionStatement::Filefunction_Init>(
        kStmtAPPENDFILE),
    Statement_Row<KillFileStatement, &KillFileStatement::Killfile_Init>(kStmtKILLFILE),
};

}  // namespace

std::span<const StatementRow> Actions_Statement_Rows() { return kRows; }

}  // namespace zelnor

// The message actions and file statements.
#include "actions/statement_rows.h"

#include "actions/change_statements.h"
#include "actions/copy_area_statement.h"
#include "actions/extlog_statement.h"
#include "actions/group_mail.h"
#include "actions/header_actions.h"
#include "actions/kill_statement.h"
#include "actions/logstring_statement.h"
#include "actions/move_statement.h"
#include "actions/point_subject_actions.h"
#include "actions/program_statements.h"
#include "actions/readdress_statements.h"
#include "actions/reload_statement.h"
#include "actions/routing_actions.h"
#include "actions/split_statement.h"
#include "actions/template_actions.h"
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

// The five template actions share their constructor.
template <class T>
constexpr StatementRow Template_Row(uint16_t code) {
  return {code, []() -> Statement* { return new T; },
          [](Statement& self, uint16_t c, Statement* scope) {
            return static_cast<T&>(self).Template_Action_Init(c, scope);
          }};
}

// READDRESSTO and READDRESSFROM share their constructor.
template <class T>
constexpr StatementRow Readdress_Row(uint16_t code) {
  return {code, []() -> Statement* { return new T; },
          [](Statement& self, uint16_t c, Statement* scope) {
            return static_cast<T&>(self).Readdress_Init(c, scope);
          }};
}

// POINTFROM, POINTTO, SETSUBJECT and SETATTRIBUTE share their constructor.
template <class T>
constexpr StatementRow Data_Action_Row(uint16_t code) {
  return {code, []() -> Statement* { return new T; },
          [](Statement& self, uint16_t c, Statement* scope) {
            return static_cast<T&>(self).Data_Action_Init(c, scope);
          }};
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
    // Templates, readdressing, point mapping and created mail.
    Template_Row<AddHeaderStatement>(kStmtADDHEADER),
    Template_Row<ForwardStatement>(kStmtFORWARD),
    Template_Row<BounceStatement>(kStmtBOUNCE),
    Template_Row<CreateReturnStatement>(kStmtCREATERETURN),
    Template_Row<CreateForwardStatement>(kStmtCREATEFORWARD),
    Readdress_Row<ReaddressToStatement>(kStmtREADDRESSTO),
    Readdress_Row<ReaddressFromStatement>(kStmtREADDRESSFROM),
    Data_Action_Row<PointFromStatement>(kStmtPOINTFROM),
    Data_Action_Row<PointToStatement>(kStmtPOINTTO),
    Data_Action_Row<SetSubjectStatement>(kStmtSETSUBJECT),
    Data_Action_Row<SetAttributeStatement>(kStmtSETATTRIBUTE),
    Statement_Row<CreateGroupStatement, &CreateGroupStatement::Creategroup_Init>(kStmtCREATEGROUP),
    Statement_Row<CopyGroupStatement, &CopyGroupStatement::Copygroup_Init>(kStmtCOPYGROUP),
    Statement_Row<ReminderStatement, &ReminderStatement::Reminder_Init>(kStmtREMINDER),
    Statement_Row<CreateMailStatement, &CreateMailStatement::Createmail_Init>(kStmtCREATEMAIL),
};

}  // namespace

std::span<const StatementRow> Actions_Statement_Rows() { return kRows; }

}  // namespace zelnor

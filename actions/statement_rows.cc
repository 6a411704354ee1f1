// The message actions and file statements.
#include "actions/statement_rows.h"

#include "actions/attach_actions.h"
#include "actions/change_statements.h"
#include "actions/checkdomain_statement.h"
#include "actions/copy_area_statement.h"
#include "actions/extlog_statement.h"
#include "actions/file_statements.h"
#include "actions/filemove_statement.h"
#include "actions/group_mail.h"
#include "actions/header_actions.h"
#include "actions/kill_statement.h"
#include "actions/logstring_statement.h"
#include "actions/move_statement.h"
#include "actions/point_subject_actions.h"
#include "actions/program_statements.h"
#include "actions/readdress_statements.h"
#include "actions/reload_statement.h"
#include "actions/renumber_statement.h"
#include "actions/repair_statements.h"
#include "actions/routing_actions.h"
#include "actions/split_statement.h"
#include "actions/template_actions.h"
#include "actions/text_line_statements.h"
#include "actions/uucheck_statement.h"
#include "base/keyword_codes.h"

namespace zelnor {

namespace {

// Each row ties a statement code to the class built for it and to the member function that reads
// the rest of its line; SPLIT, for example, builds a SplitStatement and reads the size through
// Split_Init. The class and the owner of the Init may differ: the attach and tick statements are
// four classes sharing AttachCopyMoveStatement::Attach_Init, and the copy, move and append file
// statements share FileFunctionStatement::Filefunction_Init. The first argument must therefore
// stay the concrete class, or the wrong Execute would run. Each code stands in one row only; a new
// action needs its header included above and a row here.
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
    Statement_Row<ClearAttributeStatement, &ClearAttributeStatement::Plain_Action_Init>(kStmtCLEARATTRIBUTE),
    Statement_Row<AddIntlStatement, &AddIntlStatement::Plain_Action_Init>(kStmtADDINTL),
    Statement_Row<ZoneGateStatement, &ZoneGateStatement::Plain_Action_Init>(kStmtZONEGATE),
    Statement_Row<SetMessageTimeStatement, &SetMessageTimeStatement::Plain_Action_Init>(kStmtSETMESSAGETIME),
    Statement_Row<SetEchoOriginStatement, &SetEchoOriginStatement::Plain_Action_Init>(kStmtSETECHOORIGIN),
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
    Statement_Row<ChangeFromStatement, &ChangeFromStatement::Change_Init>(kStmtCHANGEFROM),
    Statement_Row<ChangeToStatement, &ChangeToStatement::Change_Init>(kStmtCHANGETO),
    Statement_Row<ChangeAttrStatement, &ChangeAttrStatement::Change_Init>(kStmtCHANGEATTR),
    // Repairs, the domain check and renumbering.
    Statement_Row<TossScanFixStatement, &TossScanFixStatement::Plain_Init>(kStmtTOSSCANFIX),
    Statement_Row<IMailFixStatement, &IMailFixStatement::Plain_Init>(kStmtIMAILFIX),
    Statement_Row<CheckDomainStatement, &CheckDomainStatement::Checkdomain_Init>(kStmtCHECKDOMAIN),
    Statement_Row<RenumberStatement, &RenumberStatement::Renumber_Init>(kStmtRENUMBER),
    // Attached files, file areas and file statements.
    Statement_Row<CheckPathStatement, &CheckPathStatement::Checkpath_Init>(kStmtCHECKPATH),
    Statement_Row<CopyAttachStatement, &AttachCopyMoveStatement::Attach_Init>(kStmtCOPYATTACH),
    Statement_Row<MoveAttachStatement, &AttachCopyMoveStatement::Attach_Init>(kStmtMOVEATTACH),
    Statement_Row<CopyTickStatement, &AttachCopyMoveStatement::Attach_Init>(kStmtCOPYTICK),
    Statement_Row<MoveTickStatement, &AttachCopyMoveStatement::Attach_Init>(kStmtMOVETICK),
    Statement_Row<DelTruncAttachStatement, &DelTruncAttachStatement::Plain_Action_Init>(kStmtDELTRUNCATTACH),
    Statement_Row<FileMoveStatement, &FileMoveStatement::Filemove_Init>(kStmtFILEMOVE),
    Statement_Row<CopyFileStatement, &FileFunctionStatement::Filefunction_Init>(kStmtCOPYFILE),
    Statement_Row<MoveFileStatement, &FileFunctionStatement::Filefunction_Init>(kStmtMOVEFILE),
    Statement_Row<AppendFileStatement, &FileFunctionStatement::Filefunction_Init>(kStmtAPPENDFILE),
    Statement_Row<KillFileStatement, &KillFileStatement::Killfile_Init>(kStmtKILLFILE),
    // Templates, readdressing, point mapping and created mail.
    Statement_Row<AddHeaderStatement, &AddHeaderStatement::Template_Action_Init>(kStmtADDHEADER),
    Statement_Row<ForwardStatement, &ForwardStatement::Template_Action_Init>(kStmtFORWARD),
    Statement_Row<BounceStatement, &BounceStatement::Template_Action_Init>(kStmtBOUNCE),
    Statement_Row<CreateReturnStatement, &CreateReturnStatement::Template_Action_Init>(kStmtCREATERETURN),
    Statement_Row<CreateForwardStatement, &CreateForwardStatement::Template_Action_Init>(kStmtCREATEFORWARD),
    Statement_Row<ReaddressToStatement, &ReaddressToStatement::Readdress_Init>(kStmtREADDRESSTO),
    Statement_Row<ReaddressFromStatement, &ReaddressFromStatement::Readdress_Init>(kStmtREADDRESSFROM),
    Statement_Row<PointFromStatement, &PointFromStatement::Data_Action_Init>(kStmtPOINTFROM),
    Statement_Row<PointToStatement, &PointToStatement::Data_Action_Init>(kStmtPOINTTO),
    Statement_Row<SetSubjectStatement, &SetSubjectStatement::Data_Action_Init>(kStmtSETSUBJECT),
    Statement_Row<SetAttributeStatement, &SetAttributeStatement::Data_Action_Init>(kStmtSETATTRIBUTE),
    Statement_Row<CreateGroupStatement, &CreateGroupStatement::Creategroup_Init>(kStmtCREATEGROUP),
    Statement_Row<CopyGroupStatement, &CopyGroupStatement::Copygroup_Init>(kStmtCOPYGROUP),
    Statement_Row<ReminderStatement, &ReminderStatement::Reminder_Init>(kStmtREMINDER),
    Statement_Row<CreateMailStatement, &CreateMailStatement::Createmail_Init>(kStmtCREATEMAIL),
};

}  // namespace

// The table has internal linkage, so other files reach it through this function. The span copies
// nothing: it points at kRows, which has static storage, so it stays valid for the rest of the run
// once the table is initialised. Its length comes from the array type, so an added row is included
// without a count to update. The elements are const, and callers can read the rows but not change
// them.
std::span<const StatementRow> Actions_Statement_Rows() { return kRows; }

}  // namespace zelnor

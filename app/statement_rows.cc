/*
 * Builds the statement factory's table by clearing it and then appending the row list of each
 * folder in turn, with the outbound data kinds registered last.
 */
#include "app/statement_rows.h"

#include "actions/statement_rows.h"
#include "core/statement_factory.h"
#include "data/data_item_factory.h"
#include "data/statement_rows.h"
#include "engine/statement_rows.h"
#include "messages/statement_rows.h"
#include "msgbase/statement_rows.h"
#include "outbound/statement_rows.h"
#include "templates/statement_rows.h"

namespace zelnor {

void Register_All_Statements() {
  // Clearing comes first, so a second call rebuilds the table and does not add the same rows
  // twice.
  Clear_Statement_Rows();
  Register_Statement_Rows(Engine_Statement_Rows());
  Register_Statement_Rows(Messages_Statement_Rows());
  Register_Statement_Rows(Templates_Statement_Rows());
  Register_Statement_Rows(Data_Statement_Rows());
  Register_Statement_Rows(Actions_Statement_Rows());
  Register_Statement_Rows(Outbound_Statement_Rows());
  Register_Statement_Rows(Msgbase_Statement_Rows());
  // Data kinds go through their own registration call, apart from the statement rows above.
  Register_Data_Kind_Rows(Outbound_Data_Kind_Rows());
}

}  // namespace zelnor

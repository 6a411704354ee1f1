/*
 * Runs, names and tears down the statement tree. Execution goes down through each child's own
 * Execute, and a false answer climbs back through the enclosing lists. Teardown has two routes:
 * Done acts and then frees, while the destructors only free memory.
 */
#include "core/statement.h"

#include "base/globals.h"
#include "base/log.h"
#include "base/strings.h"
#include "core/list_name_index.h"
#include "core/message.h"
#include "core/run_state.h"

namespace zelnor {

void Statement_List_Done(Statement*& first) {
  // The list is taken off its owner first, so nothing reaches a statement
  // while it is being destroyed.
  Statement* p = first;
  first = nullptr;
  while (p != nullptr) {
    Statement* next = p->next_sibling;
    p->next_sibling = nullptr;
    p->Done();
    delete p;
    p = next;
  }
}

void Statement_List_Delete(Statement*& first) {
  Statement* p = first;
  first = nullptr;
  while (p != nullptr) {
    Statement* next = p->next_sibling;
    p->next_sibling = nullptr;
    delete p;
    p = next;
  }
}

bool Statement_List_Execute(Statement* owner, Statement* first, Message& message) {
  // The message is tested before each child, so an empty list answers true, as does one whose last
  // child ends the message.
  for (Statement* child = first; child != nullptr && !Message_Pass_Over(message);
       child = child->next_sibling) {
    CurrentStatement = child;
    if (!child->Execute(message)) {
      CurrentStatement = owner;
      return false;
    }
  }
  // Nested lists move CurrentStatement, so both exits put it back on the owner, whose scope
  // applies again.
  CurrentStatement = owner;
  return true;
}

// After Done the list is already null, so nothing is freed twice.
Statement::~Statement() { Statement_List_Delete(first_child); }

bool Statement::Execute(Message& message) { return Execute_Children(message); }

void Statement::Check() { Check_Name(); }

void Statement::Done() {
  Statement_List_Done(first_child);
  name.reset();
}

bool Statement::Find(Statement*& found, std::string_view wanted, CodeList codes) {
  return Find_Name(found, wanted, codes);
}

void Statement::Set_Reference(Statement* target) { reference = target; }

const HeapString& Statement::Get_Name() { return name; }

void Statement::Set_Name(std::string_view text) { name = New_Str(text); }

DataItem* Statement::Find_Zone_Item(uint16_t) { return nullptr; }

bool Statement::Init(uint16_t statement_code, Statement* scope) {
  // The child pointer is cleared, not freed: Init on a statement that has children would leak
  // them.
  first_child = nullptr;
  next_sibling = nullptr;
  reference = nullptr;
  scope_link = scope;
  code = statement_code;
  name = New_Str("");
  return true;
}

bool Statement::Execute_Children(Message& message) {
  return Statement_List_Execute(this, first_child, message);
}

// Counting from scope_link leaves this statement out. Three statements named X in one list find 0,
// 1 and 2 earlier ones, so three reports in all.
void Statement::Check_Name() {
  if (name.size() == 0) return;
  // Every earlier definition visible here is reported, so a name defined
  // twice before is reported twice.
  for (std::size_t n = Count_Named(scope_link, name.view()); n > 0; --n) Report_Error(515, name.view());
}

bool Statement::Find_Name(Statement*& found, std::string_view wanted, CodeList codes) {
  // Cleared first, so a failed search leaves no stale result.
  found = nullptr;
  if (wanted.empty()) return false;  // an empty name is never found
  found = Nearest_Named(this, wanted, codes);
  return found != nullptr;
}

bool ActionStatement::Action_Init(uint16_t statement_code, Statement* scope) {
  data_reference = nullptr;
  return Init(statement_code, scope);
}

void TextStatement::Done() {
  text.reset();
  Statement::Done();
}

void PathStatement::Done() {
  path.reset();
  Statement::Done();
}

// The base destructor follows and frees the children, so here the else part goes first, the
// reverse of Done.
BranchStatement::~BranchStatement() { Statement_List_Delete(else_list); }

bool BranchStatement::Branch_Init(uint16_t statement_code, Statement* scope) {
  if (!Init(statement_code, scope)) return false;
  else_list = nullptr;
  return true;
}

void BranchStatement::Done() {
  Statement::Done();
  Statement_List_Done(else_list);
}

bool BranchStatement::Execute_Else(Message& message) {
  // Passing this makes the branch current again once the else part ends.
  return Statement_List_Execute(this, else_list, message);
}

}  // namespace zelnor

// The statement tree: one object per configuration statement, and running
// the program is running that tree.
//
// `Statement` is the base of every statement and every message area. It
// holds the code, its place in the tree, the scope link names are found
// through, a bound reference and the name. Its base Execute runs the child
// list, so every statement is a container. Construction has two phases: the
// factory makes the object with the trivial constructor, then calls Init
// (the statement's own constructor), which reads the rest of the line from
// `current_reader`. An object whose Init failed is deleted without Done.
//
// Done carries the end of the run (it destroys the children in list order,
// and statements that act once at the end do so there); the destructor only
// releases memory, so a tree that failed to build never acts.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/heap_string.h"
#include "base/types.h"

namespace zelnor {

struct Message;
class DataItem;

class Statement {
 public:
  Statement() = default;
  virtual ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // The virtual operations, in this order; classes add theirs after them.

  // Runs the statement for the message; false stops the enclosing list.
  // The base runs the child list (Execute_Children).
  virtual bool Execute(Message& message);
  // The check made after the list holding the statement was read: the base
  // reports error 515 for every earlier statement of the same name visible
  // here (Check_Name).
  virtual void Check();
  // Destroys what the statement owns: the base runs Done of every child in
  // list order and frees it. The owner then deletes the statement.
  virtual void Done();
  // Finds the nearest statement of the name along the scope chain, the
  // statement itself first; with `codes`, only one whose code is listed.
  // `codes` nullptr means any code; an empty list finds nothing. `found` is
  // nullptr when nothing is found.
  virtual bool Find(Statement*& found, std::string_view name, CodeList codes);
  virtual void Set_Reference(Statement* target);
  virtual const HeapString& Get_Name();
  virtual void Set_Name(std::string_view name);
  // The SYSTEM item serving the zone; none in the base.
  virtual DataItem* Find_Zone_Item(uint16_t zone);
  // The statement whose child list receives the body the factory reads for
  // a BLOCK; the statement itself in the base.
  virtual Statement* Body_Owner() { return this; }

  // Statement_Init, the base constructor: no children, no sibling, no
  // reference, an empty name, the given code and scope link.
  bool Init(uint16_t statement_code, Statement* scope);
  // Statement_Init_Named: Init, then one word (at most 255 characters) from
  // the current reader is the name. False, reporting nothing, when no word
  // follows.
  bool Init_Named(uint16_t statement_code, Statement* scope);
  // Statement_Execute_Children: runs the children in order while the
  // message is not killed, with current_statement set to each; stops with
  // false at the first child that answers false. A killed message ends the
  // list with true.
  bool Execute_Children(Message& message);
  void Check_Name();
  bool Find_Name(Statement*& found, std::string_view name, CodeList codes);

  // The keyword's code; a named DATA or REFERDATA holds its data kind.
  uint16_t code = 0;
  // The body; owned.
  Statement* first_child = nullptr;
  // The next statement of the list this one belongs to; owned by the list.
  Statement* next_sibling = nullptr;
  // The statement just before this one in its list, or the enclosing one
  // for the first of a list; nullptr for the root. Not owned.
  Statement* scope_link = nullptr;
  // A statement bound to this one; not owned.
  Statement* reference = nullptr;
  // Always present; empty when the statement has no name.
  HeapString name = New_Str("");
};

// Runs Done of every statement of the list in order and deletes it.
void Statement_List_Done(Statement*& first);
// Deletes every statement of the list without Done (memory only).
void Statement_List_Delete(Statement*& first);
// Runs the list as a body: Execute_Children over `first` for `owner`. It
// stops at a statement that answers false (false), and, answering true,
// once the message is finished or its scan pass ended (Message_Pass_Over).
bool Statement_List_Execute(Statement* owner, Statement* first, Message& message);

// One data reference named on the line, found by the deriving class.
class ActionStatement : public Statement {
 public:
  // Action_Statement_Init: no data reference, then Init.
  bool Action_Init(uint16_t statement_code, Statement* scope);

  // The definition the line names; not owned.
  Statement* data_reference = nullptr;
};

// The raw rest of the statement line.
class TextStatement : public Statement {
 public:
  // Text_Statement_Init: Init, the raw rest of the line (case and blanks as
  // written, %NAME% expanded) becomes the text, NextStatement.
  bool Text_Init(uint16_t statement_code, Statement* scope);
  void Done() override;

  // Owned; empty when nothing followed the keyword.
  HeapString text;
};

// One directory, tested while the line is read.
class PathStatement : public Statement {
 public:
  // Path_Statement_Init: one word of at most 254 characters; a separator is
  // appended. Unless /D is in force the directory is tested (and made with
  // /P); a missing one is error 3 and the statement fails without ending
  // its line. No word: success with no path.
  bool Path_Init(uint16_t statement_code, Statement* scope);
  void Done() override;

  // Owned; absent when the line names no path.
  HeapString path;
};

// A statement with an else part.
class BranchStatement : public Statement {
 public:
  ~BranchStatement() override;
  // Branch_Statement_Init: Init with no else list.
  bool Branch_Init(uint16_t statement_code, Statement* scope);
  // The base Done, then the else list is destroyed in order.
  void Done() override;
  // Runs the else list as Execute runs the child list.
  virtual bool Execute_Else(Message& message);

  // The first statement of the else part; owned.
  Statement* else_list = nullptr;
};

}  // namespace zelnor

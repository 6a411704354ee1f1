// The program-wide state of a run: the statement being executed, the root
// of the tree, the first message area and the message of the run.
#pragma once

namespace zelnor {

class Statement;
class MessageArea;
struct Message;

struct RunState {
  // The statement being executed; the child loops set it and the template
  // expansion looks VARIABLE definitions up along its scope chain.
  Statement* current_statement = nullptr;
  // The root block (code 7) of the tree; nullptr until it is built.
  Statement* root_statement = nullptr;
  // The first message area constructed; nullptr until then. Not owned.
  MessageArea* default_area = nullptr;
  // The message the main program keeps for the whole run. Not owned.
  Message* current_message = nullptr;
};
extern RunState TheRun;

inline Statement*& CurrentStatement = TheRun.current_statement;
inline Statement*& RootStatement = TheRun.root_statement;
inline MessageArea*& DefaultArea = TheRun.default_area;
inline Message*& CurrentMessage = TheRun.current_message;

// Tests only: forgets all four (frees nothing).
void Run_State_Reset();

}  // namespace zelnor

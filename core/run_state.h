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
  Statement* CurrentStatement = nullptr;
  // The root block (code 7) of the tree; nullptr until it is built.
  Statement* RootStatement = nullptr;
  // The first message area constructed; nullptr until then. Not owned.
  MessageArea* DefaultArea = nullptr;
  // The message the main program keeps for the whole run. Not owned.
  Message* CurrentMessage = nullptr;
};
extern RunState TheRun;

inline Statement*& CurrentStatement = TheRun.CurrentStatement;
inline Statement*& RootStatement = TheRun.RootStatement;
inline MessageArea*& DefaultArea = TheRun.DefaultArea;
inline Message*& CurrentMessage = TheRun.CurrentMessage;

// Tests only: forgets all four (frees nothing).
void Run_State_Reset();

}  // namespace zelnor

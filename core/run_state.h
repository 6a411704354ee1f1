// The program-wide state of a run: the statement being executed, the root
// of the tree, the first message area and the message of the run.
#pragma once

namespace zelnor {

class Statement;
class MessageArea;
struct Message;

// The statement being executed; the child loops set it and the template
// expansion looks VARIABLE definitions up along its scope chain.
extern Statement* CurrentStatement;
// The root block (code 7) of the tree; nullptr until it is built.
extern Statement* RootStatement;
// The first message area constructed; nullptr until then. Not owned.
extern MessageArea* DefaultArea;
// The message the main program keeps for the whole run. Not owned.
extern Message* CurrentMessage;

// Tests only: forgets all four (frees nothing).
void Run_State_Reset();

}  // namespace zelnor

#include "core/run_state.h"

namespace zelnor {

Statement* CurrentStatement = nullptr;
Statement* RootStatement = nullptr;
MessageArea* DefaultArea = nullptr;
Message* CurrentMessage = nullptr;

void Run_State_Reset() {
  CurrentStatement = nullptr;
  RootStatement = nullptr;
  DefaultArea = nullptr;
  CurrentMessage = nullptr;
}

}  // namespace zelnor

// Joins the statements every folder builds into the factory's table.
#pragma once

namespace zelnor {

// Registers the rows of every folder, in place of any registered before.
void Register_All_Statements();

}  // namespace zelnor

/*
 * Defines Make_Data_Parameter, which stays null until something is assigned to it.
 */
#include "core/data_definition.h"

namespace zelnor {

DataParameterMaker Make_Data_Parameter = nullptr;

}  // namespace zelnor

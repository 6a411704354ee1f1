// Names and directories of message-base files shared by the Squish, Hudson
// and Ezycom-style bases: new names are made in lower case, existing ones
// are found in any case (the platform layer does that).
#pragma once

#include <string>
#include <string_view>

namespace zelnor {

// The path with its last part lower-cased.
std::string Base_Lower_Last_Part(std::string_view path);
// Makes the directory `dir` (without a trailing separator) unless it exists
// in any case; a missing one is made in lower case. False when it could not
// be made.
bool Base_Make_Directory(std::string_view dir);
// The directory part of a path (up to its last separator, without it);
// empty when there is none.
std::string Base_Directory_Of(std::string_view path);

}  // namespace zelnor

// Names that a value of mail from elsewhere helped to build (a sender's
// name in TOUCH, a subject in COPYFILE, a template named by a kludge).
//
// Such a name follows no symbolic link in a part that came from the mail,
// nor in a part after it, whether the name is read or written; and it never
// names the run's own log, configuration or compiled configuration, in any
// case of the name. Names the sysop wrote out in the configuration are not
// asked about: a link he made there is followed.
#pragma once

#include <cstddef>
#include <string_view>

namespace zelnor {

// False when `name`, whose first byte from the mail is at `from`, may not
// be used: a link stands in a part from there on, or it names a file of
// the run (Names_Run_File). A `from` past the name asks only about the
// run's files.
bool Mail_Name_Allowed(std::string_view name, std::size_t from);

// True when `name` (a link in it followed) is the open log, the main
// configuration file or one of its two compiled files.
bool Names_Run_File(std::string_view name);

}  // namespace zelnor

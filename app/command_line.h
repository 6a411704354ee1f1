// The command line: options, the point net and the block requests.
//
// The command-line module starts before every other module. It draws the
// start rule, notes the start time, takes the point net from POINTNET and
// reads the parameters into the settings of base/globals.h. An option letter
// it does not know asks for the help screen, which ends the program with exit
// code 1 before any exit procedure is chained.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/pstring.h"

namespace zelnor {

// The value of POINTNET as the point net: blanks around it are ignored; an
// optional `-` (negative) or `$` (hexadecimal digits follow) may lead.
// The number is kept as an unsigned 16-bit word, so -1 gives 65535. Unset,
// empty or not a number gives 65535.
uint16_t Point_Net_From_Text(const std::optional<std::string>& text);

// Reads the parameters (without the program name) into the option settings
// and appends the block requests to `BlockRequests`. Shows the /S and /A
// notices as it goes. Answers true when the help screen is wanted; every
// parameter has been read by then.
bool Read_Parameters(const std::vector<std::string>& parameters);

// The text of one block request that starts at parameters[index]: a
// parameter opening with a double quote takes the following parameters,
// each after one blank, up to one that ends with a double quote (or to the
// last one); the quotes are removed. Advances `index` past what it used.
PString Block_Request_Text(const std::vector<std::string>& parameters, std::size_t& index);

// Shows the 16 lines of the help screen.
void Show_Help();

// The module's start: default main address, the start rule, StartTime,
// PointNet, the parameters, and the help screen with exit code 1 when it
// is wanted. `parameters` excludes the program name.
void Command_Line_Init(const std::vector<std::string>& parameters);

}  // namespace zelnor

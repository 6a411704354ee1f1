// What the outbound statements (DOBINKOUTBOUND, MOVEBINKMAIL, CHANGEFLAVOUR,
// CHANGEDEST) share: the BINKAREA named first on their line, the node data
// after it, and renaming a node file onto a name that may be taken.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/types.h"
#include "core/data_definition.h"
#include "core/statement.h"
#include "outbound/bink_area.h"

namespace zelnor {

// Reads the first word of the line as the name of a BINKAREA defined
// before the statement: 342 "AreaName Missing on Statement : " with the
// keyword when there is none, 369 "BINKarea Not Defined : " with the word
// when no such area is found. False after either.
bool Read_Bink_Area(Statement& self, uint16_t statement_code, BinkArea*& area);

// Reads one data reference of the allowed kinds (its prefixes have no
// effect here). When none is read, 346 "Data Not Defined : " with the
// keyword follows what the reference reported itself; false.
bool Read_Node_Data(uint16_t statement_code, CodeList kinds, Statement* scope, DataDefinition*& data);

// Renames a node file; when the new name is taken (in any case) or the
// rename fails otherwise, appends the file to the one of the new name
// instead (packets with Merge_Pkts, flow files with Merge_Flo_Req). A
// rename never replaces a file.
bool Rename_Or_Merge(std::string_view old_name, std::string_view new_name, const NetAddress& address,
                     bool packet);

// The extension as given, in lower case.
PString Lower_Text(std::string_view text);

}  // namespace zelnor

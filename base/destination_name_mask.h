// Destination names from wildcard masks, as a command interpreter's copy
// builds them: COPYFILE /in/*.TXT /out/*.BAK turns REPORT.TXT into REPORT.BAK.
#pragma once

#include <string_view>

#include "base/pstring.h"

namespace zelnor {

// Builds the destination name for the bare source `name` from the name mask
// and the extension mask (which starts with its dot, or is empty). Every
// source character uses up one mask character: '?' keeps it, a fixed
// character replaces it, '*' keeps the rest of the part. A used-up mask
// drops the rest of the part, so the result is never longer than the source.
// Case is copied as it stands.
PString Apply_Name_Mask(std::string_view name, std::string_view name_mask, std::string_view ext_mask);

}  // namespace zelnor

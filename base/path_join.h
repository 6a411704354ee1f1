// Paths joined from a directory and a name. A text holds at most 255 bytes;
// a path that would pass that is never cut (a cut path names another file):
// the join fails instead, and the operation that wanted the path fails with
// error 206 and writes nothing.
#pragma once

#include <initializer_list>
#include <string_view>

#include "base/error_codes.h"
#include "base/pstring.h"

namespace zelnor {

// Joins the parts in order into `out`. False, with `out` unchanged, when the
// whole would pass 255 bytes.
bool Path_Join(std::initializer_list<std::string_view> parts, PString& out);

// Path_Join that reports error 206 with the joined text (as much of it as a
// report line takes) when the path does not fit.
bool Path_Join_Reported(std::initializer_list<std::string_view> parts, PString& out);

}  // namespace zelnor

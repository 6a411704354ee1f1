/*
 * Joins path parts into one PString, adding up their sizes first because appending would silently
 * cut at 255 bytes.
 */
#include "base/path_join.h"

#include <string>

#include "base/log.h"

namespace zelnor {

bool Path_Join(std::initializer_list<std::string_view> parts, PString& out) {
  std::size_t size = 0;
  for (std::string_view part : parts) size += part.size();
  if (size > PString::kMax) return false;
  // Built apart from `out`, so a part may itself view `out`.
  PString joined;
  for (std::string_view part : parts) joined += part;
  out = joined;
  return true;
}

bool Path_Join_Reported(std::initializer_list<std::string_view> parts, PString& out) {
  if (Path_Join(parts, out)) return true;
  // A std::string, since a PString would cut the text here.
  std::string whole;
  for (std::string_view part : parts) whole += part;
  Report_Error(kErrorPathTooLong, whole);
  return false;
}

}  // namespace zelnor

/*
 * Cuts paths at their last separator, either slash or backslash, and makes missing directories
 * through the platform layer.
 */
#include "msgbase/base_files.h"

#include "base/file_access.h"
#include "base/file_info.h"
#include "msgbase/msgbase_support.h"

namespace zelnor {

namespace {

bool Is_Sep(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::string Base_Lower_Last_Part(std::string_view path) {
  std::size_t cut = path.size();
  while (cut > 0 && !Is_Sep(path[cut - 1])) --cut;
  std::string name(path.substr(0, cut));
  for (std::size_t i = cut; i < path.size(); ++i) name += Msgbase_Lower_Char(path[i]);
  return name;
}

std::string Base_Directory_Of(std::string_view path) {
  std::size_t cut = path.size();
  while (cut > 0 && !Is_Sep(path[cut - 1])) --cut;
  if (cut == 0) return std::string();
  // For "/x" the separator is the root directory itself and is kept; dropping it would look like a
  // path without a directory.
  if (cut == 1) return std::string(path.substr(0, 1));
  return std::string(path.substr(0, cut - 1));
}

bool Base_Make_Directory(std::string_view dir) {
  if (dir.empty() || File_Exists(dir, 0x20, 0x10)) return true;
  std::string lower(dir);
  // Parent directories are lower-cased as well, not just the last part.
  for (char& c : lower) c = Msgbase_Lower_Char(c);
  return Make_Path(lower);
}

}  // namespace zelnor

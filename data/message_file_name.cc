/*
 * Decides whether a file named in a message can be taken from a configured directory. The name
 * part is joined to that directory first. Text made here then needs only a file found under that
 * name, while text from elsewhere must pass the syntax test, the directory comparison and the
 * plain file test.
 */
#include "data/message_file_name.h"

#include <string>

#include "base/file_access.h"
#include "base/strings.h"
#include "platform/path_ops.h"
#include "platform/path_resolve.h"

namespace zelnor {

namespace {

constexpr uint16_t kPlainFileAllowed = 0x27;

// A directory as the system names it, without trailing separators.
std::string Resolved_Directory(std::string_view directory) {
  // Trailing slashes are dropped so that "/in/" and "/in" compare equal; the size test keeps a
  // lone "/" from becoming empty.
  std::string resolved = Resolve_Path(directory).path;
  while (resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
  return resolved;
}

bool Names_Outside(std::string_view text) {
  if (text.empty() || text.front() == '-') return true;
  if (text.size() >= 2 && text[1] == ':') return true;  // a drive
  if (text.find("..") != std::string_view::npos) return true;
  return text.find_first_of("*?") != std::string_view::npos;
}

}  // namespace

std::string_view Path_Name_Part(std::string_view path) {
  std::size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::string_view Path_Directory_Part(std::string_view path) {
  std::size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? std::string_view() : path.substr(0, cut + 1);
}

bool Message_File_In_Directory(std::string_view text, std::string_view directory, bool made_here,
                               PString& path) {
  std::string_view name = Path_Name_Part(text);
  if (name.empty()) return false;
  std::string full(directory);
  full += name;
  if (full.size() > PString::kMax) return false;
  // Set before the tests below, so a false answer can still leave a candidate name here; use path
  // only after true.
  path = full;
  if (made_here) return File_Exists(full, kPlainFileAllowed, 0);

  if (Names_Outside(text)) return false;
  std::string_view dir = Path_Directory_Part(text);
  if (!dir.empty() && Resolved_Directory(dir) != Resolved_Directory(directory)) return false;
  return Platform_Is_Plain_File(full);
}

}  // namespace zelnor

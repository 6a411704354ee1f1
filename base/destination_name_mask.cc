#include "base/destination_name_mask.h"

namespace zelnor {
namespace {

// One source character against the mask at j; j stays on a '*'.
void Apply_Mask_Char(char c, std::string_view mask, std::size_t& j, PString& out) {
  if (j >= mask.size()) return;
  char m = mask[j];
  if (m == '?') {
    out += c;
    ++j;
  } else if (m == '*') {
    out += c;
  } else {
    out += m;
    ++j;
  }
}

}  // namespace

PString Apply_Name_Mask(std::string_view name, std::string_view name_mask, std::string_view ext_mask) {
  PString out;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < name.size() && name[i] != '.') Apply_Mask_Char(name[i++], name_mask, j, out);
  j = 0;
  while (i < name.size()) Apply_Mask_Char(name[i++], ext_mask, j, out);
  return out;
}

}  // namespace zelnor

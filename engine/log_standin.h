// TEMPORARY stand-in for the error reports of the log module until it lands.
#pragma once

#include <cstdint>
#include <string_view>

namespace zelnor {
namespace standin {

void Report_Error(uint16_t code, std::string_view detail);
void Show_Error(uint16_t code, std::string_view detail);

}  // namespace standin
}  // namespace zelnor

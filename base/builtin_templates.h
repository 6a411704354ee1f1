// The seven templates built into the program.
//
// Where an action finds no template file of the operator's, it writes one of
// these texts (header only, bounce, forward, readdressed to you, origin
// readdressed, return, reminder). Every line ends in CR LF, the last one too.
// The %VARIABLE% fields are expanded later, line by line, like those of a
// template file.
#pragma once

#include <cstdint>
#include <string_view>

namespace zelnor {

enum BuiltinTemplateKind : uint16_t {
  TemplateHeaderOnly = 1,
  TemplateBounce = 2,
  TemplateForward = 3,
  TemplateReaddressedToYou = 4,
  TemplateOriginReaddressed = 5,
  TemplateReturn = 6,
  TemplateReminder = 7,
};

// The whole text of a template; a kind outside 1 to 7 selects kind 1.
std::string_view Default_Template_Text(uint16_t kind);

}  // namespace zelnor

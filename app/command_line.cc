#include "app/command_line.h"

#include <cstdint>

#include "base/exit_chain.h"
#include "base/globals.h"
#include "base/strings.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/environment.h"

namespace zelnor {

namespace {

constexpr std::size_t kConfigNameMax = 254;
constexpr int kRuleWidth = 79;
constexpr char kDoubleRule = static_cast<char>(0xCD);

// Reads a number as the point net is written: decimal with an optional
// leading `-`, or hexadecimal after `$`. Anything past 32 bits is no number.
std::optional<int64_t> Read_Number(std::string_view text) {
  bool negative = false;
  int base = 10;
  if (!text.empty() && text[0] == '-') {
    negative = true;
    text.remove_prefix(1);
  } else if (!text.empty() && text[0] == '$') {
    base = 16;
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return std::nullopt;
    value = value * base + digit;
    if (value > 0xFFFFFFFFLL) return std::nullopt;
  }
  if (base == 10 && value > (negative ? 0x80000000LL : 0x7FFFFFFFLL)) return std::nullopt;
  return negative ? -value : value;
}

void Show_Line(std::string_view text) {
  Console_Write(text);
  Console_Line_End();
}

// The letters of /A chose how memory was swapped out while a program ran.
// Linux needs no swapping mode, so X and E are taken silently; an unknown
// letter still asks for help, so a mistyped option is noticed.
bool Read_Swap_Letters(std::string_view letters) {
  bool help = false;
  for (char c : letters) {
    switch (Char_Upper(c)) {
      case 'X':
      case 'E':
        break;
      default: {
        std::string line = "Swapping Mode ";
        line += c;
        line += " unknown";
        Show_Line(line);
        help = true;
      }
    }
  }
  return help;
}

// One option parameter (it starts with `/` or `-`). Answers true when the
// help screen is wanted.
bool Read_Option(std::string_view parameter) {
  if (parameter.size() < 2) return true;  // a lone `/` or `-` is no letter
  switch (Char_Upper(parameter[1])) {
    case 'C':
      ConfigFileName = parameter.substr(2, kConfigNameMax);
      return false;
    case 'D':
      DebugRun = true;
      return false;
    case 'F':
      ForceCompile = true;
      return false;
    case 'N':
      ForceNodelistCompile = true;
      return false;
    case 'P':
      AutoCreatePaths = true;
      return false;
    case 'X':
      NoTimestampCheck = true;
      return false;
    case 'S':
      SharingEnabled = true;
      Show_Line("Shareing Enabled ");
      return false;
    case 'A':
      return Read_Swap_Letters(parameter.substr(2));
    default:
      return true;
  }
}

}  // namespace

uint16_t Point_Net_From_Text(const std::optional<std::string>& text) {
  if (!text) return 65535;
  std::optional<int64_t> value = Read_Number(Str_Trim(*text).view());
  if (!value) return 65535;
  return static_cast<uint16_t>(static_cast<uint64_t>(*value) & 0xFFFF);
}

PString Block_Request_Text(const std::vector<std::string>& parameters, std::size_t& index) {
  const std::string& first = parameters[index++];
  if (first.empty() || first[0] != '"') return PString(first);
  PString text(std::string_view(first).substr(1));
  while (!(text.size() > 0 && text[text.size() - 1] == '"') && index < parameters.size()) {
    text += ' ';
    text += std::string_view(parameters[index++]);
  }
  if (text.size() > 0 && text[text.size() - 1] == '"') text.truncate(text.size() - 1);
  return text;
}

bool Read_Parameters(const std::vector<std::string>& parameters) {
  bool help = false;
  std::size_t index = 0;
  while (index < parameters.size()) {
    const std::string& parameter = parameters[index];
    if (!parameter.empty() && (parameter[0] == '/' || parameter[0] == '-')) {
      // A block request whose value starts with `/` or `-` (a Linux path
      // such as /home/...) is taken for an option as well: the system has
      // always read every such parameter as one.
      if (Read_Option(parameter)) help = true;
      ++index;
      continue;
    }
    BlockRequest request;
    request.found = false;
    request.text = New_Str(Block_Request_Text(parameters, index).view());
    BlockRequests.push_back(std::move(request));
  }
  return help;
}

void Show_Help() {
  static const char* const kLines[] = {
      "",
      " ZELNOR [/Options]..[-Options] [Block-Names ..]",
      "",
      " Options :",
      "",
      " /A<Letters>             Swapping mode (X or E; no effect on Linux)",
      " /C<Config-Filename>]    Filename of configuration",
      " /D                      Debugrun only check and compile configuration",
      " /F                      Force config compiling",
      " /? or /H                This help screen ",
      " /N                      Force nodelist compile",
      " /P                      Automatically create nonexistant paths",
      " /S                      Enable sharing mode at once ",
      " /X                      Disable config timestamp checking",
      "",
      " BlockNames Names of Blocks to be executed",
      "",
  };
  for (const char* line : kLines) Show_Line(line);
}

void Command_Line_Init(const std::vector<std::string>& parameters) {
  MainAddress = NetAddress{};
  MainDomain.clear();

  Console_Line_End();
  Show_Line(std::string(kRuleWidth, kDoubleRule));

  ClockReading now = Clock_Now();
  StartTime.hour = now.hour;
  StartTime.minute = now.minute;
  StartTime.second = now.second;
  StartTime.hundredths = now.hundredths;

  PointNet = Point_Net_From_Text(Env_Get("POINTNET"));

  BlockRequests.clear();
  if (Read_Parameters(parameters)) {
    Show_Help();
    Halt_Now(1);
  }
}

}  // namespace zelnor

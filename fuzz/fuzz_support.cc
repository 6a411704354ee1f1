#include "fuzz/fuzz_support.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#if defined(ZELNOR_SANITIZED)
#include <sanitizer/lsan_interface.h>
#endif

#include "app/statement_rows.h"
#include "base/exit_chain.h"
#include "base/globals.h"
#include "core/run_state.h"
#include "platform/file_io.h"
#include "platform/path_resolve.h"
#include "platform/temp_dir_for_test.h"

namespace zelnor::fuzz {

namespace {

TempDirForTest* folder = nullptr;

void Remove_Folder() {
  delete folder;
  folder = nullptr;
}

}  // namespace

void Fuzz_Start() {
  static bool started = false;
  if (!started) {
    started = true;
    // The screen is of no interest here, and writing it slows every run.
    if (std::getenv("ZELNOR_FUZZ_SCREEN") == nullptr) std::freopen("/dev/null", "w", stdout);
    folder = new TempDirForTest;
    std::atexit(Remove_Folder);
    // Names an input makes never reach anything outside the folder: a
    // fuzzed absolute name (a log, a directory to make) is missing.
    Path_Confine_For_Test(folder->Dir());
    // Relative names an input makes (a log) land in "work/" of the folder,
    // which every input starts from empty: a folder that filled up run
    // after run made each name lookup slower. Not the folder itself, where
    // the included files are: an input including its own log would read
    // something else each time.
    Fuzz_Clear();
  }
  Exit_Chain_Reset_For_Test();
  Exit_Chain_Push([] { throw HaltCaught{ExitCode}; });
  ErrorFlag = false;
  Run_State_Reset();
  Register_All_Statements();
}

const std::string& Fuzz_Dir() {
  static std::string dir;
  if (dir.empty() && folder != nullptr) dir = folder->Dir();
  return dir;
}

std::string Fuzz_Write(std::string_view name, std::span<const uint8_t> bytes) {
  std::string path = Fuzz_Dir() + std::string(name);
  int fd = -1;
  if (Platform_Open(path, 0x42, OpenAction::kCreateReplace, fd) != 0) std::abort();
  uint32_t done = 0;
  if (!bytes.empty() && Platform_Write(fd, bytes.data(), static_cast<uint32_t>(bytes.size()), done) != 0)
    std::abort();
  Platform_Close(fd);
  return path;
}

std::string Fuzz_Write(std::string_view name, std::string_view text) {
  return Fuzz_Write(name,
                    std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::string Fuzz_Read(std::string_view name) {
  std::string path = Fuzz_Dir() + std::string(name);
  int fd = -1;
  if (Platform_Open(path, 0x40, OpenAction::kOpenExisting, fd) != 0) return {};
  std::string out;
  char buffer[4096];
  for (;;) {
    uint32_t done = 0;
    if (Platform_Read(fd, buffer, sizeof buffer, done) != 0 || done == 0) break;
    out.append(buffer, done);
  }
  Platform_Close(fd);
  return out;
}

void Fuzz_Clear() {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder->Dir(), ec))
    std::filesystem::remove_all(e.path(), ec);
  std::filesystem::create_directory(folder->Dir() + "work", ec);
  std::filesystem::current_path(folder->Dir() + "work", ec);
}

void Fuzz_Split(std::string_view input, std::string_view mark, std::string_view& first,
                std::string_view& rest) {
  std::size_t at = input.find(mark);
  if (at == std::string_view::npos) {
    first = input;
    rest = {};
    return;
  }
  first = input.substr(0, at);
  rest = input.substr(at + mark.size());
}

std::vector<std::string_view> Fuzz_Split_Files(std::string_view input, std::size_t count) {
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < count && input.size() >= 2) {
    std::size_t length = static_cast<uint8_t>(input[0]) | static_cast<std::size_t>(static_cast<uint8_t>(input[1])) << 8;
    input.remove_prefix(2);
    length = std::min(length, input.size());
    parts.push_back(input.substr(0, length));
    input.remove_prefix(length);
  }
  if (parts.size() + 1 == count && !input.empty()) parts.push_back(input);
  return parts;
}

void Fuzz_Leak_Checked(bool (*attempt)()) {
#if defined(ZELNOR_SANITIZED)
  __lsan_disable();
  bool halted = attempt();
  __lsan_enable();
  if (!halted) attempt();
#else
  attempt();
#endif
}

bool Fuzz_Stays_Inside(std::string_view text) {
  if (text.find("..") != std::string_view::npos || text.find_first_of("\\%") != std::string_view::npos)
    return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '/') continue;
    unsigned char before = i == 0 ? ' ' : static_cast<unsigned char>(text[i - 1]);
    if (!std::isalnum(before)) return false;
  }
  return true;
}

}  // namespace zelnor::fuzz

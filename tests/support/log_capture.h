// Tests only: opens the log on a scratch file for the life of the object, so
// a test can read what Log_Line, Report_Error and Show_Error wrote there.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/log.h"

namespace zelnor {

class LogCapture {
 public:
  LogCapture() {
    static std::atomic<int> serial{0};
    path = (std::filesystem::temp_directory_path() /
            ("zelnor_log_capture_" + std::to_string(::getpid()) + "_" + std::to_string(serial++) + ".log"))
               .string();
    Open();
  }
  ~LogCapture() {
    Log_Close();
    std::filesystem::remove(path);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Everything written since the capture began or was last cleared.
  std::string Text() const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // How many lines hold `part`.
  int Count(const std::string& part) const {
    std::istringstream in(Text());
    int n = 0;
    for (std::string line; std::getline(in, line);)
      if (line.find(part) != std::string::npos) ++n;
    return n;
  }
  void Clear() {
    Log_Close();
    std::filesystem::remove(path);
    Open();
  }

 private:
  void Open() { Log_Open(path, "Test", "", false); }
  std::string path;
};

}  // namespace zelnor

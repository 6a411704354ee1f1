// Tests only: a fresh directory under $TMPDIR (or /tmp, see Default_Base), removed with its
// contents when the object ends, and small file helpers.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace zelnor {

class TempDirForTest {
 public:
  TempDirForTest() : TempDirForTest(Default_Base()) {}
  // A fresh directory under `base` instead.
  explicit TempDirForTest(const std::string& base) {
    std::string tmpl = base + "/zelnor-test-XXXXXX";
    char* made = mkdtemp(tmpl.data());
    path = made != nullptr ? std::string(made) : std::string();
  }
  ~TempDirForTest() {
    std::error_code ec;
    // Read-only files must be writable again before the tree can go.
    for (auto& e : std::filesystem::recursive_directory_iterator(path, ec))
      std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path, ec);
  }
  TempDirForTest(const TempDirForTest&) = delete;
  TempDirForTest& operator=(const TempDirForTest&) = delete;

  // The directory, with a trailing '/'.
  std::string Dir() const { return path + "/"; }
  std::string Path(const std::string& name) const { return path + "/" + name; }

  void Write(const std::string& name, const std::string& content) const {
    std::ofstream(Path(name), std::ios::binary) << content;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& name) const {
    struct stat st;
    return lstat(Path(name).c_str(), &st) == 0;
  }
  void MakeDir(const std::string& name) const { std::filesystem::create_directories(Path(name)); }

  // $TMPDIR, or /tmp. Tests put these paths into fields of fixed size (a
  // subject holds 71 characters, a name or a word 254, and a word may hold
  // two paths), so a TMPDIR longer than kLongestBase gives way to /tmp.
  static constexpr size_t kLongestBase = 24;
  static std::string Default_Base() {
    const char* base = std::getenv("TMPDIR");
    if (base == nullptr || *base == '\0' || std::string(base).size() > kLongestBase) return "/tmp";
    return base;
  }

 private:
  std::string path;
};

}  // namespace zelnor

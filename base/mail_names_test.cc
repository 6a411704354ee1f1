#include "base/mail_names.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "base/globals.h"
#include "base/log.h"
#include "platform/temp_dir_for_test.h"

namespace zelnor {
namespace {

// A name from mail never names the run's log, configuration or compiled
// files, in any case of the name and also through the sysop's link; other
// files of the home folder, and links planted from the value on, are told
// apart.
TEST(MailNames, RunFilesAndLinks) {
  TempDirForTest t;
  t.Write("Zelnor.cfg", "LOGFILE zelnor.log\n");
  t.Write("Zelnor.CTX", "x");
  t.Write("Zelnor.CTI", "x");
  t.Write("other.txt", "x");
  t.MakeDir("logs");
  t.Write("logs/real.log", "");
  ASSERT_EQ(symlink(t.Path("logs/real.log").c_str(), t.Path("zelnor.log").c_str()), 0);
  ASSERT_TRUE(Log_Open(t.Path("zelnor.log"), "V", "", false));
  ASSERT_EQ(symlink(t.Path("other.txt").c_str(), t.Path("planted").c_str()), 0);
  HomeDirectory = t.Dir();
  ConfigFileName = t.Path("Zelnor.cfg");
  ConfigBaseName = "Zelnor";
  const std::string home = t.Dir();
  const struct {
    std::string name;
    bool allowed;
  } cases[] = {
      {"zelnor.log", false}, {"ZELNOR.LOG", false}, {"logs/real.log", false},
      {"zelnor.cfg", false}, {"Zelnor.CTX", false}, {"zelnor.cti", false},
      {"other.txt", true},   {"new.txt", true},     {"planted", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Mail_Name_Allowed(home + c.name, home.size()), c.allowed) << c.name;
  // Past the name: only the run's files count, not a link.
  EXPECT_TRUE(Mail_Name_Allowed(home + "planted", std::string::npos));
  EXPECT_FALSE(Mail_Name_Allowed(home + "zelnor.log", std::string::npos));
  Log_Close();
  // A log no longer open is no file of the run.
  EXPECT_TRUE(Mail_Name_Allowed(home + "logs/real.log", home.size()));
}

}  // namespace
}  // namespace zelnor

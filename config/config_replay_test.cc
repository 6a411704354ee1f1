// The compiled reader must answer every reader call exactly as the text
// reader answered it while it compiled: the same configurations are played
// once from the text and once from the token file, and the transcripts of
// the calls must be equal. (A compile that stops early leaves no compiled
// form behind, so every configuration here is read to its end.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "config/config_test_driver.h"

namespace zelnor {
namespace {

using test::Load_And_Play;
using test::ScratchHome;

struct ReplayCase {
  const char* name;
  const char* config;
  const char* include;              // written as inc.cfg when set
  std::vector<const char*> expect;  // lines the transcript must hold
};

const ReplayCase kReplayCases[] = {
    {"settings",
     "LOGFILE /var/log/Zelnor.log\n"
     "MAINADDRESS 2:240/5.1 2:240/0 ; comment\n"
     "SHARING ja 1 20 36\n"
     "TIMEZONE CET -1\n"
     "FIDOAREA netmail /var/spool/Fido/Netmail\n",
     nullptr,
     {"S ok /var/log/Zelnor.log", "A ok 2:240/5.1 end 0", "A no 0:0/0.0 end 1", "B ok 1", "N ok 36 end 0",
      "N no 0 end 1", "S ok /var/spool/Fido/Netmail"}},
    {"bodies and else parts",
     "SCAN netmail\n"
     "  KILL\n"
     "  SELECT dest orig\n"
     "    SETATTRIBUTE private !crash Sent\n"
     "  #ELSE# select\n"
     "    TOUCH mon Tue sun\n"
     "  #END# SELECT\n"
     "#END# scan\n",
     nullptr,
     {"keyword 52", "T ok +1 end 0", "T ok -2 end 0", "T ok +4 end 0", "T no  end 1", "blockend 1/1",
      "Y ok 0 end 0", "Y no 99 end 1", "blockend 1/0"}},
    {"texts, semicolons and environment",
     "LOGSTRING  Mixed Case ;; not a comment ; but this is\n"
     "EXEC  copy   a.txt\tb.txt  ; remark\n"
     "  ;; a line starting with a doubled semicolon is empty\n"
     "VARIABLE %ZELNOR_TEST_WORD% %ZELNOR_TEST_WORD%\n"
     "LOGSTRING %ZELNOR_TEST_WORD% done\n",
     nullptr,
     {"R ok Mixed Case ; not a comment ", "L ok copy a.txt b.txt", "W ok VALUE", "S ok Value",
      "R ok Value done"}},
    {"numbers, times, patterns",
     "SETMESSAGETIME 23:59 7:5\n"
     "WRITESTRING 1.12.2024 *.*.#\n"
     "SORTFLO 1,2/3\n"
     "PACKER -70000 2147483647\n"
     "CALL 1 2 3 some longerword x\n"
     "ACTIVENODELISTS 2d\n",
     nullptr,
     {"M ok 1439", "M ok 425", "P ok 1.12.2024", "P ok 255.255.65534", "E ok 3 end 0", "E no 0 end 0",
      "G ok -70000 end 0", "G ok 2147483647 end 0", "C ok 3", "c ok 6", "w ok LONG", "w ok ERWO", "D ok 1"}},
    {"included file",
     "LOGFILE x.log\n"
     "$INCLUDE inc.cfg\n"
     "SCAN netmail\n"
     "#END# SCAN\n",
     "FIDOAREA netmail /fido/netmail\n"
     "FIDOAREA bad /fido/bad\n",
     {"S ok x.log", "W ok NETMAIL", "S ok /fido/bad", "keyword 10", "blockend 1/0"}},
    {"empty configuration", "; only a comment\n\n   \n", nullptr, {}},
};

class ConfigReplayTest : public testing::TestWithParam<ReplayCase> {};

TEST_P(ConfigReplayTest, CompiledFormAnswersAsTheTextDid) {
  const ReplayCase& c = GetParam();
  setenv("ZELNOR_TEST_WORD", "Value", 1);
  ScratchHome home;
  home.Write("Zelnor.cfg", c.config);
  if (c.include != nullptr) home.Write("inc.cfg", c.include);  // found whatever its case

  std::string screen;
  std::string compiled_run = Load_And_Play(&screen);
  EXPECT_NE(screen.find("Compiling Configuration"), std::string::npos) << screen;
  EXPECT_TRUE(home.Exists("Zelnor.CTX"));
  EXPECT_TRUE(home.Exists("Zelnor.CTI"));

  home.Settle();
  std::string replayed = Load_And_Play(&screen);
  EXPECT_NE(screen.find("Reading Compiled Configuration"), std::string::npos) << screen;
  EXPECT_EQ(compiled_run, replayed);
  EXPECT_NE(compiled_run.find("end read to end\n"), std::string::npos) << compiled_run;
  for (const char* line : c.expect)
    EXPECT_NE(compiled_run.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << compiled_run;
  test::Reset_Configuration_State();
}

INSTANTIATE_TEST_SUITE_P(Configurations, ConfigReplayTest, testing::ValuesIn(kReplayCases),
                         [](const testing::TestParamInfo<ReplayCase>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

}  // namespace
}  // namespace zelnor

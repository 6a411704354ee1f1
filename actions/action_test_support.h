// Tests only: builds a SCAN body of actions from configuration text through
// the real loader and factory, and runs it on a message held in memory.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/globals.h"
#include "config/config_test_driver.h"
#include "config/factory_test_support.h"
#include "config/internal_config_reader.h"
#include "core/message.h"
#include "core/statement.h"
#include "core/statement_module.h"
#include "data/data_unit.h"
#include "tests/support/log_capture.h"

namespace zelnor::test {

class ActionFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Data_Unit_Init();
    std::filesystem::create_directories(home.Path("NETMAIL"));
    MainAddress = NetAddress{2, 240, 100, 0};
  }
  void TearDown() override {
    if (tree.root != nullptr && tree.ok) tree.root->Done();
    delete tree.root;
    tree.root = nullptr;
    Statement_List_Done(DataList);
    MacroList = nullptr;
    Reset_Configuration_State();
    MainAddress = NetAddress{};
  }
  // `head` stands before the scan, `body` inside it.
  bool Build(const std::string& head, const std::string& body) {
    Build_Tree(home,
               "MAINADDRESS 2:240/100\nFIDOAREA " + home.Path("NETMAIL") + " NETMAIL\n" + head +
                   "SCAN NETMAIL\n" + body + "#END# SCAN\n",
               tree);
    // The configuration module's reader for data lines built at run time.
    New_Internal_Reader = Make_Internal_Reader;
    return tree.ok;
  }
  // The scan's body run on the message.
  bool Run(Message& message) {
    Statement* scan = tree.Top().back();
    return Statement_List_Execute(scan, scan->first_child, message);
  }
  // A message from 2:240/5 to 2:240/100 as a scan reads it.
  static void Fill(Message& m) {
    m.from_address = NetAddress{2, 240, 5, 0};
    m.to_address = NetAddress{2, 240, 100, 0};
    m.route_to = m.to_address;
    m.from_name = New_Str("Anna Berg");
    m.to_name = New_Str("Sysop");
    m.subject = New_Str("Hello");
    m.date_text = New_Str("17 Dec 26  10:00:00");
  }

  ScratchHome home;
  BuiltTree tree;
  LogCapture log;
};

}  // namespace zelnor::test

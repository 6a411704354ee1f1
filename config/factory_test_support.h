// Tests only: reads a configuration text through the real loader and the
// statement factory, as the main program does, and keeps the screen.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/globals.h"
#include "base/keyword_codes.h"
#include "config/config_test_driver.h"
#include "core/statement_factory.h"

namespace zelnor::test {

struct BuiltTree {
  bool ok = false;
  Statement* root = nullptr;  // owned; freed (memory only) by the destructor
  std::string screen;

  BuiltTree() = default;
  BuiltTree(const BuiltTree&) = delete;
  BuiltTree& operator=(const BuiltTree&) = delete;
  ~BuiltTree() { delete root; }

  // The statements of the root's list, in order.
  std::vector<Statement*> Top() const {
    std::vector<Statement*> list;
    for (Statement* s = root != nullptr ? root->first_child : nullptr; s != nullptr; s = s->next_sibling)
      list.push_back(s);
    return list;
  }
  bool Shows(const std::string& part) const { return screen.find(part) != std::string::npos; }
};

// Writes `text` as Zelnor.cfg in the home directory, loads it (compiling)
// and builds the tree under the root.
inline void Build_Tree(const ScratchHome& home, const std::string& text, BuiltTree& tree) {
  delete tree.root;
  tree.root = nullptr;
  home.Write("Zelnor.cfg", text);
  Reset_Configuration_State();
  ForceCompile = true;
  ConfigFileName = "Zelnor.cfg";
  testing::internal::CaptureStdout();
  Load_Configuration();
  tree.ok = Create_Statement(kStmtRoot, tree.root, nullptr);
  tree.screen = testing::internal::GetCapturedStdout();
}

}  // namespace zelnor::test

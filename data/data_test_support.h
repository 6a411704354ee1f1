// Tests only: builds data definitions from text lines, as the run-time data
// lines do, and cleans up what the data module leaves behind.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/internal_config_reader.h"
#include "core/config_reader.h"
#include "core/statement_module.h"
#include "data/data_statement.h"
#include "data/data_unit.h"

namespace zelnor::test {

class DataFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    New_Internal_Reader = Make_Internal_Reader;
    Data_Unit_Init();
  }
  void TearDown() override {
    Statement_List_Done(DataList);
    MacroList = nullptr;
  }
  // One definition read from a configuration-side line ("ADDRESS 2:240/*"):
  // every kind, %NAME% expanded. Null when the line could not be read.
  std::unique_ptr<DataStatement> Line(const std::string& text, bool from_message = false) {
    auto data = std::make_unique<DataStatement>();
    if (!data->Data_Add_Line(text, nullptr, kStmtDATA, from_message)) {
      data->Done();
      return nullptr;
    }
    return data;
  }
};

}  // namespace zelnor::test

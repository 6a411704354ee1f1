// SORTFLO <binkarea> <order> <node data>
//
// Rewrites the flow files of the nodes the node data names so that the
// mailer sends their files in the order of the order definition (PATH,
// FILEAREAS or FILES items: a directory entry takes every file below it, a
// file entry is a wildcard mask). Lines of equal rank keep their order,
// lines no entry takes come last, sent (~) and blank lines go. Each flow
// file is sorted under its node lock and keeps its time stamp.
#pragma once

#include "core/statement.h"

namespace zelnor {

class BinkArea;

class SortFloStatement : public ActionStatement {
 public:
  bool Sortflo_Init(uint16_t statement_code, Statement* scope);
  bool Execute(Message& message) override;

  BinkArea* outbound_area = nullptr;
  Statement* order_data = nullptr;

 private:
  void Sort_File(const std::string& path);
};

}  // namespace zelnor

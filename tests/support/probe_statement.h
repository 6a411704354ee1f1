// Tests only: a body statement that runs a test's code.
#pragma once

#include <functional>
#include <utility>

#include "base/keyword_codes.h"
#include "core/message.h"
#include "core/statement.h"

namespace zelnor::test {

class Probe : public Statement {
 public:
  explicit Probe(std::function<bool(Message&)> f) : f(std::move(f)) { Init(kStmtLOGSTRING, nullptr); }
  bool Execute(Message& m) override { return f(m); }

 private:
  std::function<bool(Message&)> f;
};

}  // namespace zelnor::test

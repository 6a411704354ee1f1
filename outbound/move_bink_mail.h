// MOVEBINKMAIL <binkarea> <path> <node data>: takes the mail of the nodes
// the data names out of the outbound into one directory, each node under
// its lock: every packet (?ut) becomes `<8 hex digits>.pkt` there, and every
// file a flow file (?lo) lists is copied there, its line then handled as a
// mailer does after sending (marked "~", the file truncated for "#" or
// deleted for "^"); the flow file goes when nothing failed. Mail is never
// left in both places: a packet that cannot leave the outbound takes its
// copy back.
#pragma once

#include "core/data_definition.h"
#include "core/statement.h"
#include "outbound/bink_area.h"

namespace zelnor {

class MoveBinkMailStatement : public ActionStatement {
 public:
  bool MoveBinkMail_Init(uint16_t statement_code, Statement* scope);
  bool Execute(Message& message) override;

  BinkArea* outbound_area = nullptr;    // not owned
  DataDefinition* node_data = nullptr;  // not owned
  PString target_path;                  // with its trailing separator

 private:
  void Move_Packets(const PString& base);
  void Move_Flow_File(const PString& flow);
};

}  // namespace zelnor

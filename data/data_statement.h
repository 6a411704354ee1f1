// The data definitions: DATA with its item lines, REFERDATA, ANDGROUP and
// ORGROUP; inline `@KIND` data and data lines built while the program runs.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/data_definition.h"
#include "core/data_item.h"

namespace zelnor {

// `DATA <kind> [<name>]`, one item per line, `#END# DATA`. A named DATA
// takes its kind's code, so that lookups by kind find it; an unnamed one
// keeps 500 and nothing can refer to it.
class DataStatement : public DataDefinition {
 public:
  ~DataStatement() override;

  bool Data_Init(uint16_t statement_code, Statement* scope);
  // Data_Init_Inline: one item of the kind named from the rest of the
  // current line; on success the statement is put on data_list. False with
  // error 352 (or the kind's refusal) when it cannot be built.
  bool Data_Init_Inline(std::string_view kind_name, uint16_t kind_code, Statement* scope);
  // Data_Add_Line: one item from a text, for the caller that owns the
  // statement. A text whose first word is no data kind gives an empty
  // definition and true. `from_message` marks text that came with a message
  // (expanded from its fields): only the plain address, attribute and name
  // kinds may be built from it, and its words get no %NAME% expansion.
  bool Data_Add_Line(std::string_view text, Statement* scope, uint16_t statement_code,
                     bool from_message = true);

  DataItem* Find_Item(uint8_t mode, DataItem& key) override;
  DataItem* Find_Next_Item(uint8_t mode, DataItem* after, DataItem& key) override;
  DataItem* First_Item() override { return first_item; }
  // Data_Find_Zone_Item: for SYSTEM data the first item serving the zone.
  DataItem* Find_Zone_Item(uint16_t zone) override;
  // Data_Done: every item's Done and storage, then the statement's.
  void Done() override;
  void Add_Item(DataItem* item);

  DataItem* first_item = nullptr;
  DataItem* last_item = nullptr;

 private:
  void Free_Items(bool run_done);
  // Items of configured data register the first MACRO item.
  void Note_Macro(DataItem* item);
};

// `REFERDATA <existing name> [<new name>]`: another name for an earlier
// definition, found under its own name; also a typed BLOCK parameter.
class ReferDataStatement : public DataDefinition {
 public:
  bool Referdata_Init(uint16_t statement_code, Statement* scope);
  // Referdata_Init_Parameter: the parameter's name from the current line;
  // no reference until one is bound.
  bool Referdata_Init_Parameter(uint16_t statement_code, Statement* scope);

  // Every lookup goes to the referenced definition; unbound, none.
  DataItem* Find_Item(uint8_t mode, DataItem& key) override;
  DataItem* Find_Next_Item(uint8_t mode, DataItem* after, DataItem& key) override;
  DataItem* First_Item() override;
  DataItem* Find_Zone_Item(uint16_t zone) override;
  // The referenced definition's name; its own while unbound.
  const HeapString& Get_Name() override;

 private:
  DataDefinition* Target() const;
};

// ANDGROUP and ORGROUP: a body of DATA, REFERDATA and groups.
class DataGroupStatement : public DataDefinition {
 public:
  // Data_Group_Init: an optional name.
  bool Data_Group_Init(uint16_t statement_code, Statement* scope);
};

class AndGroupStatement : public DataGroupStatement {
 public:
  // Andgroup_Find: none as soon as a member finds none, else the last
  // member's item.
  DataItem* Find_Item(uint8_t mode, DataItem& key) override;
};

class OrGroupStatement : public DataGroupStatement {
 public:
  // Orgroup_Find: the first item a member finds.
  DataItem* Find_Item(uint8_t mode, DataItem& key) override;
};

// The text of a data line as the log may show it: the password word of a
// PASSWORDNAME or PASSWORDADDRESS line becomes as many `*`.
PString Data_Line_For_Log(std::string_view text);

}  // namespace zelnor

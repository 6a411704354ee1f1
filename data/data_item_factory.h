// The item factory: builds one data item of a kind by reading it from the
// current line.
//
// The kinds a folder builds are rows of the kind table (DataKindRow), one per
// kind; a kind of the language without a row is refused like a statement
// without a class (error 340). Adding a kind is adding its row to kDataKinds
// in data/data_kind_rows.cc.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/types.h"
#include "core/data_item.h"

namespace zelnor {

class Statement;

// The 37 data kinds in the language's order, ended by 0.
extern const uint16_t DataKindCodes[];

// One kind's row: `make` answers a new item with only its trivial
// constructor run; `construct` reads it (the owner is the DATA statement
// being built, for kinds that look things up along its scope);
// `run_time` allows the kind in data lines built while the program runs
// from message-derived text.
struct DataKindRow {
  uint16_t code;
  DataItem* (*make)();
  bool (*construct)(DataItem& item, Statement& owner);
  bool run_time;
};

inline constexpr bool kRunTimeAllowed = true;
inline constexpr bool kConfigurationOnly = false;

// The row of item class T read by its member Init, which takes either
// nothing or the owner.
template <class T, bool (T::*Init)()>
constexpr DataKindRow Data_Kind_Row(uint16_t code, bool run_time = kConfigurationOnly) {
  return {code, []() -> DataItem* { return new T; },
          [](DataItem& item, Statement&) { return (static_cast<T&>(item).*Init)(); }, run_time};
}
template <class T, bool (T::*Init)(Statement&)>
constexpr DataKindRow Data_Kind_Row(uint16_t code, bool run_time = kConfigurationOnly) {
  return {code, []() -> DataItem* { return new T; },
          [](DataItem& item, Statement& owner) { return (static_cast<T&>(item).*Init)(owner); }, run_time};
}

// The kinds built; the table of data/data_kind_rows.cc.
std::span<const DataKindRow> Data_Kind_Rows();
// Adds the kind rows of a folder above this one (its items are built
// there); app/statement_rows.cc calls it with the statements. Registering
// the same table again changes nothing.
void Register_Data_Kind_Rows(std::span<const DataKindRow> rows);
// The row of the kind, or nullptr while no class builds it.
const DataKindRow* Data_Kind_Row_Of(uint16_t code);

// Reports the refusal of a kind of the language that no class builds:
// error 340 with the kind and " in INIT".
void Report_Kind_Not_Built(uint16_t code);

// New_Data_Item: one item of the kind read from the current line, its kind
// field set; nullptr when its line could not be read (the item is freed,
// nothing is reported), for a kind not built (340) and for a code that is
// no data kind (1001).
DataItem* New_Data_Item(uint16_t kind, Statement& owner);

}  // namespace zelnor

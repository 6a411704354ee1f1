// The names of the statement lists being read, kept in an index.
//
// A name is looked up along the scope chain: the statements before the
// looking one in its list, then the enclosing statement and those before
// it, and so on up to the root. While a list is read, every statement made
// in it is entered here under its name, so a look that comes to the last
// statement entered passes the whole list in one step; one list of many
// thousand named statements (VARIABLE lines) is then checked in time
// proportional to its length.
//
// The index stands only while its list is read and checked; a look from a
// statement made later (at run time) walks the chain statement by
// statement. A list whose statements were not each made in the scope of
// the one before it is walked too.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/types.h"

namespace zelnor {

class Statement;

class ListNameIndex {
 public:
  // Stands for the list read with `parent` as the enclosing statement,
  // from here until it is destroyed; lists read inside it stand above it.
  explicit ListNameIndex(Statement* parent);
  ~ListNameIndex();
  ListNameIndex(const ListNameIndex&) = delete;
  ListNameIndex& operator=(const ListNameIndex&) = delete;

  // Enters the statement just made as the list's last.
  void Add(Statement* made);
  // Empties the index for the list's check, which enters its statements
  // again one by one, so each sees only those before it.
  void Restart();

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  friend const ListNameIndex* List_Ending_At(const Statement* p);
  friend std::size_t Count_Named(Statement* start, std::string_view name);
  friend Statement* Nearest_Named(Statement* start, std::string_view name, CodeList codes);

  Statement* parent;
  Statement* last = nullptr;
  bool regular = true;
  std::unordered_map<std::string, std::vector<Statement*>, Hash, std::equal_to<>> names;
  ListNameIndex* outer;
};

// How many statements named `name` stand on the scope chain from `start`
// (`start` itself included).
std::size_t Count_Named(Statement* start, std::string_view name);
// The nearest statement named `name` on the scope chain from `start`
// (`start` itself first) whose code is listed in `codes` (nullptr: any
// code); nullptr when there is none.
Statement* Nearest_Named(Statement* start, std::string_view name, CodeList codes);

}  // namespace zelnor

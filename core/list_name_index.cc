/*
 * Answers name lookups along the scope chain, using an index for lists still being read. Live
 * indexes form a stack through `outer`, with the newest in Innermost, so they must be destroyed in
 * reverse order of construction. When a lookup reaches a list's last entered statement, it
 * consults that index and jumps to the list's parent; elsewhere it follows scope_link.
 */
#include "core/list_name_index.h"

#include "base/strings.h"
#include "core/statement.h"

namespace zelnor {

namespace {

// The innermost list being read.
ListNameIndex* Innermost = nullptr;

}  // namespace

ListNameIndex::ListNameIndex(Statement* parent) : parent(parent), outer(Innermost) { Innermost = this; }

ListNameIndex::~ListNameIndex() { Innermost = outer; }

void ListNameIndex::Add(Statement* made) {
  // The jump is right only if the chain runs through exactly the entered statements and then to
  // `parent`. One statement linked otherwise turns the index off until Restart.
  if (made->scope_link != (last != nullptr ? last : parent)) regular = false;
  last = made;
  if (regular && made->name.size() > 0) names[std::string(made->name.view())].push_back(made);
}

void ListNameIndex::Restart() {
  names.clear();
  last = nullptr;
  regular = true;
}

// The list whose last entered statement is p: the chain from p runs
// through that list's statements and then to its enclosing statement.
const ListNameIndex* List_Ending_At(const Statement* p) {
  for (const ListNameIndex* list = Innermost; list != nullptr; list = list->outer)
    if (list->regular && list->last == p) return list;
  return nullptr;
}

std::size_t Count_Named(Statement* start, std::string_view name) {
  std::size_t count = 0;
  for (Statement* p = start; p != nullptr;) {
    if (const ListNameIndex* list = List_Ending_At(p)) {
      if (auto it = list->names.find(name); it != list->names.end()) count += it->second.size();
      p = list->parent;
      continue;
    }
    if (p->name.view() == name) ++count;
    p = p->scope_link;
  }
  return count;
}

Statement* Nearest_Named(Statement* start, std::string_view name, CodeList codes) {
  auto fits = [codes](const Statement* s) { return codes == nullptr || Word_In_List(s->code, codes); };
  for (Statement* p = start; p != nullptr;) {
    if (const ListNameIndex* list = List_Ending_At(p)) {
      // Each vector is in order of entry, so reading it backwards gives the nearest statement
      // first.
      if (auto it = list->names.find(name); it != list->names.end())
        for (auto s = it->second.rbegin(); s != it->second.rend(); ++s)
          if (fits(*s)) return *s;
      p = list->parent;
      continue;
    }
    if (p->name.view() == name && fits(p)) return p;
    p = p->scope_link;
  }
  return nullptr;
}

}  // namespace zelnor

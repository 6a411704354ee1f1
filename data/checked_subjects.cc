#include "data/checked_subjects.h"

#include <algorithm>

#include "core/message.h"
#include "data/checked_subjects_for_test.h"

namespace zelnor {

namespace {

// What identifies one message besides its place in memory.
std::string Fingerprint(const Message& message) {
  std::string print;
  if (const HeapString* subject = Message_Get_Subject(message)) print += subject->view();
  print += '\n';
  if (const HeapString* from = Message_Get_From_Name(message)) print += from->view();
  print += '\n';
  if (const HeapString* date = Message_Get_Date(message)) print += date->view();
  print += '\n';
  if (const HeapString* msgid = Message_Get_Msgid(message)) print += msgid->view();
  return print;
}

struct CheckedSubject {
  const Message* message = nullptr;
  std::string fingerprint;
  std::vector<std::string> directories;
};

// The last subjects checked; a few are enough for a message and the attach
// messages split off it.
constexpr std::size_t kCheckedKept = 16;
std::vector<CheckedSubject>& Checked() {
  static std::vector<CheckedSubject> checked;
  return checked;
}

}  // namespace

void Note_Checked_Subject(const Message& message, const std::vector<std::string>& directories) {
  std::vector<CheckedSubject>& checked = Checked();
  std::erase_if(checked, [&](const CheckedSubject& c) { return c.message == &message; });
  if (checked.size() >= kCheckedKept) checked.erase(checked.begin());
  checked.push_back({&message, Fingerprint(message), directories});
}

const std::vector<std::string>* Checked_Subject_Directories(const Message& message) {
  const std::string print = Fingerprint(message);
  // A copy is looked for under the messages it was made from, with its
  // own present texts.
  int depth = 0;
  for (const Message* m = &message; m != nullptr && depth < 8; m = m->old_message, ++depth)
    for (const CheckedSubject& c : Checked())
      if (c.message == m && c.fingerprint == print) return &c.directories;
  return nullptr;
}

void Forget_Checked_Subjects() { Checked().clear(); }

}  // namespace zelnor

// Which subjects CHECKPATH checked in this run: mail from elsewhere names
// files only as CHECKPATH left its subject. The mark lives only in memory:
// no stored message, packet, kludge or attribute can carry it.
#pragma once

#include <string>
#include <vector>

namespace zelnor {

struct Message;

// Notes that CHECKPATH checked the message's subject against these
// directories (resolved) in this run.
void Note_Checked_Subject(const Message& message, const std::vector<std::string>& directories);
// The directories CHECKPATH checked the message's present subject against,
// or nullptr when it did not. A copy that still has the subject of the
// checked message it was made from counts as checked.
const std::vector<std::string>* Checked_Subject_Directories(const Message& message);

}  // namespace zelnor

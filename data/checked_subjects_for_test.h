// Tests only: the subjects CHECKPATH checked are kept for the whole run;
// a test that notes some forgets them again.
#pragma once

namespace zelnor {

// Forgets every checked subject.
void Forget_Checked_Subjects();

}  // namespace zelnor

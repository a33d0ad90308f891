// A group box of radio buttons read as one choice, like a radio group.
#pragma once

class QGroupBox;

namespace stovrane::demo {

// Position of the checked radio button among the group's buttons, in the
// order they were created; 0 when none is checked.
int ItemIndex(const QGroupBox& Group);

}  // namespace stovrane::demo

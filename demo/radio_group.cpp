/*
 * Finds the checked radio button among the group's direct children only, so buttons of a nested
 * box never count.
 */
#include "radio_group.h"

#include <QGroupBox>
#include <QRadioButton>

namespace stovrane::demo {

int ItemIndex(const QGroupBox& Group) {
  const auto Items = Group.findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
  for (int Index = 0; Index < Items.size(); ++Index)
    if (Items[Index]->isChecked()) return Index;
  return 0;
}

}  // namespace stovrane::demo

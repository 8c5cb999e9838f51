// The window's colours in one table: what is coloured, the colour, and the controls
// (by object name) that wear it. ApplyColours is the one place they are set.
#pragma once

#include <QWidget>

namespace sagitor {

// Gives the window `form` and its controls their colours.
void ApplyColours(QWidget& form);

}  // namespace sagitor

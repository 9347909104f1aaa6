#pragma once

#include <QString>

namespace quillvoce {

// Tells the user of a failure in a message box of its own, titled "Quillvoce". It returns at once: the box
// runs in the application's event loop, not a nested one, so that what asked for it (a menu's action, a
// call on the bus) is never held up, and it goes away when the user closes it. Main thread only.
void showErrorBox(const QString& sentence);

} // namespace quillvoce

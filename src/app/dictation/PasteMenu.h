#pragma once

#include "platform/Accessibility.h"

#include <cstdint>
#include <optional>

// The Edit > Paste item of an application's menu bar, found and pressed through the accessibility service.
// Blocking calls to the application: run on a worker thread.
namespace quillvoce::PasteMenu {

enum class Press {
    noItem,   // no menu bar, no Edit menu or no Paste item in it
    disabled, // the item is there but greyed out: nothing can be pasted
    pressed,  // pressed, or the application did not answer in time (it may still paste)
    failed,   // the item refused to be pressed
};

std::optional<AccessibleElement> find(Accessibility& accessibility, std::int32_t pid);

// Finds the item and presses it unless it is greyed out. An item whose state cannot be read counts as
// enabled.
Press press(Accessibility& accessibility, std::int32_t pid);

} // namespace quillvoce::PasteMenu

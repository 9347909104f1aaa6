#pragma once

#include "platform/PasteGesture.h"

#include <vector>
#include <xkbcommon/xkbcommon.h>

namespace quillvoce {

// The keys (XKB keycodes, evdev codes + 8) that give `gesture` in `keymap` while `layout` is in use, in
// the order they go down. Each key is the one that gives its symbol in that layout; V in the first layout
// that has one where the one in use has none (a Russian layout beside a Latin one); a key's place on a US
// keyboard where no layout has it. Only keycodes up to 255, which every client (XWayland's too) reads.
std::vector<xkb_keycode_t> pasteChord(xkb_keymap* keymap, xkb_layout_index_t layout, PasteGesture gesture);

} // namespace quillvoce

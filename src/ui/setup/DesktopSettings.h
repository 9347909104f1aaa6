#pragma once

namespace quillvoce {

// Opens a page of the desktop's own settings program, where one is installed (GNOME, KDE Plasma, or the
// sound mixer pavucontrol); does nothing where none is.
namespace DesktopSettings {

enum class Page { sound, accessibility, keyboard };

// False when no settings program for the page was found or it could not be started.
bool open(Page page);

} // namespace DesktopSettings

} // namespace quillvoce

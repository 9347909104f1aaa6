#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace quillvoce {

// The keys that paste in an application.
enum class PasteGesture {
    // Control+V, which most applications bind.
    controlV,
    // Control+Shift+V: terminals whose Control+V belongs to the program running in them.
    controlShiftV,
    // Shift+Insert, which pastes the PRIMARY selection, not the clipboard: xterm and the terminals made
    // like it, which bind nothing to Control+Shift+V.
    shiftInsert,
};

// The terminal emulators known by name, each with the keys that paste in it; a terminal known only by
// its accessibility role pastes with Control+Shift+V.
struct KnownTerminal {
    // Its window class or instance on X11, its application id on Wayland, in lower case.
    std::string_view name;
    PasteGesture paste;
};
inline constexpr std::array<KnownTerminal, 24> knownTerminals{{
    {"xterm", PasteGesture::shiftInsert},
    {"uxterm", PasteGesture::shiftInsert},
    {"urxvt", PasteGesture::shiftInsert},
    {"rxvt", PasteGesture::shiftInsert},
    {"gnome-terminal", PasteGesture::controlShiftV},
    {"gnome-terminal-server", PasteGesture::controlShiftV},
    {"org.gnome.terminal", PasteGesture::controlShiftV},
    {"org.gnome.console", PasteGesture::controlShiftV},
    {"konsole", PasteGesture::controlShiftV},
    {"org.kde.konsole", PasteGesture::controlShiftV},
    {"kitty", PasteGesture::controlShiftV},
    {"foot", PasteGesture::controlShiftV},
    {"footclient", PasteGesture::controlShiftV},
    {"alacritty", PasteGesture::controlShiftV},
    {"org.wezfurlong.wezterm", PasteGesture::controlShiftV},
    {"tilix", PasteGesture::controlShiftV},
    {"com.gexperts.tilix", PasteGesture::controlShiftV},
    {"terminator", PasteGesture::controlShiftV},
    {"xfce4-terminal", PasteGesture::controlShiftV},
    {"qterminal", PasteGesture::controlShiftV},
    {"st-256color", PasteGesture::controlShiftV},
    {"mate-terminal", PasteGesture::controlShiftV},
    {"lxterminal", PasteGesture::controlShiftV},
    {"terminology", PasteGesture::controlShiftV},
}};

// How the terminal emulator called `name` (compared without case) pastes; none for a name that is not a
// known terminal.
inline std::optional<PasteGesture> terminalPasteGesture(std::string_view name) {
    const auto found =
        std::find_if(knownTerminals.begin(), knownTerminals.end(), [name](const KnownTerminal& known) {
            return std::equal(name.begin(), name.end(), known.name.begin(), known.name.end(),
                              [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
        });
    return found != knownTerminals.end() ? std::optional(found->paste) : std::nullopt;
}

} // namespace quillvoce

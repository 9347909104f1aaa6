/*
 * Writes the sway configuration lines for the chosen key and mode, followed by two fixed shortcuts
 * that do not depend on either.
 */
#include "app/shortcuts/DesktopBindings.h"

#include <optional>

namespace quillvoce {

namespace {

// The key's name among the keyboard's symbols, which sway's bindings use.
std::optional<QString> keySymbol(DictationKey key) {
    switch (key) {
    case DictationKey::rightControl:
        return QStringLiteral("Control_R");
    case DictationKey::menu:
        return QStringLiteral("Menu");
    case DictationKey::scrollLock:
        return QStringLiteral("Scroll_Lock");
    case DictationKey::pause:
        return QStringLiteral("Pause");
    case DictationKey::fn:
        return std::nullopt;
    default:
        // Counts from f13, so f15 gives 13 + 2, "F15"; f13 to f24 must stay consecutive in the
        // enumeration.
        return QStringLiteral("F%1").arg(13 + static_cast<int>(key) - static_cast<int>(DictationKey::f13));
    }
}

} // namespace

QStringList swayBindings(FnMode mode, DictationKey key) {
    QStringList lines;
    if (const std::optional<QString> symbol = keySymbol(key)) {
        if (mode == FnMode::hold) {
            // Without --no-repeat, a held key would run start again on each repeat.
            lines << QStringLiteral("bindsym --no-repeat %1 exec quillvoce start").arg(*symbol)
                  << QStringLiteral("bindsym --release %1 exec quillvoce stop").arg(*symbol);
        } else {
            // Here a repeat would switch dictation on and off while the key is down.
            lines << QStringLiteral("bindsym --no-repeat %1 exec quillvoce toggle").arg(*symbol);
        }
    }
    lines << QStringLiteral("bindsym --no-repeat Ctrl+Alt+space exec quillvoce toggle")
          << QStringLiteral("bindsym Ctrl+Alt+Escape exec quillvoce cancel");
    return lines;
}

} // namespace quillvoce

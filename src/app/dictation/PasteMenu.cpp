#include "app/dictation/PasteMenu.h"

#include <functional>
#include <string>

namespace quillvoce::PasteMenu {

namespace {

// Menus are matched by their English titles. Applications translated into another language have other
// titles; they get the paste keystroke instead.
const std::string editTitle = "Edit";
const std::string pasteTitle = "Paste";

// GTK pads a title that has a shortcut with spaces ("Paste      ").
std::optional<std::string> title(Accessibility& accessibility, const AccessibleElement& element) {
    std::optional<std::string> name = accessibility.name(element);
    if (name) {
        name->erase(name->find_last_not_of(' ') + 1);
    }
    return name;
}

bool isMenu(const std::optional<std::string>& role) {
    return role == "menu" || role == "popup menu";
}

// The first child that matches; children whose properties cannot be read are skipped.
std::optional<AccessibleElement> firstChild(Accessibility& accessibility, const AccessibleElement& parent,
                                            const std::function<bool(const AccessibleElement&)>& matches) {
    const std::optional<std::vector<AccessibleElement>> children = accessibility.children(parent);
    if (!children) {
        return std::nullopt;
    }
    for (const AccessibleElement& child : *children) {
        if (matches(child)) {
            return child;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<AccessibleElement> find(Accessibility& accessibility, std::int32_t pid) {
    const std::optional<AccessibleElement> bar = accessibility.menuBar(pid);
    if (!bar) {
        return std::nullopt;
    }
    const std::optional<AccessibleElement> edit =
        firstChild(accessibility, *bar, [&accessibility](const AccessibleElement& e) {
            return accessibility.name(e) == editTitle;
        });
    if (!edit) {
        return std::nullopt;
    }
    // GTK's Edit title is the menu itself; Qt's is an item whose child is the (popup) menu.
    const std::optional<AccessibleElement> menu =
        isMenu(accessibility.role(*edit))
            ? edit
            : firstChild(accessibility, *edit, [&accessibility](const AccessibleElement& e) {
                  return isMenu(accessibility.role(e));
              });
    if (!menu) {
        return std::nullopt;
    }
    return firstChild(accessibility, *menu, [&accessibility](const AccessibleElement& e) {
        return accessibility.role(e) == "menu item" && title(accessibility, e) == pasteTitle;
    });
}

Press press(Accessibility& accessibility, std::int32_t pid) {
    const std::optional<AccessibleElement> item = find(accessibility, pid);
    if (!item) {
        return Press::noItem;
    }
    if (accessibility.sensitive(*item) == false) {
        return Press::disabled;
    }
    return accessibility.press(*item) == Accessibility::Press::failed ? Press::failed : Press::pressed;
}

} // namespace quillvoce::PasteMenu

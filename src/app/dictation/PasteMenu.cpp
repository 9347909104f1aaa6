#include "app/dictation/PasteMenu.h"

#include <algorithm>
#include <functional>
#include <string>

namespace quillvoce::PasteMenu {

namespace {

// Menus are matched by their English titles. Applications translated into another language have other
// titles; they get the paste keystroke instead.
const std::string editTitle = "Edit";
const std::string pasteTitle = "Paste";

bool isMenu(const std::optional<std::string>& role) {
    return role == "menu" || role == "popup menu";
}

// The first child whose title is `wanted` and that `qualifies`; children whose properties cannot be read
// are skipped. The titles are asked for all at once: a menu has many items.
std::optional<AccessibleElement> childTitled(Accessibility& accessibility, const AccessibleElement& parent,
                                             const std::string& wanted,
                                             const std::function<bool(const AccessibleElement&)>& qualifies) {
    const std::vector<AccessibleElement> children =
        accessibility.children(parent).value_or(std::vector<AccessibleElement>());
    const std::vector<std::optional<std::string>> titles = accessibility.names(children);
    for (std::size_t i = 0; i < children.size() && i < titles.size(); ++i) {
        std::optional<std::string> title = titles[i];
        if (title) {
            title->erase(title->find_last_not_of(' ') + 1); // GTK pads a title that has a shortcut
        }
        if (title == wanted && qualifies(children[i])) {
            return children[i];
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
        childTitled(accessibility, *bar, editTitle, [](const AccessibleElement&) { return true; });
    if (!edit) {
        return std::nullopt;
    }
    // GTK's Edit title is the menu itself; Qt's is an item whose only child is the (popup) menu.
    std::optional<AccessibleElement> menu = edit;
    if (!isMenu(accessibility.role(*edit))) {
        const auto children = accessibility.children(*edit).value_or(std::vector<AccessibleElement>());
        const auto found =
            std::find_if(children.begin(), children.end(), [&accessibility](const AccessibleElement& e) {
                return isMenu(accessibility.role(e));
            });
        menu = found == children.end() ? std::nullopt : std::optional(*found);
    }
    if (!menu) {
        return std::nullopt;
    }
    return childTitled(accessibility, *menu, pasteTitle, [&accessibility](const AccessibleElement& e) {
        return accessibility.role(e) == "menu item";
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

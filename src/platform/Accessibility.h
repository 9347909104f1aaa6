#pragma once

#include "platform/ActiveWindow.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillvoce {

// One user-interface object of another application as the accessibility service names it. Two equal
// references denote the same object.
struct AccessibleElement {
    std::string service;
    std::string path;

    bool operator==(const AccessibleElement&) const = default;
};

// The user-interface objects of other applications, through the desktop's accessibility service.
//
// Every call is a request to another program and may block until it answers or a short time-out passes,
// so call these from a worker thread, never from the main thread. One thread at a time. Every read
// answers none when the object cannot be read: it is gone, it lacks the property, or its application did
// not answer in time.
class Accessibility {
  public:
    enum class Press { done, timedOut, failed };

    virtual ~Accessibility() = default;

    // The windows that call themselves active, with their applications, one for each application that
    // says so: for where the window system does not name the focused window's process (Wayland), or names
    // no window at all (a compositor that lists no windows). Normally one; an application that has just
    // lost the focus may not have heard yet. Each `window` names its window while it is open; no frame.
    virtual std::vector<FrontmostApplication> activeWindows() = 0;
    // The object with the keyboard focus in the active window of the process `pid`.
    virtual std::optional<AccessibleElement> focusedElement(std::int32_t pid) = 0;
    // The menu bar of the active window of the process `pid`.
    virtual std::optional<AccessibleElement> menuBar(std::int32_t pid) = 0;

    // The role: "text", "password text", "terminal", "menu bar", "menu", "popup menu", "menu item", or
    // "other".
    virtual std::optional<std::string> role(const AccessibleElement& element) = 0;
    virtual std::optional<std::string> name(const AccessibleElement& element) = 0;
    // The names of several objects, asked all at once where the service allows it (a menu's items).
    virtual std::vector<std::optional<std::string>> names(const std::vector<AccessibleElement>& elements) {
        std::vector<std::optional<std::string>> result;
        for (const AccessibleElement& element : elements) {
            result.push_back(name(element));
        }
        return result;
    }
    // The text the object holds (a text field's value).
    virtual std::optional<std::string> text(const AccessibleElement& element) = 0;
    virtual std::optional<std::vector<AccessibleElement>> children(const AccessibleElement& element) = 0;
    // Whether the object reacts to the user (false for a greyed-out menu item).
    virtual std::optional<bool> sensitive(const AccessibleElement& element) = 0;

    // Performs the object's first action (a menu item's activation).
    virtual Press press(const AccessibleElement& element) = 0;
};

} // namespace quillvoce

#pragma once

#include "platform/Accessibility.h"

#include <functional>
#include <map>

namespace quillvoce {

// A tree of user-interface objects held in memory. An object the test did not add, or a property it left
// empty, reads as none, as an object of an application that does not answer would.
class FakeAccessibility final : public Accessibility {
  public:
    struct Object {
        std::optional<std::string> role;
        std::optional<std::string> name;
        std::optional<std::string> text;
        std::optional<std::vector<AccessibleElement>> children;
        std::optional<bool> sensitive = true;
        Press pressAnswer = Press::done;
        // Runs when the object is pressed (a Paste item pastes, for example).
        std::function<void()> onPress;
    };

    std::map<std::int32_t, AccessibleElement> focused;
    std::vector<FrontmostApplication> active;
    std::map<std::int32_t, AccessibleElement> menuBars;
    std::vector<AccessibleElement> pressed;

    // Adds (or replaces) an object and answers its reference.
    AccessibleElement add(const std::string& path, Object object) {
        const AccessibleElement element{":1.1", path};
        objects_[path] = std::move(object);
        return element;
    }

    Object& operator[](const AccessibleElement& element) { return objects_.at(element.path); }

    std::vector<FrontmostApplication> activeWindows() override { return active; }
    std::optional<AccessibleElement> focusedElement(std::int32_t pid) override {
        return lookup(focused, pid);
    }
    std::optional<AccessibleElement> menuBar(std::int32_t pid) override { return lookup(menuBars, pid); }

    std::optional<std::string> role(const AccessibleElement& e) override { return read(e, &Object::role); }
    std::optional<std::string> name(const AccessibleElement& e) override { return read(e, &Object::name); }
    std::optional<std::string> text(const AccessibleElement& e) override { return read(e, &Object::text); }
    std::optional<std::vector<AccessibleElement>> children(const AccessibleElement& e) override {
        return read(e, &Object::children);
    }
    std::optional<bool> sensitive(const AccessibleElement& e) override { return read(e, &Object::sensitive); }

    Press press(const AccessibleElement& element) override {
        const auto found = objects_.find(element.path);
        if (found == objects_.end()) {
            return Press::failed;
        }
        pressed.push_back(element);
        if (found->second.onPress) {
            found->second.onPress();
        }
        return found->second.pressAnswer;
    }

  private:
    static std::optional<AccessibleElement> lookup(const std::map<std::int32_t, AccessibleElement>& map,
                                                   std::int32_t pid) {
        const auto found = map.find(pid);
        return found == map.end() ? std::nullopt : std::optional(found->second);
    }

    template <class T>
    std::optional<T> read(const AccessibleElement& element, std::optional<T> Object::*field) {
        const auto found = objects_.find(element.path);
        return found == objects_.end() ? std::nullopt : found->second.*field;
    }

    std::map<std::string, Object> objects_;
};

} // namespace quillvoce

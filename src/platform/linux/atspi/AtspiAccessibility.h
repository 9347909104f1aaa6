#pragma once

#include "platform/Accessibility.h"
#include "platform/linux/atspi/AtspiBus.h"
#include "platform/linux/xdg/DesktopEntries.h"

#include <functional>
#include <map>

namespace quillvoce::atspi {

// The user-interface objects of other applications on the AT-SPI accessibility bus (GTK, Qt, VTE, and
// every toolkit that publishes there). There is no "focused object" to ask for: it is found by walking the
// application's active window for the object with the focused state, leaving out what is not on screen.
class AtspiAccessibility final : public Accessibility {
  public:
    std::vector<FrontmostApplication> activeWindows() override;
    std::optional<AccessibleElement> focusedElement(std::int32_t pid) override;
    std::optional<AccessibleElement> menuBar(std::int32_t pid) override;
    std::optional<std::string> role(const AccessibleElement& element) override;
    std::optional<std::string> name(const AccessibleElement& element) override;
    std::vector<std::optional<std::string>> names(const std::vector<AccessibleElement>& elements) override;
    std::optional<std::string> text(const AccessibleElement& element) override;
    std::optional<std::vector<AccessibleElement>> children(const AccessibleElement& element) override;
    std::optional<bool> sensitive(const AccessibleElement& element) override;
    Press press(const AccessibleElement& element) override;

  private:
    // The application's windows, the active ones first; empty when it has none on the bus.
    std::vector<AccessibleElement> windowsOf(std::int32_t pid);
    // The first object below `window` (itself included, at most `depth` levels down, on screen only) that
    // `matches`.
    std::optional<AccessibleElement>
    find(const AccessibleElement& window, int depth,
         const std::function<bool(const AccessibleElement&, std::uint64_t states)>& matches);
    std::optional<std::uint64_t> states(const AccessibleElement& element);
    std::optional<QVariantList> call(const AccessibleElement& element, const QString& interface,
                                     const QString& method, const QVariantList& arguments = {},
                                     AtspiBus::Failure* failure = nullptr);

    AtspiBus bus_;
    // Where each application's focus and menu bar were last found: looked at first, since they are
    // usually still there.
    std::map<std::int32_t, AccessibleElement> lastFocused_;
    std::map<std::int32_t, AccessibleElement> lastMenuBar_;
    xdg::DesktopEntries entries_;
};

} // namespace quillvoce::atspi

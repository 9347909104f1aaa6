#include "ScopedEnvironmentVariable.h"
#include "shell/DesktopBackends.h"

#include <gtest/gtest.h>

namespace quillvoce {
namespace {

TEST(WindowPlatform, FollowsTheSessionOrTheUsersChoiceAndAlwaysEndsOffScreen) {
    struct Case {
        std::optional<std::string> display;
        std::optional<std::string> waylandDisplay;
        std::string chosen;
        std::string platforms;
    };
    const std::vector<Case> cases{
        {":0", std::nullopt, "", "xcb;wayland;offscreen"},
        // XWayland beside the compositor: X11, where the card places itself and keeps out of the focus.
        {":0", "wayland-1", "", "xcb;wayland;offscreen"},
        {std::nullopt, "wayland-1", "", "wayland;offscreen"},
        {"", "", "", "offscreen"},
        {std::nullopt, std::nullopt, "", "offscreen"},
        // The user's choice stands, and a display it cannot open does not end the program.
        {std::nullopt, "wayland-1", "xcb", "xcb;offscreen"},
        {":0", std::nullopt, "offscreen", "offscreen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display.value_or("-") + " " + c.waylandDisplay.value_or("-") + " " + c.chosen);
        const test::ScopedEnvironmentVariable display("DISPLAY", c.display);
        const test::ScopedEnvironmentVariable wayland("WAYLAND_DISPLAY", c.waylandDisplay);
        EXPECT_EQ(windowPlatformForSession(c.chosen), c.platforms);
    }
}

} // namespace
} // namespace quillvoce

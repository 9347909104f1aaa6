#pragma once

#include "platform/ActiveWindow.h"
#include "platform/linux/wayland/WaylandConnection.h"
#include "platform/linux/xdg/DesktopEntries.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

struct zwlr_foreign_toplevel_handle_v1;
struct zwlr_foreign_toplevel_manager_v1;
struct wl_output;

namespace quillvoce::wayland {

// The focused window as the compositor lists its windows to task bars (wlroots compositors, Hyprland):
// its application id and title and the outputs it is on, kept up to date on the connection's thread. The
// compositor names no process and no geometry: the process is ours for our own windows and unknown (0)
// for others, and the frame is that of the output the window entered first (enough to choose a screen).
// Answers at once from what the compositor last said.
class ForeignToplevelWindows final : public ActiveWindow {
  public:
    // None where the compositor does not list its windows. `ownApplicationId` is what our windows are
    // called.
    static std::unique_ptr<ForeignToplevelWindows> create(std::shared_ptr<WaylandConnection> connection,
                                                          std::string ownApplicationId);
    ~ForeignToplevelWindows() override;

    std::optional<FrontmostApplication> frontmost() override;

    struct Toplevel {
        std::uint64_t number = 0;
        std::string applicationId;
        std::string title;
        bool activated = false;
        // The outputs it is on, in the order it entered them.
        std::vector<wl_output*> outputs;
        // What the compositor sent since its last "done", applied at the next.
        std::string pendingApplicationId;
        std::string pendingTitle;
        bool pendingActivated = false;
    };
    struct State {
        std::mutex lock;
        std::map<zwlr_foreign_toplevel_handle_v1*, Toplevel> toplevels;
        std::uint64_t numbered = 0;
        // The toplevel activated last, by number; 0 for none.
        std::uint64_t active = 0;
    };

  private:
    ForeignToplevelWindows(std::shared_ptr<WaylandConnection> connection, std::string ownApplicationId);

    std::shared_ptr<WaylandConnection> connection_;
    zwlr_foreign_toplevel_manager_v1* manager_ = nullptr;
    std::string ownApplicationId_;
    std::shared_ptr<State> state_;
    xdg::DesktopEntries entries_;
};

} // namespace quillvoce::wayland

#pragma once

#include "platform/ActiveWindow.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

struct wl_output;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;

namespace quillvoce::wayland {

// Where each of the compositor's outputs (its screens) lies in its layout, kept up to date on the
// connection's thread. The layout's coordinates come from xdg-output where the compositor offers it
// (wlroots compositors say every output is at 0,0 in wl_output's own description), else from the output.
// Thread-safe.
class Outputs {
  public:
    // The rectangle of an output from wl_output's description: its position, and the size of its current
    // mode divided by its scale, turned with it.
    static WindowFrame logicalFrame(std::int32_t x, std::int32_t y, std::int32_t modeWidth,
                                    std::int32_t modeHeight, std::int32_t scale, std::int32_t transform);

    // Starts following `output`, bound at version 2 or later. Connection's thread only, as the next.
    void follow(wl_output* output);
    // The compositor's xdg-output, for every output followed, before and after.
    void describeWith(zxdg_output_manager_v1* manager);

    // The output's rectangle; none before the compositor has described it.
    std::optional<WindowFrame> frameOf(wl_output* output) const;

  private:
    friend struct OutputEvents;

    // What wl_output has said, and what it says until its next "done".
    struct Description {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::int32_t modeWidth = 0;
        std::int32_t modeHeight = 0;
        std::int32_t scale = 1;
        std::int32_t transform = 0;
    };
    struct Output {
        Description pending;
        std::optional<Description> current;
        zxdg_output_v1* logical = nullptr;
        // What xdg-output has said, and what it says until its next "done".
        WindowFrame pendingLogical;
        std::optional<WindowFrame> currentLogical;
    };

    void describe(wl_output* output, Output& described);

    mutable std::mutex lock_;
    std::map<wl_output*, Output> outputs_;
    zxdg_output_manager_v1* manager_ = nullptr;
};

} // namespace quillvoce::wayland

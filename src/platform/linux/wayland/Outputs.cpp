/*
 * Keeps a map from each followed output to its geometry, written by two sets of Wayland events and
 * read by frameOf, all under lock_. An event changes only a pending description; the "done" that
 * follows copies it to the current one, so a reader does not get half an update. follow and
 * describeWith may come in either order, as whichever runs second asks for the xdg-output. frameOf
 * prefers the rectangle xdg-output gave and otherwise has logicalFrame compute one from the
 * output's own description.
 */
#include "platform/linux/wayland/Outputs.h"

#include "xdg-output-unstable-v1-client-protocol.h"

#include <wayland-client.h>

namespace quillvoce::wayland {

// The outputs' events, applied under the lock.
struct OutputEvents {
    // Runs `apply` with the lock held, so it must not call back into a method of Outputs that
    // locks. An event for an output that follow has not entered is dropped.
    template <class Change> static void change(void* data, wl_output* output, Change apply) {
        Outputs& outputs = *static_cast<Outputs*>(data);
        const std::lock_guard guard(outputs.lock_);
        if (const auto found = outputs.outputs_.find(output); found != outputs.outputs_.end()) {
            apply(found->second);
        }
    }
    // An xdg-output's events, for the output it describes.
    template <class Change> static void changeLogical(void* data, zxdg_output_v1* logical, Change apply) {
        Outputs& outputs = *static_cast<Outputs*>(data);
        const std::lock_guard guard(outputs.lock_);
        // The map is keyed by wl_output, so the owner of an xdg-output is found by going through
        // the entries.
        for (auto& [output, described] : outputs.outputs_) {
            if (described.logical == logical) {
                apply(described);
            }
        }
    }

    // Only the position and the transform are kept; the size given here is the physical one and
    // says nothing about the layout.
    static void described(void* data, wl_output* output, std::int32_t x, std::int32_t y, std::int32_t,
                          std::int32_t, std::int32_t, const char*, const char*, std::int32_t transform) {
        change(data, output, [=](Outputs::Output& described) {
            described.pending.x = x;
            described.pending.y = y;
            described.pending.transform = transform;
        });
    }
    static void moded(void* data, wl_output* output, std::uint32_t flags, std::int32_t width,
                      std::int32_t height, std::int32_t) {
        // An output may announce several modes; one that is not current must not overwrite the
        // size in use.
        if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) {
            return;
        }
        change(data, output, [=](Outputs::Output& described) {
            described.pending.modeWidth = width;
            described.pending.modeHeight = height;
        });
    }
    static void done(void* data, wl_output* output) {
        // The pending values stay after the copy, because a later update may send only what
        // changed: a new scale of 2 followed by "done" keeps the position and mode received
        // before.
        change(data, output, [](Outputs::Output& described) { described.current = described.pending; });
    }
    static void scaled(void* data, wl_output* output, std::int32_t factor) {
        change(data, output, [=](Outputs::Output& described) { described.pending.scale = factor; });
    }

    static void placed(void* data, zxdg_output_v1* logical, std::int32_t x, std::int32_t y) {
        changeLogical(data, logical, [=](Outputs::Output& described) {
            described.pendingLogical.x = x;
            described.pendingLogical.y = y;
        });
    }
    static void sized(void* data, zxdg_output_v1* logical, std::int32_t width, std::int32_t height) {
        changeLogical(data, logical, [=](Outputs::Output& described) {
            described.pendingLogical.width = width;
            described.pendingLogical.height = height;
        });
    }
    // The first of these turns currentLogical from none into a rectangle, and from then on frameOf
    // can prefer it to the output's own description.
    static void logicalDone(void* data, zxdg_output_v1* logical) {
        changeLogical(data, logical, [](Outputs::Output& described) {
            described.currentLogical = described.pendingLogical;
        });
    }
};

namespace {

// Names come with later versions than the ones bound.
void named(void*, wl_output*, const char*) {}
// xdg-output sends a name and a description from version 2, which bindGlobal asks for where it is
// offered, so this can be called; both texts are dropped.
void logicalNamed(void*, zxdg_output_v1*, const char*) {}

const wl_output_listener outputListener{
    OutputEvents::described, OutputEvents::moded, OutputEvents::done, OutputEvents::scaled, named, named};
const zxdg_output_v1_listener logicalListener{OutputEvents::placed, OutputEvents::sized,
                                              OutputEvents::logicalDone, logicalNamed, logicalNamed};

} // namespace

WindowFrame Outputs::logicalFrame(std::int32_t x, std::int32_t y, std::int32_t modeWidth,
                                  std::int32_t modeHeight, std::int32_t scale, std::int32_t transform) {
    // A scale of zero or less counts as 1, which keeps the divisions below defined.
    const double factor = scale > 0 ? scale : 1;
    // A quarter turn either way (flipped or not) swaps width and height.
    const bool turned = (transform & WL_OUTPUT_TRANSFORM_90) != 0;
    // A 3840x2160 mode at scale 2 gives 1920x1080 unturned; with transform 1 or 3, both odd, it
    // gives 1080x1920.
    const double width = (turned ? modeHeight : modeWidth) / factor;
    const double height = (turned ? modeWidth : modeHeight) / factor;
    return WindowFrame{static_cast<double>(x), static_cast<double>(y), width, height};
}

void Outputs::follow(wl_output* output) {
    // The listener holds a bare pointer to this object, which must therefore stay in place as long
    // as events are dispatched.
    wl_output_add_listener(output, &outputListener, this);
    const std::lock_guard guard(lock_);
    // The subscript creates the entry that later events look for, and describe asks for the
    // xdg-output at once if the manager is already known.
    describe(output, outputs_[output]);
}

void Outputs::describeWith(zxdg_output_manager_v1* manager) {
    const std::lock_guard guard(lock_);
    manager_ = manager;
    for (auto& [output, described] : outputs_) {
        describe(output, described);
    }
}

// Called with lock_ held. Does nothing before the manager is known, nor for an output that already
// has its xdg-output, so repeated calls do not create a second one.
void Outputs::describe(wl_output* output, Output& described) {
    if (manager_ == nullptr || described.logical != nullptr) {
        return;
    }
    described.logical = zxdg_output_manager_v1_get_xdg_output(manager_, output);
    zxdg_output_v1_add_listener(described.logical, &logicalListener, this);
}

std::optional<WindowFrame> Outputs::frameOf(wl_output* output) const {
    const std::lock_guard guard(lock_);
    const auto found = outputs_.find(output);
    if (found == outputs_.end()) {
        return std::nullopt;
    }
    const Output& described = found->second;
    // A "done" that came without a size leaves the width at 0; such a rectangle is passed over for
    // the output's own description.
    if (described.currentLogical && described.currentLogical->width > 0) {
        return described.currentLogical;
    }
    if (!described.current) {
        return std::nullopt;
    }
    const Description& d = *described.current;
    return logicalFrame(d.x, d.y, d.modeWidth, d.modeHeight, d.scale, d.transform);
}

} // namespace quillvoce::wayland

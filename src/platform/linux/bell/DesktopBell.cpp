/*
 * Rings by the first way that works: the sound context made in the constructor, then an X
 * connection that is opened only when first needed and kept for later rings. beep() is ring() with
 * the answer dropped.
 */
#include "platform/linux/bell/DesktopBell.h"

#include "platform/linux/x11/XcbConnection.h"

#include <canberra.h>
#include <cstdlib>

namespace quillvoce {

DesktopBell::DesktopBell() {
    if (ca_context_create(&sound_) != CA_SUCCESS) {
        // Null is what ring() and the destructor test, so without a context the X bell is tried
        // directly.
        sound_ = nullptr;
        return;
    }
    ca_context_change_props(sound_, CA_PROP_APPLICATION_NAME, "Quillvoce", CA_PROP_APPLICATION_ID,
                            "quillvoce", nullptr);
}

DesktopBell::~DesktopBell() {
    if (sound_ != nullptr) {
        ca_context_destroy(sound_);
    }
}

void DesktopBell::beep() {
    ring();
}

DesktopBell::Rang DesktopBell::ring() {
    // Playing returns once the sound server has the sound, not when it ends.
    if (sound_ != nullptr && ca_context_play(sound_, 0, CA_PROP_EVENT_ID, "bell", CA_PROP_EVENT_DESCRIPTION,
                                             "Dictation not possible now", nullptr) == CA_SUCCESS) {
        return Rang::sound;
    }
    // As long as no display could be opened, each ring that needs one tries again.
    if (!display_) {
        display_ = x11::XcbConnection::open();
    }
    if (display_) {
        const xcb_void_cookie_t cookie = xcb_bell_checked(display_->get(), 0);
        // The check waits for the X server's verdict; the error it returns is ours to free.
        if (xcb_generic_error_t* error = xcb_request_check(display_->get(), cookie)) {
            std::free(error);
        } else {
            return Rang::xBell;
        }
    }
    return Rang::nothing;
}

} // namespace quillvoce

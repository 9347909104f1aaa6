#pragma once

#include <mutex>
#include <vector>
#include <xcb/xcb.h>

namespace quillvoce::x11 {

// Whether another program holds the keyboard (a password prompt does), asked without taking it. The X
// server answers only "another client holds it", and every connection of this process is a client of its
// own: a shortcut's grab while its key is down, or a menu of ours that is open, would read as another
// program's. So the connections through which this process may hold the keyboard are listed here, and a
// grab counts as another program's only when none of them holds it. Thread-safe.
class KeyboardGrabbers {
  public:
    static KeyboardGrabbers& shared();

    // `connection` may hold the keyboard from now on, until removed as often as added; it must stay open
    // until then.
    void add(xcb_connection_t* connection);
    void remove(xcb_connection_t* connection);

    // Asked through `connection`, with `unmappedWindow` (a window of this process that is never shown,
    // which makes the server answer without ever granting the grab).
    bool anotherProgramHoldsTheKeyboard(xcb_connection_t* connection, xcb_window_t unmappedWindow);

  private:
    std::mutex lock_;
    std::vector<xcb_connection_t*> own_;
};

} // namespace quillvoce::x11

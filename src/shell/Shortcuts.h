#pragma once

#include "app/dictation/SessionCoordinator.h"
#include "app/settings/PreferencesStore.h"
#include "app/shortcuts/HotkeyService.h"
#include "platform/KeyListener.h"

#include <functional>
#include <memory>

namespace quillvoce {

// How this session lets the shortcuts hear the keyboard: the X server where there is one to ask, the
// kernel's input devices on a Wayland desktop (which gives X clients keys only while their own window
// has the focus).
std::unique_ptr<KeyListener> sessionKeyListener();

// A Wayland session, where no program may hear the keyboard of its own.
bool isWaylandSession();

// Connects the shortcuts to the dictation: each gesture to the coordinator's entry point (a test dictation
// while `isTesting` answers true), the questions to the coordinator's phase and the preferences (each
// holding the coordinator weakly), and Escape taken exactly while the dictation can be cancelled. Tells on
// standard error how to dictate, and when another application holds Control-Alt-Space.
void connectShortcuts(HotkeyService& hotkeys, SessionCoordinator& coordinator, PreferencesStore& preferences,
                      std::function<bool()> isTesting);

} // namespace quillvoce

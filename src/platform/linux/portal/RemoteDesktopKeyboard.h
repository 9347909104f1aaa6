#pragma once

#include "platform/Keyboard.h"
#include "platform/linux/wayland/SeatKeymap.h"

#include <QDBusConnection>
#include <QObject>
#include <functional>
#include <memory>
#include <string>

namespace quillvoce::portal {

// Keystrokes through the desktop portal's remote desktop session (KDE Plasma, GNOME), keyboard only,
// for compositors that offer no virtual keyboard. The session is asked for when this is made, so that the
// desktop's question (where it asks one) comes at start-up, not in the middle of a dictation, and is kept
// for the program's life: asked once per run where the portal cannot remember the answer, and where it
// can (interface version 2 and later), asked once, the answer kept as a restore token that each start
// replaces. A refusal, or a session the desktop ended, is asked again at the next paste. Keys go as key
// positions of the compositor's own keymap: the portal's key symbols are placed on a US keyboard by some
// desktops, which is another key under Dvorak. Main thread.
class RemoteDesktopKeyboard final : public QObject, public Keyboard {
    Q_OBJECT

  public:
    // The restore token from the last run ("" when none), and where a new one is kept.
    struct RememberedConsent {
        std::string restoreToken;
        std::function<void(const std::string&)> keep;
    };

    // None where the session bus offers no remote desktop portal that can send keystrokes.
    static std::unique_ptr<RemoteDesktopKeyboard>
    create(QDBusConnection bus, std::unique_ptr<wayland::SeatKeymap> keymap, RememberedConsent consent);
    ~RemoteDesktopKeyboard() override;

    // No Wayland client can see another's hold on the keyboard; password fields are told by their role.
    bool secureInputEnabled() override { return false; }
    // No Wayland client can read the keys of the keyboard it has no focus for.
    bool modifiersHeld() override { return false; }
    bool sendPaste(PasteGesture gesture) override;
    bool refusedByUser() override { return refused_; }

  private slots:
    void sessionClosed();

  private:
    enum class State { asking, started, ended };

    RemoteDesktopKeyboard(QDBusConnection bus, std::unique_ptr<wayland::SeatKeymap> keymap, uint version,
                          RememberedConsent consent);
    void ask();
    void selectDevices();
    void start();
    // Closes the session; `refused` when the user said no, which stands until they say yes.
    void end(bool refused);
    bool sendKey(std::uint32_t key, bool down);

    QDBusConnection bus_;
    std::unique_ptr<wayland::SeatKeymap> keymap_;
    uint version_;
    RememberedConsent consent_;
    State state_ = State::ended;
    bool refused_ = false;
    QString session_;
};

} // namespace quillvoce::portal

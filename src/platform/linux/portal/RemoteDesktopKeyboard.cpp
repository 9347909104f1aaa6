/*
 * Presses the paste keys through the desktop portal's remote desktop session, over D-Bus. create()
 * checks that the portal can send keys, then starts a chain of three requests, each sent from the
 * answer to the one before: CreateSession, SelectDevices, Start. state_ tracks that chain and
 * session_ holds its handle. sendPaste() sends keys only once state_ is started; otherwise it at
 * most begins the chain again. A failed step, a failed key or a session closed by the desktop
 * leads back to ended, from which the next paste asks anew.
 */
#include "platform/linux/portal/RemoteDesktopKeyboard.h"

#include "platform/linux/portal/PortalRequest.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>

namespace quillvoce::portal {

namespace {

const QString remoteDesktop = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");
constexpr uint keyboardDevice = 1;
// The portal restores the session without asking while the user's answer stands.
constexpr uint persistUntilRevoked = 2;
constexpr uint granted = 0;
constexpr uint userSaidNo = 1;
// The first question may start the portal (early in a login it is not running yet), which takes a moment.
constexpr int propertyTimeoutMs = 10000;
constexpr int keyTimeoutMs = 2000;

// Blocks until the portal answers or the timeout passes. A failed call and a value that is not a
// number both give nothing, so the caller can tell them from a real 0.
std::optional<uint> portalProperty(QDBusConnection& bus, const QString& name) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        portalService, portalPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << remoteDesktop << name;
    const QDBusReply<QDBusVariant> reply = bus.call(get, QDBus::Block, propertyTimeoutMs);
    if (!reply.isValid()) {
        return std::nullopt;
    }
    bool ok = false;
    const uint value = reply.value().variant().toUInt(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

std::unique_ptr<RemoteDesktopKeyboard>
RemoteDesktopKeyboard::create(QDBusConnection bus, std::unique_ptr<wayland::SeatKeymap> keymap,
                              RememberedConsent consent) {
    if (!bus.isConnected() || !keymap) {
        return nullptr;
    }
    const std::optional<uint> version = portalProperty(bus, QStringLiteral("version"));
    const std::optional<uint> devices = portalProperty(bus, QStringLiteral("AvailableDeviceTypes"));
    // The device types are a bit mask: 3 & 1 is 1 and passes, 6 & 1 is 0 and gives no keyboard.
    if (!version || !devices || (*devices & keyboardDevice) == 0) {
        return nullptr;
    }
    // Plain new, because make_unique cannot reach the private constructor.
    std::unique_ptr<RemoteDesktopKeyboard> keyboard(
        new RemoteDesktopKeyboard(std::move(bus), std::move(keymap), *version, std::move(consent)));
    // Does not wait for the user: pastes answer false until Start has succeeded.
    keyboard->ask();
    return keyboard;
}

RemoteDesktopKeyboard::RemoteDesktopKeyboard(QDBusConnection bus, std::unique_ptr<wayland::SeatKeymap> keymap,
                                             uint version, RememberedConsent consent)
    : bus_(std::move(bus)), keymap_(std::move(keymap)), version_(version), consent_(std::move(consent)) {}

RemoteDesktopKeyboard::~RemoteDesktopKeyboard() {
    // Sent without waiting for a reply, so a slow portal does not hold up destruction.
    if (!session_.isEmpty()) {
        bus_.call(QDBusMessage::createMethodCall(portalService, session_, sessionInterface,
                                                 QStringLiteral("Close")),
                  QDBus::NoBlock);
    }
}

void RemoteDesktopKeyboard::ask() {
    // Set before the request goes out, so that a paste during the question sees asking and does
    // not open a second session.
    state_ = State::asking;
    PortalRequest::call(bus_, remoteDesktop, QStringLiteral("CreateSession"), {},
                        {{QStringLiteral("session_handle_token"), PortalRequest::newToken()}}, this,
                        [this](uint code, const QVariantMap& results) {
                            const QString session =
                                results.value(QStringLiteral("session_handle")).toString();
                            // Codes other than 0 and 1 end the attempt without counting as a
                            // refusal, and so does a granted answer with no handle. session_ is
                            // still empty here, so end() has nothing to close.
                            if (code != granted || session.isEmpty()) {
                                end(code == userSaidNo);
                                return;
                            }
                            // Stored first: selectDevices() and start() both name the session by
                            // this field.
                            session_ = session;
                            bus_.connect(portalService, session, sessionInterface, QStringLiteral("Closed"),
                                         this, SLOT(sessionClosed()));
                            selectDevices();
                        });
}

void RemoteDesktopKeyboard::selectDevices() {
    QVariantMap options{{QStringLiteral("types"), keyboardDevice}};
    if (version_ >= 2) {
        options.insert(QStringLiteral("persist_mode"), persistUntilRevoked);
        if (!consent_.restoreToken.empty()) {
            options.insert(QStringLiteral("restore_token"), QString::fromStdString(consent_.restoreToken));
        }
    }
    // The handle came as text, but D-Bus tells strings and object paths apart, so it is wrapped as
    // a path here and in the later calls.
    PortalRequest::call(bus_, remoteDesktop, QStringLiteral("SelectDevices"),
                        {QVariant::fromValue(QDBusObjectPath(session_))}, options, this,
                        [this](uint code, const QVariantMap&) {
                            if (code != granted) {
                                end(code == userSaidNo);
                                return;
                            }
                            start();
                        });
}

// The only step that sets started, and the only place that takes back an earlier refusal.
void RemoteDesktopKeyboard::start() {
    PortalRequest::call(bus_, remoteDesktop, QStringLiteral("Start"),
                        {QVariant::fromValue(QDBusObjectPath(session_)), QString()}, {}, this,
                        [this](uint code, const QVariantMap& results) {
                            // A missing devices entry reads as 0, which means no keyboard. A grant
                            // without the keyboard counts as a refusal: code 0 with devices 2
                            // gives end(true), while code 2 gives end(false).
                            if (code != granted ||
                                (results.value(QStringLiteral("devices")).toUInt() & keyboardDevice) == 0) {
                                // A token the user revoked is of no more use: the next question starts
                                // afresh.
                                consent_.restoreToken.clear();
                                end(code == userSaidNo || code == granted);
                                return;
                            }
                            // Each token serves once; the portal hands out the next with every start.
                            const QString token = results.value(QStringLiteral("restore_token")).toString();
                            if (!token.isEmpty() && consent_.keep) {
                                consent_.restoreToken = token.toStdString();
                                consent_.keep(consent_.restoreToken);
                            }
                            state_ = State::started;
                            refused_ = false;
                        });
}

void RemoteDesktopKeyboard::end(bool refused) {
    if (!session_.isEmpty()) {
        // Unhooked before Close is sent, so that a close made here does not come back through
        // sessionClosed().
        bus_.disconnect(portalService, session_, sessionInterface, QStringLiteral("Closed"), this,
                        SLOT(sessionClosed()));
        bus_.call(QDBusMessage::createMethodCall(portalService, session_, sessionInterface,
                                                 QStringLiteral("Close")),
                  QDBus::NoBlock);
        session_.clear();
    }
    state_ = State::ended;
    // A later failure does not erase a refusal: once true, end(false) leaves it true.
    refused_ = refused_ || refused;
}

// The session is already gone, so no Close is sent, and refused_ stays as it was. The signal is
// unhooked before session_ is cleared, because the path must match the one it was connected with.
void RemoteDesktopKeyboard::sessionClosed() {
    bus_.disconnect(portalService, session_, sessionInterface, QStringLiteral("Closed"), this,
                    SLOT(sessionClosed()));
    session_.clear();
    state_ = State::ended;
}

bool RemoteDesktopKeyboard::sendPaste(PasteGesture gesture) {
    // The paste is not queued for later: it answers false even when the session it asks for is
    // granted a moment afterwards.
    if (state_ != State::started) {
        if (state_ != State::asking) {
            ask();
        }
        return false;
    }
    const std::vector<std::uint32_t> keys = keymap_->pasteKeys(gesture);
    if (keys.empty()) {
        return false;
    }
    // A key the portal refused ends the session, and with it every key it holds down.
    for (const std::uint32_t key : keys) {
        if (!sendKey(key, true)) {
            return false;
        }
    }
    // Released in reverse, so the key pressed first is held longest: keys A, B go out as A down, B
    // down, B up, A up.
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
        if (!sendKey(*key, false)) {
            return false;
        }
    }
    return true;
}

bool RemoteDesktopKeyboard::sendKey(std::uint32_t key, bool down) {
    QDBusMessage notify = QDBusMessage::createMethodCall(portalService, portalPath, remoteDesktop,
                                                         QStringLiteral("NotifyKeyboardKeycode"));
    // The casts fix the D-Bus argument types, which are part of the method's signature: a signed
    // key code, then an unsigned state, 1 for down and 0 for up.
    notify << QVariant::fromValue(QDBusObjectPath(session_)) << QVariantMap() << static_cast<int>(key)
           << static_cast<uint>(down ? 1 : 0);
    // Waits for the portal to pass the key on, so that the keys arrive in order and before the clipboard
    // is watched for the target's read.
    const QDBusMessage reply = bus_.call(notify, QDBus::Block, keyTimeoutMs);
    // A timeout arrives as an error message too. Ending the session drops the rest of the paste
    // and lets the next one ask again, without counting as a refusal.
    if (reply.type() == QDBusMessage::ErrorMessage) {
        end(false);
        return false;
    }
    return true;
}

} // namespace quillvoce::portal

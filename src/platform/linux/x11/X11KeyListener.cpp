#include "platform/linux/x11/X11KeyListener.h"

#include "platform/linux/x11/KeyboardGrabbers.h"
#include "platform/linux/x11/SentKeystrokes.h"
#include "platform/linux/x11/X11KeyGrab.h"

#include <X11/keysym.h>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <poll.h>
#include <utility>
#include <xcb/xinput.h>
// WORKAROUND(x11): xcb/xkb.h names a member `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

namespace quillvoce::x11 {

namespace {

template <class Reply> using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

constexpr std::uint16_t chordModifiers = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;

// XTEST's device is named after its master ("Virtual core XTEST keyboard").
bool isXTestKeyboard(const xcb_input_xi_device_info_t* device) {
    constexpr std::string_view suffix = "XTEST keyboard";
    const std::string_view name(xcb_input_xi_device_info_name(device),
                                static_cast<std::size_t>(xcb_input_xi_device_info_name_length(device)));
    return device->type == XCB_INPUT_DEVICE_TYPE_SLAVE_KEYBOARD && name.ends_with(suffix);
}

} // namespace

X11KeyListener::X11KeyListener(std::string display) : display_(std::move(display)) {}

X11KeyListener::~X11KeyListener() {
    thread_.stop();
    disconnect();
}

void X11KeyListener::disconnect() {
    if (connection_ != nullptr) {
        KeyboardGrabbers::shared().remove(connection_);
        xcb_disconnect(connection_);
        connection_ = nullptr;
    }
}

bool X11KeyListener::start(Handlers handlers) {
    if (thread_.isRunning()) {
        return true;
    }
    if (!thread_.isUsable() || !connect()) {
        return false;
    }
    handlers_ = std::move(handlers);
    thread_.start([this] { run(); });
    return true;
}

bool X11KeyListener::connect() {
    disconnect();
    xkbFirstEvent_.reset();
    int screenNumber = 0;
    connection_ = xcb_connect(display_.empty() ? nullptr : display_.c_str(), &screenNumber);
    if (xcb_connection_has_error(connection_) != 0) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return false;
    }
    // Its shortcut grabs hold the keyboard while their keys are down.
    KeyboardGrabbers::shared().add(connection_);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    root_ = screens.data->root;

    // Raw events need XInput 2 (2.1 and later also while another client holds a grab).
    const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(connection_, &xcb_input_id);
    if (xinput == nullptr || xinput->present == 0) {
        return false;
    }
    xinputOpcode_ = xinput->major_opcode;
    const ReplyPointer<xcb_input_xi_query_version_reply_t> version(
        xcb_input_xi_query_version_reply(connection_, xcb_input_xi_query_version(connection_, 2, 2), nullptr),
        &std::free);
    if (!version || version->major_version < 2) {
        return false;
    }

    // With XKB, a held key repeats as presses alone instead of release-press pairs, so that a grabbed
    // chord held down is seen as one press that repeats; and layout changes are announced.
    const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(connection_, &xcb_xkb_id);
    if (xkb != nullptr && xkb->present != 0) {
        const ReplyPointer<xcb_xkb_use_extension_reply_t> use(
            xcb_xkb_use_extension_reply(connection_, xcb_xkb_use_extension(connection_, 1, 0), nullptr),
            &std::free);
        if (use && use->supported != 0) {
            xkbFirstEvent_ = xkb->first_event;
            xcb_discard_reply(
                connection_, xcb_xkb_per_client_flags(connection_, XCB_XKB_ID_USE_CORE_KBD,
                                                      XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                                                      XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0)
                                 .sequence);
            const std::uint16_t events =
                XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
            xcb_xkb_select_events(connection_, XCB_XKB_ID_USE_CORE_KBD, events, 0, events, 0xff, 0xff,
                                  nullptr);
        }
    }

    // Raw key events of the master keyboards (each names the device it came from) and button presses of
    // the master pointers, and changes of the device list, which may bring a new XTEST device.
    struct {
        xcb_input_event_mask_t header;
        std::uint32_t mask;
    } masks[2] = {{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
                   XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
                       XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS},
                  {{XCB_INPUT_DEVICE_ALL, 1}, XCB_INPUT_XI_EVENT_MASK_HIERARCHY}};
    const ReplyPointer<xcb_generic_error_t> error(
        xcb_request_check(connection_,
                          xcb_input_xi_select_events_checked(connection_, root_, 1, &masks[0].header)),
        &std::free);
    const ReplyPointer<xcb_generic_error_t> hierarchyError(
        xcb_request_check(connection_,
                          xcb_input_xi_select_events_checked(connection_, root_, 1, &masks[1].header)),
        &std::free);
    return !error && !hierarchyError;
}

void X11KeyListener::takeEscape(bool take) {
    escapeWanted_ = take;
    thread_.wake();
}

void X11KeyListener::rearm() {
    thread_.requestRearm();
}

void X11KeyListener::run() {
    takeStock();
    pollfd descriptors[2] = {{xcb_get_file_descriptor(connection_), POLLIN, 0},
                             {thread_.wakeFd(), POLLIN, 0}};
    for (;;) {
        const ListenerThread::Requests requests = thread_.takeRequests();
        if (requests.stop) {
            return;
        }
        if (requests.rearm) {
            takeStock();
        }
        takeShortcuts();
        // Round trips above may have queued events: take every one before sleeping.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            handle(event);
            std::free(event);
        }
        xcb_flush(connection_);
        if (xcb_connection_has_error(connection_) != 0) {
            // The server is gone: no key will come any more.
            handlers_.onInterrupted();
            return;
        }
        ::poll(descriptors, 2, -1);
    }
}

void X11KeyListener::takeStock() {
    keymap_.load(connection_);
    refreshXTestDevices();
    keys_.forget([](std::uint32_t) { return true; });
    grabbedDown_.clear();
    const ReplyPointer<xcb_query_keymap_reply_t> keymap(
        xcb_query_keymap_reply(connection_, xcb_query_keymap(connection_), nullptr), &std::free);
    for (std::uint32_t code = 0; keymap && code < 256; ++code) {
        if ((keymap->keys[code / 8] & (1u << (code % 8))) != 0) {
            keys_.assumeDown(code, keymap_.keyOf(static_cast<xcb_keycode_t>(code)));
        }
    }
    // Taken anew: another client may have let go of the chord meanwhile.
    chordStale_ = true;
    escapeStale_ = true;
}

void X11KeyListener::reloadKeymap() {
    const std::uint16_t numLock = keymap_.numLockMask();
    keymap_.load(connection_);
    chordStale_ =
        chordStale_ || keymap_.keycodeOf(XK_space) != chordHeld_ || keymap_.numLockMask() != numLock;
    escapeStale_ = escapeStale_ || (escapeHeld_ && keymap_.keycodeOf(XK_Escape) != escapeHeld_) ||
                   keymap_.numLockMask() != numLock;
}

void X11KeyListener::takeShortcuts() {
    if (std::exchange(chordStale_, false)) {
        if (chordHeld_) {
            X11KeyGrab::release(connection_, root_, *std::exchange(chordHeld_, std::nullopt));
        }
        const std::optional<xcb_keycode_t> space = keymap_.keycodeOf(XK_space);
        if (space && X11KeyGrab::take(connection_, root_, *space,
                                      X11KeyGrab::withLocks(chordModifiers, keymap_.numLockMask()))) {
            chordHeld_ = space;
        }
        handlers_.onShortcutTaken(Key::space, chordHeld_.has_value());
    }

    const bool wanted = escapeWanted_;
    if (wanted == escapeApplied_ && !std::exchange(escapeStale_, false)) {
        return;
    }
    escapeApplied_ = wanted;
    escapeStale_ = false;
    if (escapeHeld_) {
        X11KeyGrab::release(connection_, root_, *std::exchange(escapeHeld_, std::nullopt));
    }
    const std::optional<xcb_keycode_t> escape = keymap_.keycodeOf(XK_Escape);
    // Escape with any modifiers; where another client has some combination of it (a window manager's
    // Alt-Escape), plain Escape.
    const std::uint16_t anyModifiers[] = {XCB_MOD_MASK_ANY};
    if (wanted && escape &&
        (X11KeyGrab::take(connection_, root_, *escape, anyModifiers) ||
         X11KeyGrab::take(connection_, root_, *escape, X11KeyGrab::withLocks(0, keymap_.numLockMask())))) {
        escapeHeld_ = escape;
    }
    handlers_.onShortcutTaken(Key::escape, escapeHeld_.has_value());
}

void X11KeyListener::refreshXTestDevices() {
    xtestDevices_.clear();
    const ReplyPointer<xcb_input_xi_query_device_reply_t> devices(
        xcb_input_xi_query_device_reply(
            connection_, xcb_input_xi_query_device(connection_, XCB_INPUT_DEVICE_ALL), nullptr),
        &std::free);
    if (!devices) {
        return;
    }
    for (auto it = xcb_input_xi_query_device_infos_iterator(devices.get()); it.rem > 0;
         xcb_input_xi_device_info_next(&it)) {
        if (isXTestKeyboard(it.data)) {
            xtestDevices_.push_back(it.data->deviceid);
        }
    }
}

void X11KeyListener::handle(const xcb_generic_event_t* event) {
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_GE_GENERIC &&
        reinterpret_cast<const xcb_ge_generic_event_t*>(event)->extension == xinputOpcode_) {
        handleRaw(event);
    } else if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
        handleGrabbed(event);
    } else if (type == XCB_MAPPING_NOTIFY ||
               (xkbFirstEvent_ && type == *xkbFirstEvent_ &&
                (event->pad0 == XCB_XKB_NEW_KEYBOARD_NOTIFY || event->pad0 == XCB_XKB_MAP_NOTIFY))) {
        // A new layout: keys are named afresh and the shortcuts follow their keycodes.
        reloadKeymap();
    }
}

void X11KeyListener::handleRaw(const xcb_generic_event_t* event) {
    const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
    if (generic->event_type == XCB_INPUT_HIERARCHY) {
        refreshXTestDevices();
        return;
    }
    if (generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
        // Clicks, and the steps of scroll wheels (buttons 4 to 7).
        const auto* raw = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event);
        handlers_.onKey(keys_.pointerInput(serverTime_.toLocal(raw->time, KeyboardState::now())));
        return;
    }
    if (generic->event_type != XCB_INPUT_RAW_KEY_PRESS && generic->event_type != XCB_INPUT_RAW_KEY_RELEASE) {
        return;
    }
    const auto* raw = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event);
    const bool press = raw->event_type == XCB_INPUT_RAW_KEY_PRESS;
    const bool throughXTest =
        std::find(xtestDevices_.begin(), xtestDevices_.end(), raw->sourceid) != xtestDevices_.end();
    if (throughXTest && raw->detail < 256 &&
        SentKeystrokes::shared().isOwn(static_cast<std::uint8_t>(raw->detail), press)) {
        return;
    }
    // Raw events come only while no grab of ours is active.
    grabbedDown_.clear();
    handlers_.onKey(keys_.apply(raw->detail, keymap_.keyOf(static_cast<xcb_keycode_t>(raw->detail)), press,
                                serverTime_.toLocal(raw->time, KeyboardState::now())));
}

void X11KeyListener::handleGrabbed(const xcb_generic_event_t* event) {
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
    const bool press = (event->response_type & 0x7f) == XCB_KEY_PRESS;
    // The press that starts a grab was seen raw already; only a second press through the grab repeats.
    const bool repeat = press && grabbedDown_.contains(key->detail);
    if (press) {
        grabbedDown_.insert(key->detail);
    } else {
        grabbedDown_.erase(key->detail);
    }
    KeyEvent keyEvent = keys_.apply(key->detail, keymap_.keyOf(key->detail), press,
                                    serverTime_.toLocal(key->time, KeyboardState::now()));
    keyEvent.autoRepeat = repeat;
    keyEvent.taken = true;
    handlers_.onKey(keyEvent);
}

} // namespace quillvoce::x11

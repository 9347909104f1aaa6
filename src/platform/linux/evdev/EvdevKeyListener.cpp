/*
 * Reads the keyboards and pointer devices of the input folder and reports their keys through the
 * handlers. start() opens the devices before the thread runs; from then on run() alone works on
 * them, without a lock, and other threads reach it only through the requests of thread_. Each
 * round takes the requests, waits in poll(), reads the devices, drops the closed ones and then
 * opens new ones. All decoders share keys_, so modifiers combine across keyboards.
 */
#include "platform/linux/evdev/EvdevKeyListener.h"

#include "platform/linux/evdev/EvdevKeys.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>

namespace quillvoce::evdev {

namespace {

const std::string inputFolder = "/dev/input";

constexpr std::size_t bitsPerLong = sizeof(unsigned long) * CHAR_BIT;
using KeyBits = std::array<unsigned long, KEY_MAX / bitsPerLong + 1>;

// With 64-bit longs, bit 70 is bit 6 of word 1.
bool hasBit(const KeyBits& bits, unsigned bit) {
    return ((bits[bit / bitsPerLong] >> (bit % bitsPerLong)) & 1UL) != 0;
}

bool isEventDevice(const std::string& name) {
    return name.starts_with("event");
}

// The keys the device reports down at this moment; none when it cannot say.
std::vector<std::uint16_t> keysDown(int fd) {
    KeyBits down{};
    std::vector<std::uint16_t> codes;
    if (::ioctl(fd, EVIOCGKEY(sizeof down), down.data()) >= 0) {
        for (unsigned code = 0; code <= KEY_MAX; ++code) {
            if (hasBit(down, code)) {
                codes.push_back(static_cast<std::uint16_t>(code));
            }
        }
    }
    return codes;
}

} // namespace

EvdevKeyListener::EvdevKeyListener() = default;

EvdevKeyListener::~EvdevKeyListener() {
    // The thread must have ended before the devices are closed, since it uses them without a lock.
    // Closing can still call onInterrupted when a key is down, so whatever the handler uses must
    // outlive this object.
    thread_.stop();
    closeAll();
    if (inotifyFd_ >= 0) {
        ::close(inotifyFd_);
    }
}

bool EvdevKeyListener::start(Handlers handlers) {
    if (thread_.isRunning()) {
        return true;
    }
    // Keyboards plugged in later appear in the folder; udev grants access a moment after creating the
    // node. Watched anew on every attempt, since the folder itself may come later.
    if (inotifyFd_ < 0) {
        // Non-blocking, because deviceAppeared() reads until nothing is left and would otherwise
        // stall the thread.
        inotifyFd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    }
    // Adding the same folder again only updates the existing watch, so repeated attempts do not
    // double the events.
    if (inotifyFd_ >= 0) {
        ::inotify_add_watch(inotifyFd_, inputFolder.c_str(), IN_CREATE | IN_ATTRIB);
    }
    // Set before any device is opened, as closeAll() may already call a handler when the start
    // fails.
    handlers_ = std::move(handlers);
    if (!thread_.isUsable() || !openAll()) {
        closeAll();
        return false;
    }
    thread_.start([this] { run(); });
    return true;
}

void EvdevKeyListener::rearm() {
    thread_.requestRearm();
}

bool EvdevKeyListener::openAll() {
    fnSeen_ = false;
    bool readable = false;
    std::error_code error;
    // With the error code a missing folder gives an empty loop instead of an exception, and the
    // answer is then false.
    for (const auto& entry : std::filesystem::directory_iterator(inputFolder, error)) {
        if (isEventDevice(entry.path().filename().string())) {
            // open() stands on the left so that it runs for every device; the other way round, the
            // first success would skip the rest.
            readable = open(entry.path().string()) || readable;
        }
    }
    return readable;
}

bool EvdevKeyListener::open(const std::string& path) {
    // One node can be announced several times, when created and at each change of its attributes,
    // but must be read only once.
    if (std::any_of(devices_.begin(), devices_.end(),
                    [&](const auto& device) { return device->path == path; })) {
        return true;
    }
    // Access may not be granted yet; the later change of the node's attributes leads here again.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    KeyBits supported{};
    bool keyboard = false;
    bool pointer = false;
    if (::ioctl(fd, EVIOCGBIT(EV_KEY, sizeof supported), supported.data()) >= 0) {
        // The search may stop at the first shortcut key, as a keyboard is kept whether or not it
        // also has pointer buttons.
        for (unsigned code = 0; code <= KEY_MAX && !keyboard; ++code) {
            keyboard = hasBit(supported, code) && EvdevKeys::isShortcutKey(static_cast<std::uint16_t>(code));
            pointer = pointer || (hasBit(supported, code) &&
                                  EvdevKeys::isPointerButton(static_cast<std::uint16_t>(code)));
        }
    }
    // A mouse's clicks end a gesture of the dictation key too.
    if (!keyboard && !pointer) {
        ::close(fd);
        // The device is not wanted but could be opened, and that is what the answer tells
        // openAll().
        return true;
    }
    if (hasBit(supported, KEY_FN)) {
        fnSeen_ = true;
    }
    int clock = CLOCK_MONOTONIC;
    const bool monotonic = ::ioctl(fd, EVIOCSCLOCKID, &clock) == 0;
    auto device = std::make_unique<Device>(Device{path, fd, EvdevDecoder(keys_, nextDevice_++), monotonic});
    // Keys already down count as held, so that a modifier held while listening starts is known.
    device->decoder.resync(keysDown(fd));
    devices_.push_back(std::move(device));
    return true;
}

void EvdevKeyListener::close(Device& device) {
    // A device closed by read() stays in the list for a while, so a second close must do nothing.
    if (device.fd < 0) {
        return;
    }
    ::close(std::exchange(device.fd, -1));
    // A keyboard that goes away with a key down never reports its release.
    if (device.decoder.forget() && handlers_.onInterrupted) {
        handlers_.onInterrupted();
    }
}

void EvdevKeyListener::closeAll() {
    for (const auto& device : devices_) {
        close(*device);
    }
    devices_.clear();
}

void EvdevKeyListener::run() {
    std::vector<pollfd> descriptors;
    for (;;) {
        const ListenerThread::Requests requests = thread_.takeRequests();
        if (requests.stop) {
            return;
        }
        if (requests.rearm) {
            // After sleep devices may be new, gone or reset: every one is opened afresh.
            closeAll();
            openAll();
        }
        // Slot 0 wakes the thread for requests, slot 1 is the folder watch, and device i is in
        // slot i + 2. Without a watch its descriptor is -1, which poll() ignores.
        descriptors.assign({{thread_.wakeFd(), POLLIN, 0}, {inotifyFd_, POLLIN, 0}});
        for (const auto& device : devices_) {
            descriptors.push_back({device->fd, POLLIN, 0});
        }
        // An interrupted wait leaves no results to use, so the round starts over.
        if (::poll(descriptors.data(), descriptors.size(), -1) < 0) {
            continue;
        }
        // Devices first: those opened below were not polled.
        for (std::size_t i = 2; i < descriptors.size(); ++i) {
            Device& device = *devices_[i - 2];
            // Readable comes first: a device that hangs up with events still queued has them read,
            // and read() then finds the end itself.
            if ((descriptors[i].revents & POLLIN) != 0) {
                read(device);
            } else if (descriptors[i].revents != 0) {
                close(device);
            }
        }
        // Only now, since the loop above needs the positions in the list to match the slots. It
        // must also come before deviceAppeared(): open() would take a device plugged in again
        // under its old path for one already open.
        std::erase_if(devices_, [](const auto& device) { return device->fd < 0; });
        if ((descriptors[1].revents & POLLIN) != 0) {
            deviceAppeared();
        }
    }
}

void EvdevKeyListener::read(Device& device) {
    std::array<input_event, 64> events{};
    for (;;) {
        const ssize_t got = ::read(device.fd, events.data(), sizeof events);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            // EAGAIN: all read. Anything else (ENODEV): the device is gone.
            if (got == 0 || errno != EAGAIN) {
                close(device);
            }
            break;
        }
        const double readAt = KeyboardState::now();
        for (std::size_t i = 0; i < static_cast<std::size_t>(got) / sizeof(input_event); ++i) {
            const double stamped = static_cast<double>(events[i].input_event_sec) +
                                   static_cast<double>(events[i].input_event_usec) / 1e6;
            // The event's own time is used only if the device accepted the monotonic clock, and
            // never lies after the reading: stamped 12.40 but read at 12.38 gives 12.38.
            const double at = device.monotonicTimes ? std::min(stamped, readAt) : readAt;
            if (const std::optional<KeyEvent> event = device.decoder.feed(events[i], at)) {
                handlers_.onKey(*event);
            }
        }
    }
    // Done once the queue is empty, so that no older event is applied on top of the state asked
    // for here. A device closed above has already forgotten its keys.
    if (device.fd >= 0 && device.decoder.needsResync()) {
        // Events were lost: the keys are as the device says now, and a gesture under way is over.
        device.decoder.resync(keysDown(device.fd));
        handlers_.onInterrupted();
    }
}

void EvdevKeyListener::deviceAppeared() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(inotifyFd_, buffer, sizeof buffer);
        if (got <= 0) {
            return;
        }
        for (ssize_t offset = 0; offset < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // The length is 0 for an event about the folder itself, which carries no name.
            const std::string name = event->len > 0 ? std::string(event->name) : std::string();
            if (isEventDevice(name)) {
                // A failure needs no handling, as the next attribute change of the node brings
                // another try.
                open(inputFolder + "/" + name);
            }
            // Records vary in size, and the length includes the name's padding: a 16-byte header
            // with a length of 16 puts the next record 32 bytes on.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

} // namespace quillvoce::evdev

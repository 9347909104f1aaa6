/*
 * Types on keyboards made in the kernel and checks what the listener reports about them. A key
 * written to /dev/uinput comes back as an input device's event, reaches the handlers on the
 * listener's thread and is stored in Heard under a lock, where the test's thread waits for it. A
 * keyboard has to be found by the listener before it is typed on, hence the half-second pauses
 * after one is made. The tests that need uinput are skipped where it cannot be opened; the access
 * test runs everywhere.
 */
#include "platform/linux/evdev/EvdevKeyListener.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <initializer_list>
#include <linux/uinput.h>
#include <mutex>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quillvoce::evdev {
namespace {

// A keyboard made in the kernel through uinput: it appears in /dev/input like one plugged in, with the
// keys given, and types what the test sends.
class VirtualKeyboard {
  public:
    // The keys have to be declared before UI_DEV_CREATE, which fixes what the device can send. A
    // failure on the way leaves created_ false, which the tests assert on before typing.
    VirtualKeyboard(const char* name, std::initializer_list<int> keys)
        : fd_(::open("/dev/uinput", O_WRONLY | O_NONBLOCK | O_CLOEXEC)) {
        if (fd_ < 0) {
            return;
        }
        ::ioctl(fd_, UI_SET_EVBIT, EV_KEY);
        for (const int key : keys) {
            ::ioctl(fd_, UI_SET_KEYBIT, key);
        }
        uinput_setup setup{};
        setup.id.bustype = BUS_USB;
        setup.id.vendor = 0x1234;
        setup.id.product = 0x5678;
        // At most 79 of the 80 bytes are copied into the zeroed struct, so even a longer name
        // stays terminated.
        std::strncpy(setup.name, name, UINPUT_MAX_NAME_SIZE - 1);
        created_ = ::ioctl(fd_, UI_DEV_SETUP, &setup) == 0 && ::ioctl(fd_, UI_DEV_CREATE) == 0;
    }

    ~VirtualKeyboard() {
        if (created_) {
            ::ioctl(fd_, UI_DEV_DESTROY);
        }
        // Separate from the device's removal, because the open may have worked where the creation
        // failed.
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    static bool available() {
        const int fd = ::open("/dev/uinput", O_WRONLY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        ::close(fd);
        return true;
    }

    bool created() const { return created_; }

    // A value of 1 presses the key and 0 releases it. The SYN_REPORT ends the packet; without it
    // the kernel would hold the key back from readers.
    void key(int code, int value) {
        emit(EV_KEY, code, value);
        emit(EV_SYN, SYN_REPORT, 0);
    }

  private:
    void emit(int type, int code, int value) {
        input_event event{};
        event.type = static_cast<std::uint16_t>(type);
        event.code = static_cast<std::uint16_t>(code);
        event.value = value;
        [[maybe_unused]] const ssize_t written = ::write(fd_, &event, sizeof event);
    }

    int fd_;
    bool created_ = false;
};

// What the listener's thread reported, for the test's thread to wait on.
class Heard {
  public:
    KeyListener::Handlers handlers() {
        KeyListener::Handlers result;
        // Runs on the listener's thread, so the event is added under the lock that await() holds
        // while it looks.
        result.onKey = [this](const KeyEvent& event) {
            const std::lock_guard guard(lock_);
            events_.push_back(event);
            changed_.notify_all();
        };
        result.onInterrupted = [this] {
            const std::lock_guard guard(lock_);
            ++interruptions_;
            changed_.notify_all();
        };
        result.onShortcutTaken = [](Key, bool) {};
        return result;
    }

    // The events once there are `count` of them (fewer after the guard time).
    std::vector<KeyEvent> await(std::size_t count) {
        // `count` is a running total since the start: after await(3), await(4) waits for one more
        // event. The condition is tested before sleeping, so events that came earlier are not
        // missed, and the copy is made under the lock.
        std::unique_lock guard(lock_);
        changed_.wait_for(guard, std::chrono::seconds(10), [&] { return events_.size() >= count; });
        return events_;
    }

    // Answers 0 when the time runs out without an interruption.
    int awaitInterruption() {
        std::unique_lock guard(lock_);
        changed_.wait_for(guard, std::chrono::seconds(10), [&] { return interruptions_ > 0; });
        return interruptions_;
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<KeyEvent> events_;
    int interruptions_ = 0;
};

class EvdevKeyListenerTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!VirtualKeyboard::available()) {
            GTEST_SKIP()
                << "no /dev/uinput here (a container without the uinput module, or no access to it): "
                   "the listener is tested on recorded event sequences only";
        }
    }
};

TEST_F(EvdevKeyListenerTest, HearsKeyboardsAlsoPluggedInLaterWithFnAndTheirModifiers) {
    VirtualKeyboard laptop("Quillvoce test laptop keyboard",
                           {KEY_LEFTCTRL, KEY_LEFTALT, KEY_SPACE, KEY_RIGHTCTRL});
    ASSERT_TRUE(laptop.created());
    EvdevKeyListener listener;
    Heard heard;
    ASSERT_TRUE(listener.start(heard.handlers()));
    // The kernel announces a new device a moment after it is created.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(listener.canTakeKeys());

    // None of these keys is released, so Control and Alt are still down when Fn is pressed on the
    // second keyboard.
    laptop.key(KEY_LEFTCTRL, 1);
    laptop.key(KEY_LEFTALT, 1);
    laptop.key(KEY_SPACE, 1);
    std::vector<KeyEvent> events = heard.await(3);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].key, Key::space);
    EXPECT_EQ(events[2].held, (ModifierSet{Key::control, Key::alt}));
    EXPECT_FALSE(events[2].taken);

    VirtualKeyboard apple("Quillvoce test keyboard with Fn", {KEY_FN, KEY_ESC});
    ASSERT_TRUE(apple.created());
    // A key sent before the listener has opened the new device would never reach it.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(listener.canSee(Key::fn));
    apple.key(KEY_FN, 1);
    events = heard.await(4);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[3].key, Key::fn);
    EXPECT_EQ(events[3].held, (ModifierSet{Key::control, Key::alt})) << "held on the other keyboard";
}

TEST_F(EvdevKeyListenerTest, AKeyboardThatGoesAwayWithAKeyDownInterrupts) {
    // Held by pointer so that the test can unplug it midway.
    auto keyboard = std::make_unique<VirtualKeyboard>("Quillvoce test keyboard",
                                                      std::initializer_list<int>{KEY_RIGHTCTRL});
    ASSERT_TRUE(keyboard->created());
    EvdevKeyListener listener;
    Heard heard;
    ASSERT_TRUE(listener.start(heard.handlers()));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    keyboard->key(KEY_RIGHTCTRL, 1);
    // The press must have been heard before the keyboard goes; otherwise the listener would know
    // of no key that is down.
    ASSERT_EQ(heard.await(1).size(), 1u);
    keyboard.reset();
    EXPECT_EQ(heard.awaitInterruption(), 1);
}

// Outside the fixture, since it needs no uinput: what start() should answer is worked out from the
// machine itself.
TEST(EvdevKeyListenerAccessTest, StartsExactlyWhereAnInputDeviceCanBeRead) {
    bool readable = false;
    std::error_code error;
    // With the error code given, a missing /dev/input makes an empty loop instead of an exception,
    // and start() is then expected to fail.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/input", error)) {
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // The name counts too, because folders such as by-id also open for reading and are no
        // input devices.
        readable = readable || (entry.path().filename().string().starts_with("event") && fd >= 0);
        if (fd >= 0) {
            ::close(fd);
        }
    }
    EvdevKeyListener listener;
    Heard heard;
    EXPECT_EQ(listener.start(heard.handlers()), readable);
}

} // namespace
} // namespace quillvoce::evdev

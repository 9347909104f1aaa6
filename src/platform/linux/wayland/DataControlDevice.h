#pragma once

#include "platform/Clipboard.h"
#include "platform/linux/wayland/WaylandConnection.h"

#include <chrono>
#include <memory>
#include <mutex>

struct zwlr_data_control_device_v1;
struct zwlr_data_control_offer_v1;
struct zwlr_data_control_source_v1;

namespace quillvoce::wayland {

// The seat's clipboard and primary selection through the compositor's data-control protocol, which lets
// a program without a focused window read and set them (wlroots compositors, Hyprland, KWin). Reads of
// another program's selection are bounded as on X11: each chunk is waited for at most `patience`, the
// whole read takes at most `deadline`, a list of more than `maxTypes` types is not read. Thread-safe;
// read() blocks, so call it from a worker thread.
class DataControlDevice {
  public:
    enum class Selection { clipboard, primary };

    static constexpr std::chrono::milliseconds patience{1000};
    static constexpr std::chrono::milliseconds deadline{5000};
    static constexpr std::size_t maxTypes = 1024;

    // None where the compositor offers no data control.
    static std::shared_ptr<DataControlDevice> create(std::shared_ptr<WaylandConnection> connection);
    ~DataControlDevice();

    // Whether the primary selection can be reached too (the protocol's second version).
    bool hasPrimary() const;

    // As Clipboard's calls of the same names. The readers of what we offer cannot be named: each request
    // for its bytes counts as one reader, Clipboard::unnamedReader.
    std::optional<ClipboardContents> read(Selection selection, std::size_t maxBytes);
    bool write(Selection selection, const ClipboardContents& contents);
    std::int64_t changeCount(Selection selection);
    std::vector<std::int32_t> readersSinceWrite(Selection selection);

    struct Offer;
    struct Source;
    struct State;

  private:
    explicit DataControlDevice(std::shared_ptr<WaylandConnection> connection);

    std::shared_ptr<WaylandConnection> connection_;
    std::shared_ptr<State> state_;
};

// One of the seat's selections as a Clipboard.
class WaylandClipboard final : public Clipboard {
  public:
    WaylandClipboard(std::shared_ptr<DataControlDevice> device, DataControlDevice::Selection selection)
        : device_(std::move(device)), selection_(selection) {}

    std::optional<ClipboardContents> read(std::size_t maxBytes) override {
        return device_->read(selection_, maxBytes);
    }
    bool write(const ClipboardContents& contents) override { return device_->write(selection_, contents); }
    std::int64_t changeCount() override { return device_->changeCount(selection_); }
    std::optional<std::vector<std::int32_t>> readersSinceWrite() override {
        return device_->readersSinceWrite(selection_);
    }

  private:
    std::shared_ptr<DataControlDevice> device_;
    DataControlDevice::Selection selection_;
};

} // namespace quillvoce::wayland

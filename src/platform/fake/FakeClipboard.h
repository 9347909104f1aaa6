#pragma once

#include "platform/Clipboard.h"

namespace quillvoce {

// A clipboard held in memory. `readable` false makes every read fail, as a hung owner would. `writable`
// false refuses writes without touching the clipboard; `writesToFail` fails that many writes after the
// clipboard was given up, as a window system does that loses the selection half-way (it is then
// empty). `readers` answers readersSinceWrite(); a write empties it, as a new offer has not been read by
// anyone yet.
class FakeClipboard final : public Clipboard {
  public:
    ClipboardContents contents;
    std::int64_t changes = 0;
    bool readable = true;
    bool writable = true;
    int writesToFail = 0;
    std::optional<std::vector<std::int32_t>> readers = std::vector<std::int32_t>{};
    int writes = 0;

    std::optional<ClipboardContents> read(std::size_t maxBytes) override {
        std::size_t total = 0;
        for (const ClipboardEntry& entry : contents) {
            total += entry.bytes.size();
        }
        if (!readable || total > maxBytes) {
            return std::nullopt;
        }
        return contents;
    }

    bool write(const ClipboardContents& written) override {
        if (!writable) {
            return false;
        }
        if (writesToFail > 0) {
            --writesToFail;
            contents.clear();
            ++changes;
            return false;
        }
        contents = written;
        ++changes;
        ++writes;
        if (readers) {
            readers->clear();
        }
        return true;
    }

    std::int64_t changeCount() override { return changes; }
    std::optional<std::vector<std::int32_t>> readersSinceWrite() override { return readers; }

    // Another program takes the clipboard over.
    void copyFromElsewhere(ClipboardContents copied) {
        contents = std::move(copied);
        ++changes;
    }

    // The plain text on the clipboard, none when it holds no text.
    std::optional<std::string> text() const {
        for (const ClipboardEntry& entry : contents) {
            if (entry.type == textType) {
                return entry.bytes;
            }
        }
        return std::nullopt;
    }
};

} // namespace quillvoce

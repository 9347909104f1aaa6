#pragma once

#include "platform/Clipboard.h"

namespace quillvoce {

// A clipboard held in memory. `readable` false makes every read fail, as a hung owner would.
class FakeClipboard final : public Clipboard {
  public:
    ClipboardContents contents;
    std::int64_t changes = 0;
    bool readable = true;
    bool writable = true;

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
        contents = written;
        ++changes;
        return true;
    }

    std::int64_t changeCount() override { return changes; }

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

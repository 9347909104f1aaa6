#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillvoce {

// One representation of what the clipboard holds: its type (a MIME type, or the owner's own name for the
// format) and its bytes.
struct ClipboardEntry {
    std::string type;
    std::string bytes;

    bool operator==(const ClipboardEntry&) const = default;
};

// Everything the clipboard's owner offers, in the owner's order. The desktop's clipboard holds one item
// with several types, so this is the whole clipboard; an empty list is an empty clipboard.
using ClipboardContents = std::vector<ClipboardEntry>;

// The desktop's clipboard (the CLIPBOARD selection on X11). Thread-safe. read() waits for the clipboard's
// owner, another program, so call it from a worker thread; the other calls answer at once.
class Clipboard {
  public:
    // The type of plain UTF-8 text.
    static constexpr std::string_view textType = "text/plain;charset=utf-8";

    virtual ~Clipboard() = default;

    // Every type of the current owner with its bytes; the protocol's own meta types (the list of types,
    // timestamps, multiple requests, requests with side effects) are not content and are skipped. None
    // when some type's bytes cannot be had in bounded time, or when all of them together would exceed
    // `maxBytes`.
    virtual std::optional<ClipboardContents> read(std::size_t maxBytes) = 0;

    // Takes the clipboard over and offers exactly `contents` (an empty list empties it). False when the
    // clipboard cannot be taken.
    virtual bool write(const ClipboardContents& contents) = 0;

    // Grows whenever the clipboard changes hands, our own writes included, and counts a write before
    // write() returns: equal counts mean that nobody wrote to it in between.
    virtual std::int64_t changeCount() = 0;

    // The processes that have asked for the content of our last write (not just for its list of types),
    // in order, repeats kept. None when the window system cannot tell who asks.
    virtual std::optional<std::vector<std::int32_t>> readersSinceWrite() = 0;

    // Offers `text` as plain text under the names programs ask for it, together with `extraTypes` (markers
    // for clipboard tools, for example).
    bool writeText(std::string_view text, const ClipboardContents& extraTypes = {}) {
        const std::string utf8(text);
        ClipboardContents contents{
            {"UTF8_STRING", utf8}, {std::string(textType), utf8}, {"text/plain", utf8}};
        contents.insert(contents.end(), extraTypes.begin(), extraTypes.end());
        return write(contents);
    }
};

} // namespace quillvoce

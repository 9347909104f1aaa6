#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillvoce {

// One representation of what the clipboard holds: its type (a MIME type, or the owner's own name for the
// format) and its bytes.
struct ClipboardEntry {
    ClipboardEntry() = default;
    ClipboardEntry(std::string entryType, std::string entryBytes, std::string entryEncoding = {},
                   int entryUnitBits = 8)
        : type(std::move(entryType)), bytes(std::move(entryBytes)), encoding(std::move(entryEncoding)),
          unitBits(entryUnitBits) {}

    std::string type;
    std::string bytes;
    // How the bytes are labelled where the window system labels them apart from the type (X11: the
    // property type, empty when it is `type` itself, as for most; STRING for a TEXT request, say) and the
    // size of their units (X11: 8, 16 or 32 bits), so that what is put back means what it meant.
    std::string encoding;
    int unitBits = 8;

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
    // timestamps, multiple requests, requests with side effects) and the ones that tell about the owner
    // (its window, host, user) are not content and are skipped. An empty list where nobody owns the
    // clipboard. None when some type's bytes cannot be had in bounded time, when all of them together
    // would exceed `maxBytes`, or when an owner offers no content at all.
    virtual std::optional<ClipboardContents> read(std::size_t maxBytes) = 0;

    // Takes the clipboard over and offers exactly `contents`; an empty list leaves it without an owner.
    // False when the clipboard cannot be taken.
    virtual bool write(const ClipboardContents& contents) = 0;

    // Grows whenever the clipboard changes hands, our own writes included, and counts a write before
    // write() returns: equal counts mean that nobody wrote to it in between.
    virtual std::int64_t changeCount() = 0;

    // The processes that have asked for the content of our last write (not just for its list of types),
    // in order, repeats kept; `unnamedReader` for each request whose process the window system does not
    // name (Wayland). None when the window system cannot tell that anybody asks.
    virtual std::optional<std::vector<std::int32_t>> readersSinceWrite() = 0;
    static constexpr std::int32_t unnamedReader = 0;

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

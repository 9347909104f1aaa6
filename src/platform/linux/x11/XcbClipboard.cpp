/*
 * Splits the clipboard between two helpers, each given its own X connection, or null where none
 * opens: the server offers contents, counts changes and lists readers, and the reader fetches the
 * server's selection.
 */
#include "platform/linux/x11/XcbClipboard.h"

namespace quillvoce::x11 {

XcbClipboard::XcbClipboard(const char* selection)
    : server_(XcbConnection::open(), selection), reader_(XcbConnection::open()) {}

std::optional<ClipboardContents> XcbClipboard::read(std::size_t maxBytes) {
    return reader_.read(server_.selection(), maxBytes);
}

bool XcbClipboard::write(const ClipboardContents& contents) {
    return server_.offer(contents);
}

std::int64_t XcbClipboard::changeCount() {
    return server_.changeCount();
}

std::optional<std::vector<std::int32_t>> XcbClipboard::readersSinceWrite() {
    return server_.readers();
}

} // namespace quillvoce::x11

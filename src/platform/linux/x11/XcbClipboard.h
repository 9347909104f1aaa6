#pragma once

#include "platform/Clipboard.h"
#include "platform/linux/x11/SelectionReader.h"
#include "platform/linux/x11/SelectionServer.h"

namespace quillvoce::x11 {

// An X11 selection: CLIPBOARD, or PRIMARY (what is selected, which some terminals paste). Quillvoce owns
// and serves what it writes itself (SelectionServer), so it sees every request for it and who makes it;
// reads of other owners are bounded (SelectionReader). Without an X server nothing can be read or written.
class XcbClipboard final : public Clipboard {
  public:
    explicit XcbClipboard(const char* selection = "CLIPBOARD");

    std::optional<ClipboardContents> read(std::size_t maxBytes) override;
    bool write(const ClipboardContents& contents) override;
    std::int64_t changeCount() override;
    std::optional<std::vector<std::int32_t>> readersSinceWrite() override;

  private:
    SelectionServer server_;
    SelectionReader reader_;
};

} // namespace quillvoce::x11

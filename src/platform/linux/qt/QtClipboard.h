#pragma once

#include "platform/Clipboard.h"

#include <QObject>

namespace quillvoce {

// The clipboard through the application's own connection to the window system (QClipboard: the
// CLIPBOARD selection on X11). Needs the GUI application object; main thread only.
//
// Qt hands back an empty representation both for empty data and for a conversion that failed (an owner
// that hung or went away), so a read in which any type comes back empty fails as a whole: what cannot be
// told apart is never restored as if it were the user's data.
class QtClipboard final : public QObject, public Clipboard {
    Q_OBJECT

  public:
    explicit QtClipboard(QObject* parent = nullptr);

    std::optional<ClipboardContents> read(std::size_t maxBytes) override;
    bool write(const ClipboardContents& contents) override;
    std::int64_t changeCount() override { return changes_; }
    // Qt answers requests for its clipboard itself and does not say who asked.
    std::optional<std::vector<std::int32_t>> readersSinceWrite() override { return std::nullopt; }

  private:
    std::int64_t changes_ = 0;
};

} // namespace quillvoce

#include "platform/linux/qt/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringList>

namespace quillvoce {

namespace {

// The selection protocol's own targets, which Qt lists among the formats although they are no content.
bool isMetaTarget(const QString& format) {
    static const QStringList meta{QStringLiteral("TARGETS"), QStringLiteral("MULTIPLE"),
                                  QStringLiteral("TIMESTAMP"), QStringLiteral("SAVE_TARGETS")};
    return meta.contains(format);
}

// Qt offers its plain text under the window system's text targets; it names them all "text/plain".
bool isPlainText(const std::string& type) {
    return type == Clipboard::textType || type == "text/plain";
}

} // namespace

QtClipboard::QtClipboard(QObject* parent) : QObject(parent) {
    // Every change of owner, ours included, as the window system reports it.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] { ++changes_; });
}

std::optional<ClipboardContents> QtClipboard::read(std::size_t maxBytes) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    ClipboardContents contents;
    if (data == nullptr) {
        return contents;
    }
    std::size_t total = 0;
    for (const QString& format : data->formats()) {
        if (isMetaTarget(format)) {
            continue;
        }
        const QByteArray bytes = data->data(format);
        total += static_cast<std::size_t>(bytes.size());
        if (bytes.isEmpty() || total > maxBytes) {
            return std::nullopt;
        }
        contents.push_back({format.toStdString(), bytes.toStdString()});
    }
    return contents;
}

bool QtClipboard::write(const ClipboardContents& contents) {
    auto* data = new QMimeData();
    for (const ClipboardEntry& entry : contents) {
        const QByteArray bytes(entry.bytes.data(), static_cast<qsizetype>(entry.bytes.size()));
        if (isPlainText(entry.type)) {
            data->setText(QString::fromUtf8(bytes));
        } else {
            data->setData(QString::fromStdString(entry.type), bytes);
        }
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The clipboard takes the data over; with nothing to offer it is cleared instead.
    if (contents.empty()) {
        delete data;
        clipboard->clear(QClipboard::Clipboard);
        return true;
    }
    clipboard->setMimeData(data, QClipboard::Clipboard);
    return clipboard->ownsClipboard();
}

} // namespace quillvoce

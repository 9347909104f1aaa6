#pragma once

#include "platform/FileOpener.h"

#include <QObject>
#include <chrono>

namespace quillvoce {

// Opens files through `xdg-open`, which asks the desktop (GNOME, KDE, Xfce, …) or, on other desktops,
// the freedesktop MIME associations which application handles the file's type. Main thread only.
//
// On desktops with a launcher of their own, xdg-open returns as soon as the application started; its
// generic mode instead runs the application and waits for it to close. So an xdg-open that exits 0, or
// is still running after `settle`, counts as opened; one that exits otherwise (3: no application for
// the type) or cannot be started does not. A still-running xdg-open is ended when the opener goes away;
// the application it started keeps running.
class XdgFileOpener final : public QObject, public FileOpener {
    Q_OBJECT

  public:
    explicit XdgFileOpener(std::chrono::milliseconds settle = std::chrono::seconds(3),
                           QObject* parent = nullptr);
    ~XdgFileOpener() override;

    void open(const std::string& path, std::function<void(bool opened)> done) override;

  private:
    std::chrono::milliseconds settle_;
};

} // namespace quillvoce

#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <sys/mount.h>

namespace quillvoce::test {

// A small file system of the test's own (tmpfs, which needs root: CI runs as root) at a fresh folder of
// the test's private tree; unmounted when this goes.
class SmallDisk {
  public:
    SmallDisk(const QString& name, const QString& size)
        : path_(qEnvironmentVariable("TMPDIR") + QLatin1Char('/') + name), size_(size) {
        QDir().mkpath(path_);
        mounted_ = mount(0);
    }
    ~SmallDisk() {
        if (mounted_) {
            ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool isMounted() const { return mounted_; }
    const QString& path() const { return path_; }

    // Nothing on it can be changed any more (root included), or again everything.
    bool makeReadOnly(bool readOnly) { return mount(MS_REMOUNT | (readOnly ? MS_RDONLY : 0)); }

  private:
    bool mount(unsigned long flags) {
        return ::mount("tmpfs", QFile::encodeName(path_).constData(), "tmpfs", flags,
                       QStringLiteral("size=%1,mode=0700").arg(size_).toLatin1().constData()) == 0;
    }

    QString path_;
    QString size_;
    bool mounted_ = false;
};

} // namespace quillvoce::test

#pragma once

#include <functional>
#include <string>

namespace quillvoce {

// Hands files to the applications the desktop uses for their types (a Debian package to the package
// installer, for example). Called from the owner's thread only.
class FileOpener {
  public:
    virtual ~FileOpener() = default;

    // Asks the desktop to open the file at the absolute `path`. `done` runs once on the caller's thread,
    // possibly before this returns: true when an application took the file, false when the desktop has
    // none for its type or could not start it. It never runs once the opener is gone.
    virtual void open(const std::string& path, std::function<void(bool opened)> done) = 0;
};

} // namespace quillvoce

#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quillvoce::xdg {

// The installed applications' desktop entries (applications/*.desktop below the XDG data directories),
// to name a window's application the way menus and docks name it. Read once, on first use. Thread-safe.
class DesktopEntries {
  public:
    struct Entry {
        std::string id;   // the file name without ".desktop"
        std::string name; // Name, in the user's language where the entry has it
    };

    // The entry of an application whose window has this class (WM_CLASS instance and class) or application
    // id: an entry with that id, that StartupWMClass, or whose program is the instance; case ignored.
    std::optional<Entry> forWindow(const std::string& instance, const std::string& windowClass,
                                   const std::optional<std::string>& applicationId);

  private:
    struct Parsed {
        Entry entry;
        std::string startupClass;
        std::string program;
    };

    void load();

    std::once_flag loaded_;
    std::vector<Parsed> entries_;
};

} // namespace quillvoce::xdg

#pragma once

#include "platform/LoginItem.h"

#include <string>

namespace quillvoce::xdg {

// The login item as the desktops' session managers know it: a desktop entry in the user's autostart
// folder ($XDG_CONFIG_HOME/autostart/quillvoce.desktop) that runs `program`. An entry the user switched
// off in their desktop's settings (Hidden=true, or GNOME's, Cinnamon's or MATE's own switch set to false)
// counts as disabled; enabling takes the switch out and keeps the rest of the entry.
class XdgAutostart final : public LoginItem {
  public:
    explicit XdgAutostart(std::string program);

    bool isEnabled() override;
    std::optional<std::string> enable() override;
    std::optional<std::string> disable() override;

    // $XDG_CONFIG_HOME/autostart/quillvoce.desktop.
    static std::string entryPath();
    // The program as one argument of an entry's Exec key, quoted where it needs to be.
    static std::string execArgument(const std::string& program);

  private:
    std::string program_;
};

} // namespace quillvoce::xdg

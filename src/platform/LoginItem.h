#pragma once

#include <optional>
#include <string>

namespace quillvoce {

// Whether Quillvoce starts by itself when the user logs in.
class LoginItem {
  public:
    virtual ~LoginItem() = default;
    virtual bool isEnabled() = 0;
    // Each answers none on success, else the system's description of what failed.
    virtual std::optional<std::string> enable() = 0;
    virtual std::optional<std::string> disable() = 0;
};

} // namespace quillvoce

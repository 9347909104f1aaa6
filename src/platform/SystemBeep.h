#pragma once

namespace quillvoce {

// The desktop's short warning sound, for a shortcut that cannot be obeyed right now.
class SystemBeep {
  public:
    virtual ~SystemBeep() = default;
    virtual void beep() = 0;
};

} // namespace quillvoce

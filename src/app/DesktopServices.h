#pragma once

#include <QString>

namespace quillvoce {

// What a dictation asks of the desktop besides recording and pasting.
class DesktopServices {
  public:
    virtual ~DesktopServices() = default;

    // The session lets Quillvoce see the focus and send keystrokes to other applications.
    virtual bool isAccessibilityTrusted() = 0;
    // The sound server is reachable and offers a default input.
    virtual bool isMicrophoneAuthorized() = 0;
    virtual void beep() = 0;
    virtual void putOnClipboard(const QString& text) = 0;
};

} // namespace quillvoce

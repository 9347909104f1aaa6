#pragma once

#include "TestLoop.h"

#include <QKeyEvent>
#include <QRasterWindow>
#include <vector>

namespace quillvoce::test {

// A focused window standing for the application the user types into: it records every key it
// receives. Shown and given the focus at construction.
class KeyWindow final : public QRasterWindow {
  public:
    struct Received {
        int key;
        bool press;
    };

    KeyWindow() {
        setTitle(QStringLiteral("Key window"));
        resize(400, 200);
        show();
        requestActivate();
    }

    bool hasFocus() const {
        return eventually([this] { return isActive(); }, 10);
    }

    int pressesOf(int key) const {
        int count = 0;
        for (const Received& r : received) {
            count += r.key == key && r.press ? 1 : 0;
        }
        return count;
    }

    std::vector<Received> received;

  protected:
    void keyPressEvent(QKeyEvent* event) override { received.push_back({event->key(), true}); }
    void keyReleaseEvent(QKeyEvent* event) override { received.push_back({event->key(), false}); }
};

} // namespace quillvoce::test

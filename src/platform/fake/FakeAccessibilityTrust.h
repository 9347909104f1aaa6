#pragma once

#include "platform/AccessibilityTrust.h"

namespace quillvoce {

class FakeAccessibilityTrust final : public AccessibilityTrust {
  public:
    bool trusted = true;
    // What a request does: whether it makes the session trust Quillvoce.
    bool grantsOnRequest = false;
    int requests = 0;
    // How often the trust was asked for.
    int checks = 0;
    bool isTrusted() override {
        ++checks;
        return trusted;
    }
    bool requestTrust() override {
        ++requests;
        trusted = trusted || grantsOnRequest;
        return trusted;
    }
};

} // namespace quillvoce

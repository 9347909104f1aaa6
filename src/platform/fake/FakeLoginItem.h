#pragma once

#include "platform/LoginItem.h"

namespace quillvoce {

// A login item held in memory; `failure`, when set, is what enabling and disabling answer (and then they
// change nothing).
class FakeLoginItem final : public LoginItem {
  public:
    bool enabled = false;
    std::optional<std::string> failure;

    bool isEnabled() override { return enabled; }
    std::optional<std::string> enable() override { return change(true); }
    std::optional<std::string> disable() override { return change(false); }

  private:
    std::optional<std::string> change(bool to) {
        if (!failure) {
            enabled = to;
        }
        return failure;
    }
};

} // namespace quillvoce

/*
 * Answers from fields the caller sets and records in order, repeats included, each window passed
 * to showOnAllWorkspaces().
 */
#pragma once

#include "platform/FloatingPanels.h"

#include <vector>

namespace quillvoce {

class FakeFloatingPanels final : public FloatingPanels {
  public:
    bool translucency = true;
    // goPastTheWindowManager() is not overridden, so it stays false.
    bool focusKeptAway = true;
    std::vector<std::uintptr_t> preparedWindows;

    bool blendsTranslucency() override { return translucency; }
    bool keepFocusAway() override { return focusKeptAway; }
    void showOnAllWorkspaces(std::uintptr_t nativeWindow) override {
        preparedWindows.push_back(nativeWindow);
    }
};

} // namespace quillvoce

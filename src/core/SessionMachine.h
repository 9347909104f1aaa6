#pragma once

#include "core/RawValue.h"

#include <cstdint>
#include <string_view>

namespace quillvoce {

enum class SessionPhase { idle, starting, recording, transcribing, inserting };

template <> struct RawValues<SessionPhase> {
    static constexpr std::array<std::pair<SessionPhase, std::string_view>, 5> table{{
        {SessionPhase::idle, "idle"},
        {SessionPhase::starting, "starting"},
        {SessionPhase::recording, "recording"},
        {SessionPhase::transcribing, "transcribing"},
        {SessionPhase::inserting, "inserting"},
    }};
};

enum class SessionEvent {
    toggle,
    cancel,
    recordingStarted,
    recordingFailed,
    stopped,
    transcribed,
    failed,
    inserted,
    // The last transcript is pasted again, with no recording.
    pasteAgain
};

// The rules of one dictation: which phase an event leads to and what the
// owner must do about it. The generation identifies the current dictation so
// that late results of an earlier one can be recognised and dropped.
class SessionMachine {
  public:
    enum class Action { none, startRecording, stopRecording, abort };

    Action handle(SessionEvent event);

    SessionPhase phase() const { return phase_; }
    std::int64_t generation() const { return generation_; }

    bool isActive() const { return phase_ != SessionPhase::idle; }
    bool isCancellable() const {
        return phase_ == SessionPhase::starting || phase_ == SessionPhase::recording ||
               phase_ == SessionPhase::transcribing;
    }
    bool isCurrent(std::int64_t generation) const { return generation == generation_; }

  private:
    SessionPhase phase_ = SessionPhase::idle;
    std::int64_t generation_ = 0;
};

} // namespace quillvoce

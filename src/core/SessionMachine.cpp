/*
 * Moves one dictation from phase to phase and tells the owner what to do. Cancelling is tried
 * before the per-phase rules; an event that the current phase does not name changes nothing and
 * returns none.
 */
#include "SessionMachine.h"

namespace quillvoce {

SessionMachine::Action SessionMachine::handle(SessionEvent event) {
    using P = SessionPhase;
    using E = SessionEvent;

    if (event == E::cancel && isCancellable()) {
        phase_ = P::idle;
        // Results still carrying the cancelled dictation's number now fail isCurrent().
        ++generation_;
        return Action::abort;
    }

    switch (phase_) {
    case P::idle:
        if (event == E::toggle) {
            phase_ = P::starting;
            ++generation_;
            return Action::startRecording;
        }
        // Goes straight to inserting and returns none: the new phase is the only signal to the
        // caller.
        if (event == E::pasteAgain) {
            phase_ = P::inserting;
            ++generation_;
        }
        break;
    case P::starting:
        if (event == E::recordingStarted) {
            phase_ = P::recording;
        } else if (event == E::recordingFailed) {
            phase_ = P::idle;
        }
        break;
    case P::recording:
        if (event == E::toggle || event == E::stopped) {
            phase_ = P::transcribing;
            return Action::stopRecording;
        }
        break;
    case P::transcribing:
        if (event == E::transcribed) {
            phase_ = P::inserting;
        } else if (event == E::failed) {
            phase_ = P::idle;
        }
        break;
    case P::inserting:
        if (event == E::failed || event == E::inserted) {
            phase_ = P::idle;
        }
        break;
    }
    return Action::none;
}

} // namespace quillvoce

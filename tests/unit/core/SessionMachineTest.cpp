/*
 * Exercises a state machine that takes one event at a time and answers with the action to carry
 * out, while it keeps a phase and a generation number. A helper replays the ordinary event
 * sequence to bring a new machine into a wanted phase, and the table test then sends each event to
 * each phase. Other tests follow the generation through cancels and restarts, since a number kept
 * from an earlier session is how late results are told apart from current ones.
 */
#include "core/SessionMachine.h"

#include <gtest/gtest.h>
#include <vector>

namespace quillvoce {
namespace {

using P = SessionPhase;
using E = SessionEvent;
using A = SessionMachine::Action;

// Drives a new machine into the given phase along the normal path.
SessionMachine machineIn(P phase) {
    SessionMachine m;
    const std::vector<E> path{E::toggle, E::recordingStarted, E::stopped, E::transcribed};
    // The phase is checked before each event is sent, so machineIn(P::recording) sends toggle and
    // recordingStarted, then stops. For inserting, the path simply runs out after transcribed.
    for (E e : path) {
        if (m.phase() == phase) {
            break;
        }
        m.handle(e);
    }
    // An EXPECT is needed here because the ASSERT macros work only in functions returning void. A
    // wrong phase is reported, yet the machine is still returned.
    EXPECT_EQ(m.phase(), phase);
    return m;
}

TEST(SessionMachine, StartsIdleAtGenerationZero) {
    SessionMachine m;
    EXPECT_EQ(m.phase(), P::idle);
    EXPECT_EQ(m.generation(), 0);
    EXPECT_FALSE(m.isActive());
    EXPECT_FALSE(m.isCancellable());
    EXPECT_TRUE(m.isCurrent(0));
}

struct Transition {
    P from;
    E event;
    P to;
    A action;
    // Added to the generation by the event: 1 when a session leaves idle or is cancelled, 0
    // otherwise. Cancelling the first recording therefore moves it from 1 to 2.
    int generationDelta;
};

// The whole phase x event table: listed cells change state, every other cell changes nothing.
TEST(SessionMachine, FollowsTheTransitionTableInEveryCell) {
    const std::vector<Transition> listed{
        {P::idle, E::toggle, P::starting, A::startRecording, 1},
        {P::idle, E::pasteAgain, P::inserting, A::none, 1},
        {P::starting, E::cancel, P::idle, A::abort, 1},
        {P::starting, E::recordingStarted, P::recording, A::none, 0},
        {P::starting, E::recordingFailed, P::idle, A::none, 0},
        {P::recording, E::toggle, P::transcribing, A::stopRecording, 0},
        {P::recording, E::cancel, P::idle, A::abort, 1},
        {P::recording, E::stopped, P::transcribing, A::stopRecording, 0},
        {P::transcribing, E::cancel, P::idle, A::abort, 1},
        {P::transcribing, E::transcribed, P::inserting, A::none, 0},
        {P::transcribing, E::failed, P::idle, A::none, 0},
        {P::inserting, E::failed, P::idle, A::none, 0},
        {P::inserting, E::inserted, P::idle, A::none, 0},
    };
    // Both lists are written out by hand, so a new phase or event has to be added here to be
    // covered. As they stand they give 5 x 9 = 45 cells, 13 of them listed above.
    const P phases[] = {P::idle, P::starting, P::recording, P::transcribing, P::inserting};
    const E events[] = {E::toggle,      E::cancel, E::recordingStarted, E::recordingFailed, E::stopped,
                        E::transcribed, E::failed, E::inserted,         E::pasteAgain};
    for (P from : phases) {
        for (E event : events) {
            // The default is a cell that ignores its event; a listed row replaces it.
            Transition expected{from, event, from, A::none, 0};
            for (const auto& t : listed) {
                if (t.from == from && t.event == event) {
                    expected = t;
                }
            }
            SessionMachine m = machineIn(from);
            // Read before the event because the start value differs: 0 in idle, 1 in the phases
            // that machineIn reaches by a toggle.
            const auto before = m.generation();
            EXPECT_EQ(m.handle(event), expected.action)
                << "phase " << static_cast<int>(from) << " event " << static_cast<int>(event);
            EXPECT_EQ(m.phase(), expected.to);
            EXPECT_EQ(m.generation(), before + expected.generationDelta);
        }
    }
}

TEST(SessionMachine, ActiveOutsideIdleAndCancellableWhileStartingRecordingOrTranscribing) {
    const struct {
        P phase;
        bool active, cancellable;
    } rows[] = {
        {P::idle, false, false},       {P::starting, true, true},   {P::recording, true, true},
        {P::transcribing, true, true}, {P::inserting, true, false},
    };
    for (const auto& row : rows) {
        const SessionMachine m = machineIn(row.phase);
        EXPECT_EQ(m.isActive(), row.active) << "phase " << static_cast<int>(row.phase);
        EXPECT_EQ(m.isCancellable(), row.cancellable) << "phase " << static_cast<int>(row.phase);
    }
}

// The generation runs 1 after the toggle, 2 after the cancel and 3 after the second toggle, so
// work tagged with 1 no longer counts as current.
TEST(SessionMachine, StaleGenerationIsRecognisedAfterCancelAndRestart) {
    SessionMachine m;
    m.handle(E::toggle);
    const auto first = m.generation();
    m.handle(E::cancel);
    m.handle(E::toggle);
    EXPECT_EQ(m.generation(), first + 2);
    EXPECT_FALSE(m.isCurrent(first));
    EXPECT_TRUE(m.isCurrent(first + 2));
}

TEST(SessionMachine, NormalDictationEndsIdleOneGenerationLater) {
    SessionMachine m;
    for (E e : {E::toggle, E::recordingStarted, E::stopped, E::transcribed, E::inserted}) {
        m.handle(e);
    }
    EXPECT_EQ(m.phase(), P::idle);
    EXPECT_EQ(m.generation(), 1);
}

// The phase names are what `quillvoce status` prints and scripts compare against.
TEST(SessionMachine, PhasesHaveTheirStatusNames) {
    const std::pair<P, std::string_view> names[] = {{P::idle, "idle"},
                                                    {P::starting, "starting"},
                                                    {P::recording, "recording"},
                                                    {P::transcribing, "transcribing"},
                                                    {P::inserting, "inserting"}};
    for (const auto& [phase, name] : names) {
        EXPECT_EQ(rawValue(phase), name);
        EXPECT_EQ(fromRawValue<P>(name), phase);
    }
    EXPECT_EQ(fromRawValue<P>("Idle"), std::nullopt);
}

} // namespace
} // namespace quillvoce

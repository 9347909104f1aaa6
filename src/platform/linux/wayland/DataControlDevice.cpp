/*
 * Reads and sets the seat's selections and follows who owns them. Compositor events and the public
 * calls meet in State, whose lock guards the held offers, our own sources and the counts. An offer
 * is announced first, gathers its types and then becomes a selection; read() asks it for one type
 * after another through a pipe. write() puts up a source, and a detached thread serves each
 * request for its bytes. Proxies are created and destroyed only in event handlers or inside
 * connection_->run().
 */
#include "platform/linux/wayland/DataControlDevice.h"

#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace quillvoce::wayland {

using Selection = DataControlDevice::Selection;
using Clock = std::chrono::steady_clock;

// Another owner's data as the compositor announces it. It owns its proxy, and the proxy's listener
// holds a plain pointer back to it, so it must stay at one heap address while its unique_ptr moves
// from `announced` to a selection.
struct DataControlDevice::Offer {
    zwlr_data_control_offer_v1* proxy = nullptr;
    std::vector<std::string> types;

    ~Offer() { zwlr_data_control_offer_v1_destroy(proxy); }
};

// What we offer for one selection. Destroying it destroys the proxy, after which no event reaches
// the listener that points here.
struct DataControlDevice::Source {
    State* state = nullptr;
    Selection selection = Selection::clipboard;
    zwlr_data_control_source_v1* proxy = nullptr;
    // Shared with the serving threads, so that a transfer under way can finish after this source
    // has been replaced.
    std::shared_ptr<const ClipboardContents> contents;

    ~Source() { zwlr_data_control_source_v1_destroy(proxy); }
};

namespace {

// What one selection holds, and what we know of its changes.
struct SelectionState {
    // The current owner's offer; null while nobody owns the selection.
    std::unique_ptr<DataControlDevice::Offer> offer;
    // Counts the offers seen, so that a read can tell that the one it began with was replaced.
    std::uint64_t generation = 0;
    // Ours while we own the selection.
    std::unique_ptr<DataControlDevice::Source> source;
    // Goes up for our own writes as well as for changes by others.
    std::int64_t changes = 0;
    // One entry for each request served since the last write.
    std::vector<std::int32_t> readers;
    // We emptied the selection: the compositor's report of that is no change of somebody else's.
    bool emptiedByUs = false;
};

// Hands `bytes` to a reader through `fd` on a thread of its own, so that a slow reader holds up nothing
// else; a reader that stops reading for longer than the patience is left.
void serve(int fd, std::shared_ptr<const ClipboardContents> contents, std::size_t index) {
    // The thread owns `fd` and a share of the contents, and touches neither State nor the device,
    // so it may outlive both.
    std::thread([fd, contents = std::move(contents), index] {
        // A reader that closes its end early gives this write an error, not the process a signal.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        const std::string& bytes = (*contents)[index].bytes;
        std::size_t written = 0;
        while (written < bytes.size()) {
            pollfd ready{fd, POLLOUT, 0};
            // The patience starts anew for each wait: a slow reader that keeps taking bytes is
            // served to the end, however long that takes in all.
            if (::poll(&ready, 1, static_cast<int>(DataControlDevice::patience.count())) <= 0) {
                break;
            }
            const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                break;
            }
            // A pipe may take only part of the rest. An interrupted or refused write adds nothing,
            // and the loop waits again.
            written += n > 0 ? static_cast<std::size_t>(n) : 0;
        }
        ::close(fd);
    }).detach();
}

} // namespace

struct DataControlDevice::State {
    std::mutex lock;
    zwlr_data_control_device_v1* device = nullptr;
    // Offers announced but not yet made a selection.
    std::map<zwlr_data_control_offer_v1*, std::unique_ptr<Offer>> announced;
    SelectionState clipboard;
    SelectionState primary;

    SelectionState& of(Selection selection) { return selection == Selection::primary ? primary : clipboard; }

    // The compositor says who owns `selection` now (an offer of ours when we set it).
    void selected(Selection selection, zwlr_data_control_offer_v1* proxy) {
        const std::lock_guard guard(lock);
        SelectionState& held = of(selection);
        // The previous offer is outdated whatever comes next, so its proxy goes first. A null
        // `proxy` is not found among the announced ones and leaves the selection without an offer.
        held.offer.reset();
        if (const auto found = announced.find(proxy); found != announced.end()) {
            held.offer = std::move(found->second);
            announced.erase(found);
        }
        // Raised even for our own selection and for an emptied one, so a read that began with an
        // earlier offer stops asking.
        ++held.generation;
        if (held.source) {
            return; // what we set ourselves
        }
        // With changes at 4, writing empty contents makes it 5 and sets the flag; the compositor's
        // null report then clears the flag and leaves 5. A further report without a source of ours
        // counts as 6.
        if (!proxy && held.emptiedByUs) {
            held.emptiedByUs = false;
            return;
        }
        held.emptiedByUs = false;
        ++held.changes;
    }
};

namespace {

// Runs without the lock: the types arrive after the announcement and before the offer becomes a
// selection, and read() looks only at selected offers.
void offered(void* data, zwlr_data_control_offer_v1*, const char* type) {
    static_cast<DataControlDevice::Offer*>(data)->types.emplace_back(type);
}
const zwlr_data_control_offer_v1_listener offerListener{offered};

void dataOffer(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* proxy) {
    auto* state = static_cast<DataControlDevice::State*>(data);
    auto offer = std::make_unique<DataControlDevice::Offer>();
    offer->proxy = proxy;
    // The listener must be in place before this handler returns, because the type events follow at
    // once.
    zwlr_data_control_offer_v1_add_listener(proxy, &offerListener, offer.get());
    const std::lock_guard guard(state->lock);
    state->announced[proxy] = std::move(offer);
}
void clipboardSelected(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* proxy) {
    static_cast<DataControlDevice::State*>(data)->selected(Selection::clipboard, proxy);
}
void primarySelected(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* proxy) {
    static_cast<DataControlDevice::State*>(data)->selected(Selection::primary, proxy);
}
// The compositor has withdrawn the device. The null pointer makes later writes fail and keeps the
// destructor from destroying the proxy twice.
void finished(void* data, zwlr_data_control_device_v1*) {
    auto* state = static_cast<DataControlDevice::State*>(data);
    const std::lock_guard guard(state->lock);
    zwlr_data_control_device_v1_destroy(state->device);
    state->device = nullptr;
}
// The order is that of the protocol's events: data_offer, selection, finished, primary_selection.
const zwlr_data_control_device_v1_listener deviceListener{dataOffer, clipboardSelected, finished,
                                                         primarySelected};

// The descriptor is ours from here on: it is closed at once for a type we do not hold, otherwise
// by the serving thread. Where a type occurs twice in the contents, the first entry is the one
// served.
void sendRequested(void* data, zwlr_data_control_source_v1*, const char* type, int fd) {
    auto* source = static_cast<DataControlDevice::Source*>(data);
    const ClipboardContents& contents = *source->contents;
    const auto entry = std::find_if(contents.begin(), contents.end(),
                                    [type](const ClipboardEntry& e) { return e.type == type; });
    if (entry == contents.end()) {
        ::close(fd);
        return;
    }
    {
        // Counted when asked for, before any byte is written, so a reader that gives up midway
        // counts too. The lock is let go before the thread starts.
        const std::lock_guard guard(source->state->lock);
        source->state->of(source->selection).readers.push_back(Clipboard::unnamedReader);
    }
    serve(fd, source->contents, static_cast<std::size_t>(entry - contents.begin()));
}
void cancelled(void* data, zwlr_data_control_source_v1*) {
    auto* source = static_cast<DataControlDevice::Source*>(data);
    // Taken out of the source beforehand: the reset below destroys the source, while the guard
    // still has to unlock the state's mutex.
    DataControlDevice::State& state = *source->state;
    const std::lock_guard guard(state.lock);
    SelectionState& held = state.of(source->selection);
    if (held.source.get() == source) {
        ++held.changes; // somebody else took the selection over
        held.source.reset();
    }
}
const zwlr_data_control_source_v1_listener sourceListener{sendRequested, cancelled};

// Reads what `fd` gives until its end, within `remaining` bytes and the time limits; none when it does not
// end in time or gives more.
std::optional<std::string> drain(int fd, std::size_t& remaining, Clock::time_point end) {
    std::string bytes;
    std::array<char, 65536> chunk{};
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        pollfd ready{fd, POLLIN, 0};
        // The wait is the shorter of the patience and the time left, never negative, since poll()
        // would take a negative one as endless. With 400 ms left it waits 400 ms, with 3000 ms
        // left only 1000 ms.
        const int waitMs = static_cast<int>(std::clamp<std::int64_t>(
            std::min(left, DataControlDevice::patience).count(), 0, DataControlDevice::patience.count()));
        if (::poll(&ready, 1, waitMs) <= 0) {
            return std::nullopt;
        }
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        // The writer has closed its end, the one sign that the data is whole. Empty data is
        // therefore a valid result here, unlike a failure.
        if (n == 0) {
            return bytes;
        }
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return std::nullopt;
        }
        // `remaining` is shared by all types of one read. Of 100000 bytes, a first type of 65536
        // leaves 34464; a chunk of exactly that size still fits, one byte more fails the read.
        if (static_cast<std::size_t>(n) > remaining) {
            return std::nullopt;
        }
        remaining -= static_cast<std::size_t>(n);
        bytes.append(chunk.data(), static_cast<std::size_t>(n));
    }
}

} // namespace

std::shared_ptr<DataControlDevice> DataControlDevice::create(std::shared_ptr<WaylandConnection> connection) {
    if (!connection || !connection->globals().dataControl || !connection->globals().seat) {
        return nullptr;
    }
    return std::shared_ptr<DataControlDevice>(new DataControlDevice(std::move(connection)));
}

DataControlDevice::DataControlDevice(std::shared_ptr<WaylandConnection> connection)
    : connection_(std::move(connection)), state_(std::make_shared<State>()) {
    // The device and its listener are set up in one run(), so that no event is dispatched between
    // the two and lost.
    connection_->run([this] {
        const Globals& globals = connection_->globals();
        state_->device = zwlr_data_control_manager_v1_get_data_device(globals.dataControl, globals.seat);
        zwlr_data_control_device_v1_add_listener(state_->device, &deviceListener, state_.get());
    });
    // The current selections are announced at once.
    connection_->roundTrip(static_cast<int>(patience.count()));
}

DataControlDevice::~DataControlDevice() {
    // The lambda holds its own share of the state. Offers and sources go before the device, and
    // afterwards no proxy is left whose listener points into the state.
    connection_->run([state = state_] {
        const std::lock_guard guard(state->lock);
        state->announced.clear();
        for (SelectionState* held : {&state->clipboard, &state->primary}) {
            held->offer.reset();
            held->source.reset();
        }
        if (state->device) {
            zwlr_data_control_device_v1_destroy(state->device);
            state->device = nullptr;
        }
    });
}

bool DataControlDevice::hasPrimary() const {
    return connection_->globals().dataControlVersion >= 2;
}

std::optional<ClipboardContents> DataControlDevice::read(Selection selection, std::size_t maxBytes) {
    if (selection == Selection::primary && !hasPrimary()) {
        return std::nullopt;
    }
    // Fixed once for the whole read, so that many types cannot each claim a full deadline.
    const Clock::time_point end = Clock::now() + deadline;
    std::vector<std::string> types;
    std::uint64_t generation = 0;
    bool othersOwn = false;
    std::optional<ClipboardContents> ours;
    {
        const std::lock_guard guard(state_->lock);
        SelectionState& held = state_->of(selection);
        if (held.source) {
            // Our own contents are copied from memory: no pipe is needed, and the read does not
            // count as a reader.
            ours = *held.source->contents;
        } else if (held.offer) {
            othersOwn = true;
            types = held.offer->types;
            generation = held.generation;
        }
    }
    if (ours) {
        return ours;
    }
    if (!othersOwn) {
        // Nobody owns the selection. That is a successful read of nothing, which callers can tell
        // from the empty optional of a failed one.
        return ClipboardContents{};
    }
    if (types.empty() || types.size() > maxTypes) {
        return std::nullopt;
    }
    ClipboardContents contents;
    std::size_t remaining = maxBytes;
    for (const std::string& type : types) {
        // An owner may list a type twice; it is asked for once.
        if (std::any_of(contents.begin(), contents.end(), [&type](const ClipboardEntry& e) { return e.type == type; })) {
            continue;
        }
        std::array<int, 2> pipe{};
        if (::pipe2(pipe.data(), O_CLOEXEC) != 0) {
            return std::nullopt;
        }
        bool asked = false;
        // The lock was free since the types were copied, so the offer may have been replaced or
        // destroyed. The generation shows it: types taken at 7 are not asked of the offer of
        // generation 8.
        connection_->run([&] {
            const std::lock_guard guard(state_->lock);
            SelectionState& held = state_->of(selection);
            if (held.offer && held.generation == generation) {
                zwlr_data_control_offer_v1_receive(held.offer->proxy, type.c_str(), pipe[1]);
                asked = true;
            }
        });
        ::close(pipe[1]);
        // Our copy of the write end had to be closed first, or the pipe would never report its
        // end. The lock is not held while draining, so events and other calls go on.
        std::optional<std::string> bytes = asked ? drain(pipe[0], remaining, end) : std::nullopt;
        ::close(pipe[0]);
        if (!bytes) {
            return std::nullopt; // the owner changed, stalled or gave too much: not whole
        }
        contents.emplace_back(type, std::move(*bytes));
    }
    return contents;
}

bool DataControlDevice::write(Selection selection, const ClipboardContents& contents) {
    if (selection == Selection::primary && !hasPrimary()) {
        return false;
    }
    // One copy for the source and its serving threads; the caller's contents need not outlive the
    // call.
    auto shared = std::make_shared<const ClipboardContents>(contents);
    bool written = false;
    connection_->run([&] {
        const std::lock_guard guard(state_->lock);
        if (!state_->device) {
            return;
        }
        SelectionState& held = state_->of(selection);
        // Stays null for empty contents, and a null source is how the protocol clears a selection.
        std::unique_ptr<Source> source;
        if (!shared->empty()) {
            source = std::make_unique<Source>();
            source->state = state_.get();
            source->selection = selection;
            source->contents = shared;
            source->proxy = zwlr_data_control_manager_v1_create_data_source(connection_->globals().dataControl);
            zwlr_data_control_source_v1_add_listener(source->proxy, &sourceListener, source.get());
            std::vector<std::string_view> offeredTypes;
            for (const ClipboardEntry& entry : *shared) {
                // Each type is offered once, matching sendRequested(), which serves the first
                // entry of a type. The views point into `shared`, which outlives them.
                if (std::find(offeredTypes.begin(), offeredTypes.end(), entry.type) == offeredTypes.end()) {
                    zwlr_data_control_source_v1_offer(source->proxy, entry.type.c_str());
                    offeredTypes.push_back(entry.type);
                }
            }
        }
        zwlr_data_control_source_v1* proxy = source ? source->proxy : nullptr;
        if (selection == Selection::primary) {
            zwlr_data_control_device_v1_set_primary_selection(state_->device, proxy);
        } else {
            zwlr_data_control_device_v1_set_selection(state_->device, proxy);
        }
        // Only now is the old source destroyed, after the request that puts the new one in its
        // place.
        held.source = std::move(source); // the one replaced, if any, is ours no more
        held.emptiedByUs = !held.source;
        // Readers of the previous contents say nothing about the new ones.
        held.readers.clear();
        ++held.changes;
        written = true;
    });
    return written;
}

std::int64_t DataControlDevice::changeCount(Selection selection) {
    const std::lock_guard guard(state_->lock);
    return state_->of(selection).changes;
}

std::vector<std::int32_t> DataControlDevice::readersSinceWrite(Selection selection) {
    const std::lock_guard guard(state_->lock);
    return state_->of(selection).readers;
}

} // namespace quillvoce::wayland

/*
 * Copies the content of an X selection by asking its owner for the list of types and then for each
 * content type in turn. read() drives this; convert() makes one request and takes its answer, and
 * passes values announced as INCR to readIncrementally(). Both wait in waitFor(), which throws
 * away events that do not match, so conversions must run one after another on the one window and
 * property they share. The result is all or nothing: a refused type, a timeout or too many bytes
 * yields no contents, while a selection without an owner yields empty ones.
 */
#include "platform/linux/x11/SelectionReader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <poll.h>
#include <string_view>

namespace quillvoce::x11 {

namespace {

using Event = std::unique_ptr<xcb_generic_event_t, decltype(&std::free)>;

// Targets that are the protocol's own, not content; the last three would make the owner act on a request.
constexpr std::array<std::string_view, 7> metaTargets{
    "TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE", "INSERT_SELECTION", "INSERT_PROPERTY"};
// Targets that tell about the owner rather than hold what was copied (the window, the host, the user, the
// file it came from, where in it); owners answer some and refuse others, and none is put back.
constexpr std::array<std::string_view, 17> informationalTargets{
    "CHARACTER_POSITION", "CLASS",     "CLIENT_WINDOW", "COLUMN_NUMBER", "FILE_NAME", "HOST_NAME",
    "IP_ADDRESS",         "LENGTH",    "LINE_NUMBER",   "LIST_LENGTH",   "MODULE",    "NAME",
    "OWNER_OS",           "PROCEDURE", "PROCESS",       "TASK",          "USER"};

template <std::size_t N> bool among(const std::array<std::string_view, N>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The top bit marks events sent by another client with SendEvent, as a selection owner's
// SelectionNotify is: 0x9f & 0x7f gives 0x1f, which is XCB_SELECTION_NOTIFY (31).
std::uint8_t eventType(const xcb_generic_event_t* event) {
    return event->response_type & 0x7f;
}

} // namespace

SelectionReader::SelectionReader(std::unique_ptr<XcbConnection> connection)
    : connection_(std::move(connection)) {
    if (!connection_) {
        return;
    }
    xcb_connection_t* c = connection_->get();
    window_ = xcb_generate_id(c);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, connection_->root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    property_ = connection_->atom("QUILLVOCE_SELECTION");
    xcb_flush(c);
}

SelectionReader::~SelectionReader() = default;

std::optional<ClipboardContents> SelectionReader::read(xcb_atom_t selection, std::size_t maxBytes) {
    // Held for the whole read, as a second one would overwrite the shared property and swallow the
    // first one's events.
    const std::lock_guard guard(lock_);
    if (!connection_) {
        return std::nullopt;
    }
    xcb_connection_t* c = connection_->get();
    const auto owner =
        xcbReply(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    if (!owner) {
        return std::nullopt;
    }
    if (owner->owner == XCB_WINDOW_NONE) {
        return ClipboardContents{};
    }
    const Clock::time_point end = Clock::now() + deadline;
    // One allowance for all types together: with maxBytes 100, a first value of 60 bytes leaves
    // 40, and a second of 50 fails the read.
    Remaining remaining{maxBytes, end};
    Remaining listLimit{maxTypes * sizeof(xcb_atom_t), end};
    const std::optional<Value> targets = convert(selection, connection_->atom("TARGETS"), listLimit);
    if (!targets || targets->format != 32) {
        return std::nullopt;
    }
    std::vector<xcb_atom_t> atoms(targets->bytes.size() / sizeof(xcb_atom_t));
    std::memcpy(atoms.data(), targets->bytes.data(), atoms.size() * sizeof(xcb_atom_t));
    ClipboardContents contents;
    std::vector<xcb_atom_t> done;
    for (const xcb_atom_t target : atoms) {
        // An owner may list a type twice; converting it again would duplicate the entry and charge
        // its bytes twice.
        if (target == XCB_ATOM_NONE || std::find(done.begin(), done.end(), target) != done.end()) {
            continue;
        }
        done.push_back(target);
        const std::optional<std::string> name = connection_->atomName(target);
        if (!name) {
            return std::nullopt;
        }
        // Skipped before any request goes out, since merely converting a target such as DELETE
        // makes the owner act.
        if (among(metaTargets, *name) || among(informationalTargets, *name)) {
            continue;
        }
        std::optional<Value> value = convert(selection, target, remaining);
        if (!value) {
            return std::nullopt;
        }
        // Empty when the owner labels the value with the target itself; a TEXT target answered as
        // COMPOUND_TEXT records "COMPOUND_TEXT".
        std::optional<std::string> encoding =
            value->type == target ? std::string() : connection_->atomName(value->type);
        if (!encoding) {
            return std::nullopt;
        }
        contents.push_back({*name, std::move(value->bytes), std::move(*encoding), value->format});
    }
    // An owner that offers nothing but the protocol's own targets holds nothing that could be put back.
    if (contents.empty()) {
        return std::nullopt;
    }
    return contents;
}

std::optional<SelectionReader::Value> SelectionReader::convert(xcb_atom_t selection, xcb_atom_t target,
                                                               Remaining& remaining) {
    xcb_connection_t* c = connection_->get();
    // Clears what an abandoned conversion may have left, so that it is not taken for this answer.
    xcb_delete_property(c, window_, property_);
    xcb_convert_selection(c, window_, selection, target, property_, XCB_CURRENT_TIME);
    // waitFor() only polls the socket and sends nothing, so an unflushed request would not reach
    // the owner.
    xcb_flush(c);
    const Event notified(waitFor(
                             [&](const xcb_generic_event_t* event) {
                                 if (eventType(event) != XCB_SELECTION_NOTIFY) {
                                     return false;
                                 }
                                 const auto* n = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
                                 return n->requestor == window_ && n->selection == selection &&
                                        n->target == target;
                             },
                             remaining.end),
                         &std::free);
    if (!notified) {
        return std::nullopt;
    }
    if (reinterpret_cast<const xcb_selection_notify_event_t*>(notified.get())->property == XCB_ATOM_NONE) {
        return std::nullopt; // the owner cannot give this type
    }
    // The whole value, deleted as it is read (which also tells an incremental sender to go on).
    const auto reply = xcbReply(xcb_get_property_reply(
        c, xcb_get_property(c, 1, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
        nullptr));
    if (!reply) {
        return std::nullopt;
    }
    // The property then holds only a size hint, not content. The notice of its arrival preceded
    // the SelectionNotify and was dropped while waiting for that, so the next new value is the
    // first chunk.
    if (reply->type == connection_->atom("INCR")) {
        return readIncrementally(remaining);
    }
    const auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));
    // Checked before subtracting, as the unsigned allowance would wrap around; an exact fit
    // passes.
    if (length > remaining.bytes) {
        return std::nullopt;
    }
    remaining.bytes -= length;
    return Value{std::string(static_cast<const char*>(xcb_get_property_value(reply.get())), length),
                 reply->type, reply->format};
}

std::optional<SelectionReader::Value> SelectionReader::readIncrementally(Remaining& remaining) {
    xcb_connection_t* c = connection_->get();
    Value value{std::string(), XCB_ATOM_NONE, 8};
    for (;;) {
        const Event chunkReady(
            waitFor(
                [this](const xcb_generic_event_t* event) {
                    if (eventType(event) != XCB_PROPERTY_NOTIFY) {
                        return false;
                    }
                    const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                    // Reading with delete raises a notice too, with the state deleted; taking that
                    // one for a chunk would find no property and end the value early.
                    return p->window == window_ && p->atom == property_ && p->state == XCB_PROPERTY_NEW_VALUE;
                },
                remaining.end),
            &std::free);
        if (!chunkReady) {
            return std::nullopt;
        }
        // The length is in 4-byte units, so UINT32_MAX / 4 covers nearly 4 GiB. The server deletes
        // the property only when nothing is left unread, and that deletion is what asks for the
        // next chunk.
        const auto chunk = xcbReply(xcb_get_property_reply(
            c, xcb_get_property(c, 1, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
            nullptr));
        if (!chunk) {
            return std::nullopt;
        }
        const auto length = static_cast<std::size_t>(xcb_get_property_value_length(chunk.get()));
        // An empty chunk ends the value; type and format stay those of the last chunk with
        // content.
        if (length == 0) {
            return value;
        }
        if (length > remaining.bytes) {
            return std::nullopt;
        }
        remaining.bytes -= length;
        value.type = chunk->type;
        value.format = chunk->format;
        value.bytes.append(static_cast<const char*>(xcb_get_property_value(chunk.get())), length);
    }
}

xcb_generic_event_t* SelectionReader::waitFor(const std::function<bool(const xcb_generic_event_t*)>& matches,
                                              Clock::time_point end) {
    xcb_connection_t* c = connection_->get();
    // Each event that comes in (a chunk of a large value, say) gives the owner its patience anew, up to the
    // end of the whole read.
    auto giveUpAt = std::min(Clock::now() + patience, end);
    for (;;) {
        // xcb may have queued events while a reply was awaited; they no longer make the socket
        // readable, so the queue is emptied before sleeping.
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            if (matches(event)) {
                return event;
            }
            std::free(event);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUpAt - Clock::now());
        // Less than a millisecond rounds down to 0 and ends the wait; a negative time would make
        // poll() sleep without limit.
        if (left.count() <= 0 || xcb_connection_has_error(c) != 0) {
            return nullptr;
        }
        pollfd descriptor{xcb_get_file_descriptor(c), POLLIN, 0};
        if (::poll(&descriptor, 1, static_cast<int>(left.count())) > 0) {
            // An event 4500 ms into the read would allow until 5500, but the end cuts that to
            // 5000.
            giveUpAt = std::min(Clock::now() + patience, end);
        }
    }
}

} // namespace quillvoce::x11

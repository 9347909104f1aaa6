#include "platform/linux/x11/SelectionServer.h"

#include <algorithm>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/res.h>
#include <xcb/xfixes.h>

namespace quillvoce::x11 {

namespace {

using Clock = std::chrono::steady_clock;

// A requestor that stops taking chunks of a large value for this long is given up.
constexpr std::chrono::seconds transferPatience{5};
// No chunk is larger, so that one large value never holds the server up for long.
constexpr std::size_t largestChunk = 1 << 20;
// How long quitting waits for the clipboard manager to copy what is offered; large contents come in chunks.
constexpr std::chrono::seconds handOverPatience{5};

} // namespace

struct SelectionServer::Offer {
    ClipboardContents contents;
    std::vector<xcb_atom_t> types;
    // The property type each type's bytes are labelled with.
    std::vector<xcb_atom_t> encodings;
};

struct SelectionServer::Transfer {
    xcb_window_t requestor;
    xcb_atom_t property;
    xcb_atom_t type;
    // How the bytes are labelled, in units of `format` bits.
    xcb_atom_t encoding;
    std::uint8_t format;
    // Keeps the bytes alive while they are sent, also after a newer offer.
    std::shared_ptr<const Offer> offer;
    const std::string* bytes;
    std::size_t sent = 0;
    Clock::time_point lastActivity;
    // Sent in one piece; only its reader's deletion of the property, which says it has the value, is awaited.
    bool sentWhole = false;
};

SelectionServer::SelectionServer(std::unique_ptr<XcbConnection> connection, std::string_view selectionName)
    : connection_(std::move(connection)) {
    if (!connection_) {
        return;
    }
    xcb_connection_t* c = connection_->get();
    selection_ = connection_->atom(selectionName);
    // Clipboard managers keep the CLIPBOARD selection only.
    if (selectionName == "CLIPBOARD") {
        clipboardManager_ = connection_->atom("CLIPBOARD_MANAGER");
    }
    window_ = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, connection_->root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);

    free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
    if (const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
        xfixes != nullptr && xfixes->present != 0) {
        xfixesEvent_ = xfixes->first_event;
        const std::uint32_t ownerChanges = XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                           XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                           XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE;
        xcb_xfixes_select_selection_input(c, window_, selection_, ownerChanges);
        // Which program is the clipboard manager, followed as it changes, so that its reads can be told.
        if (clipboardManager_ != XCB_ATOM_NONE) {
            xcb_xfixes_select_selection_input(c, window_, clipboardManager_, ownerChanges);
        }
    }
    if (const auto version =
            xcbReply(xcb_res_query_version_reply(c, xcb_res_query_version(c, 1, 2), nullptr))) {
        canTellReaders_ =
            version->server_major > 1 || (version->server_major == 1 && version->server_minor >= 2);
    }
    clientIdBits_ = ~xcb_get_setup(c)->resource_id_mask;
    if (clipboardManager_ != XCB_ATOM_NONE) {
        if (const auto manager = xcbReply(
                xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboardManager_), nullptr))) {
            managerClient_ = clientOf(manager->owner);
        }
    }
    chunkBytes_ = std::min<std::size_t>(xcb_get_maximum_request_length(c) * 4 - 64, largestChunk);
    xcb_flush(c);
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    thread_ = std::thread([this] { run(); });
}

SelectionServer::~SelectionServer() {
    if (!thread_.joinable()) {
        return;
    }
    if (clipboardManager_ != XCB_ATOM_NONE) {
        handOverToClipboardManager();
    }
    {
        const std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake();
    thread_.join();
    ::close(wakeFd_);
}

bool SelectionServer::offer(const ClipboardContents& contents) {
    if (!connection_) {
        return false;
    }
    auto offer = std::make_shared<Offer>();
    offer->contents = contents;
    for (const ClipboardEntry& entry : contents) {
        offer->types.push_back(connection_->atom(entry.type));
        offer->encodings.push_back(entry.encoding.empty() ? offer->types.back()
                                                          : connection_->atom(entry.encoding));
    }
    {
        const std::lock_guard guard(lock_);
        offer_ = std::move(offer);
        readers_.clear();
        unknownReader_ = false;
        deliveredByClient_.clear();
    }
    xcb_connection_t* c = connection_->get();
    // An empty selection is one that nobody owns, as when the user never copied anything: an owner with
    // nothing to offer would read as one that cannot be copied whole.
    const xcb_window_t newOwner = contents.empty() ? xcb_window_t{XCB_WINDOW_NONE} : window_;
    xcb_set_selection_owner(c, newOwner, selection_, XCB_CURRENT_TIME);
    const auto owner =
        xcbReply(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection_), nullptr));
    // The change of owner this caused is counted before the caller asks for the count.
    catchUp();
    return owner && owner->owner == newOwner;
}

std::int64_t SelectionServer::changeCount() {
    if (!connection_) {
        return 0;
    }
    catchUp();
    const std::lock_guard guard(lock_);
    return changes_;
}

std::optional<std::vector<std::int32_t>> SelectionServer::readers() {
    const std::lock_guard guard(lock_);
    if (!connection_ || !canTellReaders_ || unknownReader_) {
        return std::nullopt;
    }
    return readers_;
}

void SelectionServer::catchUp() {
    xcb_connection_t* c = connection_->get();
    // Once this reply is in, every event the server sent before it is in xcb's queue.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    std::unique_lock guard(lock_);
    const std::uint64_t ticket = ++catchUpsAsked_;
    guard.unlock();
    wake();
    guard.lock();
    caughtUp_.wait_for(guard, std::chrono::seconds(1), [&] { return catchUpsDone_ >= ticket || stopping_; });
}

void SelectionServer::handOverToClipboardManager() {
    // A change of owner still on its way is seen first: what another program took is not ours to hand on.
    catchUp();
    {
        const std::lock_guard guard(lock_);
        if (!offer_ || stopping_) {
            return;
        }
    }
    xcb_connection_t* c = connection_->get();
    const auto manager =
        xcbReply(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboardManager_), nullptr));
    if (!manager || manager->owner == XCB_WINDOW_NONE) {
        return;
    }
    // The property names no list of types, so the manager keeps them all.
    xcb_convert_selection(c, window_, clipboardManager_, connection_->atom("SAVE_TARGETS"),
                          connection_->atom("QUILLVOCE_CLIPBOARD_KEPT"), XCB_CURRENT_TIME);
    xcb_flush(c);
    // Some managers copy every type as soon as the owner changes, from another window of theirs, and never
    // answer; once each type has gone out to the manager's program, nothing is left to wait for.
    const std::uint32_t managerClient = clientOf(manager->owner);
    std::unique_lock guard(lock_);
    caughtUp_.wait_for(guard, handOverPatience, [&] {
        if (keptByClipboardManager_ || stopping_ || !offer_) {
            return true;
        }
        const auto delivered = deliveredByClient_.find(managerClient);
        return delivered != deliveredByClient_.end() &&
               std::all_of(offer_->types.begin(), offer_->types.end(),
                           [&](xcb_atom_t type) { return delivered->second.contains(type); });
    });
}

std::uint32_t SelectionServer::clientOf(xcb_window_t window) const {
    return window == XCB_WINDOW_NONE ? 0 : window & clientIdBits_;
}

void SelectionServer::delivered(const std::shared_ptr<const Offer>& offer, xcb_window_t requestor,
                                xcb_atom_t type) {
    const std::lock_guard guard(lock_);
    if (offer == offer_) {
        deliveredByClient_[clientOf(requestor)].insert(type);
    }
}

void SelectionServer::wake() {
    const std::uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
}

void SelectionServer::run() {
    xcb_connection_t* c = connection_->get();
    for (;;) {
        pollfd descriptors[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        ::poll(descriptors, 2, transfers_.empty() ? -1 : 1000);
        std::uint64_t ignored = 0;
        (void)!::read(wakeFd_, &ignored, sizeof ignored);

        std::uint64_t asked = 0;
        bool stop = false;
        {
            const std::lock_guard guard(lock_);
            asked = catchUpsAsked_;
            stop = stopping_;
        }
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            handle(event);
            std::free(event);
        }
        std::erase_if(transfers_,
                      [](const Transfer& t) { return Clock::now() - t.lastActivity > transferPatience; });
        xcb_flush(c);
        const bool broken = xcb_connection_has_error(c) != 0;
        {
            const std::lock_guard guard(lock_);
            catchUpsDone_ = asked;
            stopping_ = stopping_ || broken;
        }
        caughtUp_.notify_all();
        if (stop || broken) {
            return;
        }
    }
}

void SelectionServer::handle(const xcb_generic_event_t* event) {
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_SELECTION_REQUEST) {
        answer(*reinterpret_cast<const xcb_selection_request_event_t*>(event));
    } else if (type == XCB_SELECTION_CLEAR) {
        // Another program took the selection: nothing of ours is offered any more.
        const std::lock_guard guard(lock_);
        offer_.reset();
    } else if (type == XCB_SELECTION_NOTIFY) {
        // The clipboard manager's answer to the hand-over; it answers once it has copied everything or
        // failed.
        if (reinterpret_cast<const xcb_selection_notify_event_t*>(event)->selection == clipboardManager_) {
            const std::lock_guard guard(lock_);
            keptByClipboardManager_ = true;
        }
    } else if (type == XCB_PROPERTY_NOTIFY) {
        continueTransfer(*reinterpret_cast<const xcb_property_notify_event_t*>(event));
    } else if (xfixesEvent_ != 0 && type == xfixesEvent_ + XCB_XFIXES_SELECTION_NOTIFY) {
        const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
        if (notify->selection == selection_) {
            const std::lock_guard guard(lock_);
            ++changes_;
            if (notify->owner == window_) {
                ownedSince_ = notify->selection_timestamp;
            }
        } else if (notify->selection == clipboardManager_) {
            managerClient_ = clientOf(notify->owner);
        }
    }
}

void SelectionServer::answer(const xcb_selection_request_event_t& request) {
    xcb_connection_t* c = connection_->get();
    // Requestors of the oldest protocol name no property; the target's name serves then.
    xcb_selection_request_event_t asked = request;
    if (asked.property == XCB_ATOM_NONE) {
        asked.property = asked.target;
    }
    std::shared_ptr<const Offer> offer;
    xcb_timestamp_t since = XCB_CURRENT_TIME;
    {
        const std::lock_guard guard(lock_);
        offer = offer_;
        since = ownedSince_;
    }
    bool answered = false;
    if (offer && asked.selection == selection_) {
        if (asked.target == connection_->atom("TARGETS")) {
            std::vector<xcb_atom_t> targets{connection_->atom("TARGETS"), connection_->atom("TIMESTAMP")};
            targets.insert(targets.end(), offer->types.begin(), offer->types.end());
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, asked.requestor, asked.property, XCB_ATOM_ATOM, 32,
                                static_cast<std::uint32_t>(targets.size()), targets.data());
            answered = true;
        } else if (asked.target == connection_->atom("TIMESTAMP")) {
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, asked.requestor, asked.property, XCB_ATOM_INTEGER,
                                32, 1, &since);
            answered = true;
        } else if (const auto found = std::find(offer->types.begin(), offer->types.end(), asked.target);
                   found != offer->types.end()) {
            const std::int32_t pid =
                canTellReaders_ ? connection_->clientPid(asked.requestor).value_or(0) : 0;
            {
                const std::lock_guard guard(lock_);
                if (offer == offer_) {
                    if (pid > 0) {
                        readers_.push_back(pid);
                    } else {
                        unknownReader_ = true;
                    }
                }
            }
            answered = send(asked, offer, static_cast<std::size_t>(found - offer->types.begin()));
        }
    }
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = answered ? asked.property : xcb_atom_t{XCB_ATOM_NONE};
    xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
    xcb_flush(c);
}

bool SelectionServer::send(const xcb_selection_request_event_t& request,
                           const std::shared_ptr<const Offer>& offer, std::size_t index) {
    xcb_connection_t* c = connection_->get();
    const ClipboardEntry& entry = offer->contents[index];
    const std::string& bytes = entry.bytes;
    const xcb_atom_t type = offer->encodings[index];
    const auto format = static_cast<std::uint8_t>(entry.unitBits);
    const std::size_t unit = entry.unitBits / 8;
    if (bytes.size() > UINT32_MAX || (format != 8 && format != 16 && format != 32) ||
        bytes.size() % unit != 0) {
        return false;
    }
    const bool whole = bytes.size() <= chunkBytes_;
    // For the clipboard manager, a type counts as delivered once it has taken it: it deletes the property.
    // Other readers are not followed, so that reading many small types costs nothing more.
    const bool toManager = managerClient_ != 0 && clientOf(request.requestor) == managerClient_;
    if (!whole || toManager) {
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c, request.requestor, XCB_CW_EVENT_MASK, &mask);
    }
    if (whole) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, request.property, type, format,
                            static_cast<std::uint32_t>(bytes.size() / unit), bytes.data());
        if (toManager) {
            transfers_.push_back({request.requestor, request.property, request.target, type, format, offer,
                                  &bytes, bytes.size(), Clock::now(), true});
        }
        return true;
    }
    // INCR: announce the size, then one chunk each time the requestor deletes the property.
    const auto size = static_cast<std::uint32_t>(bytes.size());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                        connection_->atom("INCR"), 32, 1, &size);
    transfers_.push_back(
        {request.requestor, request.property, request.target, type, format, offer, &bytes, 0, Clock::now()});
    return true;
}

void SelectionServer::continueTransfer(const xcb_property_notify_event_t& notify) {
    if (notify.state != XCB_PROPERTY_DELETE) {
        return;
    }
    const auto transfer = std::find_if(transfers_.begin(), transfers_.end(), [&](const Transfer& t) {
        return t.requestor == notify.window && t.property == notify.atom;
    });
    if (transfer == transfers_.end()) {
        return;
    }
    xcb_connection_t* c = connection_->get();
    std::size_t chunk = 0;
    if (!transfer->sentWhole) {
        chunk = std::min(chunkBytes_, transfer->bytes->size() - transfer->sent);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, transfer->requestor, transfer->property,
                            transfer->encoding, transfer->format,
                            static_cast<std::uint32_t>(chunk / (transfer->format / 8)),
                            transfer->bytes->data() + transfer->sent);
        transfer->sent += chunk;
        transfer->lastActivity = Clock::now();
    }
    // The reader took the whole value, or the empty chunk that ends the transfer has gone out.
    if (chunk == 0) {
        delivered(transfer->offer, transfer->requestor, transfer->type);
        const xcb_window_t requestor = transfer->requestor;
        transfers_.erase(transfer);
        if (std::none_of(transfers_.begin(), transfers_.end(),
                         [requestor](const Transfer& t) { return t.requestor == requestor; })) {
            const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
            xcb_change_window_attributes(c, requestor, XCB_CW_EVENT_MASK, &none);
        }
    }
}

} // namespace quillvoce::x11

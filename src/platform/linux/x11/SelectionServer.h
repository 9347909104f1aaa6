#pragma once

#include "platform/Clipboard.h"
#include "platform/linux/x11/XcbConnection.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace quillvoce::x11 {

// Owns an X selection and answers other programs' requests for it from a thread of its own: the list of
// types, each type's bytes (large ones in chunks, by the INCR protocol), and who asked (the requesting
// window's process, through the X-Resource extension). It also counts every change of the selection's
// owner (XFixes). What it still offers when it ends is handed to the desktop's clipboard manager, where one
// runs, so that it outlives this program. Thread-safe.
class SelectionServer {
  public:
    // Takes over a connection of its own; without one it owns nothing and counts nothing.
    SelectionServer(std::unique_ptr<XcbConnection> connection, std::string_view selectionName);
    ~SelectionServer();

    xcb_atom_t selection() const { return selection_; }

    // Takes the selection over and offers `contents` until another program takes it; empty `contents`
    // leave it without an owner. False when the selection could not be taken (or given up).
    bool offer(const ClipboardContents& contents);

    // Changes of owner so far, counted up to this call (the owner's own included).
    std::int64_t changeCount();

    // Processes that asked for the content of the last offer; none when one of them could not be told.
    std::optional<std::vector<std::int32_t>> readers();

  private:
    struct Offer;
    struct Transfer;

    // Asks the clipboard manager to keep a copy of what is still offered (its SAVE_TARGETS conversion) and
    // waits, serving the manager's requests meanwhile, until it says it has one or the patience runs out.
    void handOverToClipboardManager();
    // Notes that one type of `offer` has gone out whole to the program of `requestor`, for the hand-over.
    void delivered(const std::shared_ptr<const Offer>& offer, xcb_window_t requestor, xcb_atom_t type);
    // The program that made `window` (its part of the window ids); 0 for no window.
    std::uint32_t clientOf(xcb_window_t window) const;
    void run();
    void handle(const xcb_generic_event_t* event);
    void answer(const xcb_selection_request_event_t& request);
    // Sends the bytes of the offer's entry `index`, in chunks where they are large.
    bool send(const xcb_selection_request_event_t& request, const std::shared_ptr<const Offer>& offer,
              std::size_t index);
    void continueTransfer(const xcb_property_notify_event_t& notify);
    void catchUp();
    void wake();

    std::unique_ptr<XcbConnection> connection_;
    xcb_atom_t selection_ = XCB_ATOM_NONE;
    // None for a selection that no clipboard manager keeps.
    xcb_atom_t clipboardManager_ = XCB_ATOM_NONE;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    std::uint8_t xfixesEvent_ = 0;
    bool canTellReaders_ = false;
    // The bits of a window's id that name the program that made it.
    std::uint32_t clientIdBits_ = 0;
    std::size_t chunkBytes_ = 0;
    int wakeFd_ = -1;

    std::mutex lock_;
    // Notified after every batch of events the serving thread handled.
    std::condition_variable caughtUp_;
    std::shared_ptr<const Offer> offer_;
    std::vector<std::int32_t> readers_;
    bool unknownReader_ = false;
    std::int64_t changes_ = 0;
    xcb_timestamp_t ownedSince_ = XCB_CURRENT_TIME;
    std::uint64_t catchUpsAsked_ = 0;
    std::uint64_t catchUpsDone_ = 0;
    bool stopping_ = false;
    bool keptByClipboardManager_ = false;
    // The types of the current offer each program (by its part of the window ids) has taken whole.
    std::map<std::uint32_t, std::set<xcb_atom_t>> deliveredByClient_;

    // Only the serving thread touches these (and the constructor, before it starts).
    std::vector<Transfer> transfers_;
    // The clipboard manager's program; 0 while none runs.
    std::uint32_t managerClient_ = 0;
    std::thread thread_;
};

} // namespace quillvoce::x11

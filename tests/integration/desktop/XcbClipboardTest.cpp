/*
 * Tests the X11 clipboard against other X clients: xclip processes, a second XcbClipboard, raw xcb
 * requests and an owner thread that misbehaves on purpose. They all compete for the display's one
 * CLIPBOARD selection, so each write takes it from whoever held it, and another program copying
 * meanwhile would upset the results. A read first asks the owner for its list of types and then
 * for the types themselves; it gives the contents or nullopt, never a part. The later tests cover
 * its limits in time, size and number of types, and what becomes of the contents when the owner
 * quits.
 */
#include "platform/linux/x11/XcbClipboard.h"

#include "DesktopApps.h"
#include "ScopedEnvironmentVariable.h"
#include "platform/linux/x11/XcbConnection.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace quillvoce {
namespace {

using test::clipboardAs;

TEST(XcbClipboard, OffersEveryTypeToOtherClientsAndKnowsWhoAsked) {
    x11::XcbClipboard clipboard;
    ASSERT_TRUE(clipboard.writeText(
        "Grüße aus Köln", {{"x-kde-passwordManagerHint", "secret"}, {"org.nspasteboard.TransientType", ""}}));
    // The expected value is an empty list, not nullopt, so a clipboard that cannot tell its
    // readers would fail here.
    EXPECT_EQ(clipboard.readersSinceWrite(), std::vector<std::int32_t>{}) << "nobody has read it yet";
    // The "-" stands in for a failed read, so a failure shows up as a plain mismatch.
    EXPECT_EQ(QString::fromUtf8(clipboardAs(QStringLiteral("UTF8_STRING")).value_or("-")),
              QStringLiteral("Grüße aus Köln"));
    EXPECT_EQ(clipboardAs(QStringLiteral("x-kde-passwordManagerHint")), QByteArrayLiteral("secret"));
    // The type has no bytes, yet the request must succeed: a refusal would make xclip fail and
    // give nullopt, which is not equal to an empty array.
    EXPECT_EQ(clipboardAs(QStringLiteral("org.nspasteboard.TransientType")), QByteArray());
    const QByteArray targets = clipboardAs(QStringLiteral("TARGETS")).value_or("-");
    for (const char* type :
         {"TARGETS", "UTF8_STRING", "text/plain;charset=utf-8", "org.nspasteboard.TransientType"}) {
        EXPECT_TRUE(targets.contains(type)) << type << " in " << targets.toStdString();
    }
    // xclip asked three times for content (the list of types does not count).
    const auto readers = clipboard.readersSinceWrite();
    ASSERT_TRUE(readers.has_value());
    // The three are the text and the two hints; each clipboardAs() call starts a process of its
    // own.
    EXPECT_EQ(readers->size(), 3u);
    EXPECT_EQ(std::find(readers->begin(), readers->end(), static_cast<std::int32_t>(::getpid())),
              readers->end())
        << "xclip's processes, not ours";
}

TEST(XcbClipboard, ReadsEveryTypeOfAnotherOwnerWithoutTheMetaTargets) {
    x11::XcbClipboard clipboard;
    // Another client of the X server offers two types.
    x11::XcbClipboard other;
    // The picture holds zero bytes, so its length is given: eight bytes of signature and three
    // zeros make 11. Without it the string would end at the first zero.
    const ClipboardContents offered{{"text/html", "<p>Copied <b>elsewhere</b></p>"},
                                    {"image/png", std::string("\x89PNG\r\n\x1a\n\0\0\0", 11)}};
    ASSERT_TRUE(other.write(offered));
    // Comparing the whole list also proves that TARGETS and the like are left out.
    EXPECT_EQ(clipboard.read(1 << 20), offered);
    // The page has 30 bytes and the picture 11, so the cap is 40 for 41 bytes. Either would fit
    // alone: the cap applies to the sum.
    EXPECT_EQ(clipboard.read(offered[0].bytes.size() + offered[1].bytes.size() - 1), std::nullopt)
        << "over the cap";

    // Nothing on the clipboard is a successful read with an empty list, distinct from the nullopt
    // of a failed one.
    ASSERT_TRUE(other.write({}));
    EXPECT_EQ(clipboard.read(1 << 20), ClipboardContents{}) << "an empty clipboard";
}

TEST(XcbClipboard, CountsEachChangeOfOwnerByTheTimeItIsAsked) {
    x11::XcbClipboard clipboard;
    // The count is compared with its value at the start, as earlier owners of the clipboard may
    // already have raised it.
    const std::int64_t before = clipboard.changeCount();
    ASSERT_TRUE(clipboard.writeText("ours"));
    EXPECT_EQ(clipboard.changeCount(), before + 1);
    // The offer returns once the other client owns the clipboard.
    ASSERT_TRUE(test::offerFromAnotherClient(QStringLiteral("text/plain"), QByteArrayLiteral("theirs")));
    EXPECT_EQ(clipboard.changeCount(), before + 2);
    // Asking again adds nothing; nor did the reads by which the offer made sure of its owner.
    EXPECT_EQ(clipboard.changeCount(), before + 2);
}

TEST(XcbClipboard, GivesUpOnAnOwnerThatDoesNotAnswer) {
    x11::XcbClipboard clipboard;
    QProcess owner;
    // With -quiet xclip stays in the foreground, so the process started here is the clipboard's
    // owner. Otherwise a background child would own it and the stop signal below would go to the
    // wrong process.
    owner.start(QStringLiteral("xclip"),
                {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                 QStringLiteral("text/plain"), QStringLiteral("-i"), QStringLiteral("-quiet")});
    ASSERT_TRUE(owner.waitForStarted());
    owner.write("stuck");
    // xclip reads its input to the end before it offers it, so the channel must be closed.
    owner.closeWriteChannel();
    // A full read has to succeed first, otherwise the nullopt below could merely mean that xclip
    // was not ready.
    ASSERT_TRUE(test::eventually([&] {
        return clipboard.read(1 << 10) == ClipboardContents{{"text/plain", "stuck"}};
    }));
    ::kill(static_cast<pid_t>(owner.processId()), SIGSTOP);
    // A stopped process keeps its X connection, so the server still names it as the owner while
    // requests to it go unanswered.
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(clipboard.read(1 << 10), std::nullopt);
    EXPECT_LT(elapsed.elapsed(), 3000);
    ::kill(static_cast<pid_t>(owner.processId()), SIGCONT);
    owner.kill();
    owner.waitForFinished();
}

// Another program's clipboard that misbehaves, served from a thread of its own: it offers `types` (each
// of one byte) and answers each only after `delay`; with `endless`, it answers the first by INCR and then
// sends one byte for every chunk asked, for ever.
class MisbehavingOwner {
  public:
    // Owns the clipboard by the time it returns, so a test may read at once. After that only the
    // thread uses the connection.
    MisbehavingOwner(int types, std::chrono::milliseconds delay, bool endless)
        : x_(x11::XcbConnection::open()), types_(types), delay_(delay), endless_(endless) {
        xcb_connection_t* c = x_->get();
        window_ = xcb_generate_id(c);
        // Never shown: the window exists to own the selection and receive the requests for it.
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, x_->root(), 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        for (int i = 0; i < types_; ++i) {
            atoms_.push_back(x_->atom("application/x-type-" + std::to_string(i)));
        }
        xcb_set_selection_owner(c, window_, x_->atom("CLIPBOARD"), XCB_CURRENT_TIME);
        // The reply itself is of no interest. Waiting for it makes sure that the server has
        // handled the requests before it, the change of owner among them.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        // Started last, since serve() uses the connection and the atoms set up above.
        thread_ = std::thread([this] { serve(); });
    }
    // The thread looks at the flag between events, so joining waits for at most the answer in
    // progress, including its delay.
    ~MisbehavingOwner() {
        stop_ = true;
        thread_.join();
    }

  private:
    // Handles one event at a time, so a delayed answer also holds up the requests behind it.
    void serve() {
        xcb_connection_t* c = x_->get();
        std::optional<xcb_selection_request_event_t> incr;
        while (!stop_) {
            // Polls instead of blocking, because a blocked thread would not notice `stop_` when no
            // more events come.
            xcb_generic_event_t* event = xcb_poll_for_event(c);
            if (event == nullptr) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            // The top bit only tells that an event was sent by another client; masking it leaves
            // the event's type.
            const std::uint8_t type = event->response_type & 0x7f;
            if (type == XCB_SELECTION_REQUEST) {
                const auto request = *reinterpret_cast<xcb_selection_request_event_t*>(event);
                // The list of types is answered without delay in both modes, so the reader always
                // gets as far as asking for values.
                if (request.target == x_->atom("TARGETS")) {
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                                        XCB_ATOM_ATOM, 32, static_cast<std::uint32_t>(atoms_.size()),
                                        atoms_.data());
                } else if (endless_) {
                    // The reader asks for a chunk by deleting the property on its own window. The
                    // owner hears of that only if it selects property changes there, and it must
                    // do so before the INCR answer is out, or the first deletion could be missed.
                    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
                    xcb_change_window_attributes(c, request.requestor, XCB_CW_EVENT_MASK, &mask);
                    const std::uint32_t size = 1;
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                                        x_->atom("INCR"), 32, 1, &size);
                    incr = request;
                } else {
                    // Ten types at 900 ms each add up to 9 seconds, though no single answer takes
                    // a full second.
                    std::this_thread::sleep_for(delay_);
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                                        request.target, 8, 1, "x");
                }
                // Sent after the property is written, since this event tells the reader that the
                // value is there.
                notify(request);
            } else if (type == XCB_PROPERTY_NOTIFY && incr) {
                const auto* deleted = reinterpret_cast<xcb_property_notify_event_t*>(event);
                // Only a deletion calls for the next chunk. Writing one raises a property event
                // too, and answering that would overwrite chunks before they are read. INCR ends
                // with an empty chunk, which is never sent here.
                if (deleted->state == XCB_PROPERTY_DELETE && deleted->atom == incr->property) {
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, incr->requestor, incr->property,
                                        incr->target, 8, 1, "x");
                }
            }
            // xcb buffers requests, so without the flush an answer could stay in this process.
            xcb_flush(c);
            std::free(event);
        }
    }

    // Repeating the request's property means success; a refusal would carry none. With an empty
    // event mask the event goes to the client that created the window.
    void notify(const xcb_selection_request_event_t& request) {
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = request.property;
        xcb_send_event(x_->get(), 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&notify));
    }

    std::unique_ptr<x11::XcbConnection> x_;
    int types_;
    std::chrono::milliseconds delay_;
    bool endless_;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    std::vector<xcb_atom_t> atoms_;
    // Set by the test's thread and read by the serving one, hence atomic.
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

TEST(XcbClipboard, ReadingAnOwnerIsBoundedAsAWhole) {
    x11::XcbClipboard clipboard;
    struct Case {
        const char* name;
        int types;
        std::chrono::milliseconds delay;
        bool endless;
    };
    // Each answer within the owner's patience of a second, but all of them together far beyond what a read
    // may take; and one value that never ends, a byte at a time.
    for (const Case& c : {Case{"ten slow answers", 10, std::chrono::milliseconds(900), false},
                          Case{"an endless incremental answer", 1, std::chrono::milliseconds(0), true}}) {
        SCOPED_TRACE(c.name);
        // Each case gets a new owner. It is destroyed at the end of the round, after the time
        // check, so joining its thread does not count.
        const MisbehavingOwner owner(c.types, c.delay, c.endless);
        QElapsedTimer elapsed;
        elapsed.start();
        // The cap of 64 MiB is far above the few bytes on offer, so it is time that must end the
        // read.
        EXPECT_EQ(clipboard.read(64 << 20), std::nullopt);
        // Below the 9 seconds that ten slow answers need, so the read has to give up partway.
        EXPECT_LT(elapsed.elapsed(), 7000);
    }
}

TEST(XcbClipboard, KeepsWhatEachTypeIsLabelledWithAndLeavesOutWhatTellsAboutTheOwner) {
    x11::XcbClipboard clipboard;
    x11::XcbClipboard other;
    const std::uint32_t pixmapId = 0x1234567;
    // An entry is its type, its bytes, then the label they are sent under and the unit size in
    // bits. The last one leaves both at their defaults.
    const ClipboardContents content{
        {"TEXT", "plain words", "STRING"},
        {"COMPOUND_TEXT", "compound", "COMPOUND_TEXT"},
        {"PIXMAP", std::string(reinterpret_cast<const char*>(&pixmapId), 4), "PIXMAP", 32},
        {"text/plain", "plain words"}};
    ClipboardContents offered = content;
    // These are offered along with the content but are not in `expected`, so the read has to drop
    // them.
    for (const char* about : {"FILE_NAME", "HOST_NAME", "USER", "LENGTH", "CLIENT_WINDOW", "OWNER_OS"}) {
        offered.push_back({about, "about the owner"});
    }
    ASSERT_TRUE(other.write(offered));
    const std::optional<ClipboardContents> read = clipboard.read(1 << 20);
    ASSERT_TRUE(read.has_value());
    // A label that is the type's own name is left implicit.
    ClipboardContents expected = content;
    // COMPOUND_TEXT and PIXMAP are labelled with their own names, so their labels come back empty.
    // TEXT keeps STRING, which differs from its name.
    expected[1].encoding.clear();
    expected[2].encoding.clear();
    EXPECT_EQ(*read, expected);

    // Put back, each type goes out labelled as it came: TEXT as STRING, PIXMAP as 32-bit PIXMAP.
    ASSERT_TRUE(clipboard.write(*read));
    // The labels are checked with raw requests, as xclip's output gives only the bytes.
    const auto x = x11::XcbConnection::open();
    xcb_connection_t* c = x->get();
    const xcb_window_t requestor = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, requestor, x->root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    for (const auto& [target, type, format] :
         {std::tuple{"TEXT", "STRING", 8}, std::tuple{"PIXMAP", "PIXMAP", 32},
          std::tuple{"text/plain", "text/plain", 8}}) {
        SCOPED_TRACE(target);
        xcb_convert_selection(c, requestor, x->atom("CLIPBOARD"), x->atom(target), x->atom("ANSWER"),
                              XCB_CURRENT_TIME);
        xcb_flush(c);
        ASSERT_TRUE(test::eventually([&] {
            // Each attempt takes one event off the queue and drops it unless it is the
            // notification, so unrelated events do no harm.
            xcb_generic_event_t* event = xcb_poll_for_event(c);
            const bool notified = event != nullptr && (event->response_type & 0x7f) == XCB_SELECTION_NOTIFY;
            std::free(event);
            return notified;
        }));
        // The 1 deletes the property once it is read, so the next round cannot mistake this answer
        // for its own. The length counts units of four bytes: 1024 allows 4096 bytes.
        const auto answer = x11::xcbReply(xcb_get_property_reply(
            c, xcb_get_property(c, 1, requestor, x->atom("ANSWER"), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
            nullptr));
        ASSERT_TRUE(answer);
        EXPECT_EQ(x->atomName(answer->type), std::optional<std::string>(type));
        EXPECT_EQ(answer->format, format);
    }

    // An owner that offers nothing but what tells about itself cannot be put back whole.
    ASSERT_TRUE(other.write({{"HOST_NAME", "box"}}));
    // An empty list would pass for an empty clipboard, and putting that back would lose what the
    // owner had.
    EXPECT_EQ(clipboard.read(1 << 20), std::nullopt);
}

TEST(XcbClipboard, AListOfMoreThan1024TypesIsNotRead) {
    x11::XcbClipboard clipboard;
    x11::XcbClipboard other;
    // The owner lists TARGETS and TIMESTAMP besides: 1024 in all, then 1025.
    for (const int count : {1022, 1023}) {
        SCOPED_TRACE(count);
        ClipboardContents many;
        for (int i = 0; i < count; ++i) {
            // One byte each keeps the total near a kilobyte, far below the cap, so only the number
            // of types can decide.
            many.push_back({"application/x-many-" + std::to_string(i), "m"});
        }
        ASSERT_TRUE(other.write(many));
        const std::optional<ClipboardContents> read = clipboard.read(1 << 20);
        // Writing succeeds for both counts; the limit is on reading.
        EXPECT_EQ(read.has_value(), count == 1022);
    }
}

// Quitting while Quillvoce owns the clipboard (the user's own contents, put back after a paste) must not
// lose it: a clipboard manager is asked to keep a copy first.
TEST(XcbClipboard, WhatItStillOffersOutlivesItWhereAClipboardManagerRuns) {
    const QTemporaryDir home;
    // Set before the manager starts, because a process inherits its environment at launch. The
    // empty folders keep the user's own settings and history out of the test.
    const test::ScopedEnvironmentVariable config("XDG_CONFIG_HOME", (home.path() + "/config").toStdString());
    const test::ScopedEnvironmentVariable cache("XDG_CACHE_HOME", (home.path() + "/cache").toStdString());
    const test::LaunchedApp manager(QStringLiteral("xfce4-clipman"), {});
    const auto x = x11::XcbConnection::open();
    ASSERT_TRUE(x);
    const xcb_atom_t managerSelection = x->atom("CLIPBOARD_MANAGER");
    // A running manager owns this selection. Without the wait the clipboard could be destroyed
    // before there is anyone to hand its contents to.
    ASSERT_TRUE(test::eventually([&] {
        xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
            x->get(), xcb_get_selection_owner(x->get(), managerSelection), nullptr);
        const bool running = reply != nullptr && reply->owner != XCB_WINDOW_NONE;
        std::free(reply);
        return running;
    })) << "the clipboard manager started";

    // The page is larger than one X request, so it goes out in chunks.
    const ClipboardContents users{{"UTF8_STRING", "Grüße aus Köln"},
                                  {"text/html", "<p>" + std::string(3 << 20, 'x') + "</p>"},
                                  {"application/x-spreadsheet-cells", std::string("A1\0B2\0", 6)}};
    // Declared outside the block and started as its last statement, so it measures the clipboard's
    // destructor, where the handing over takes place.
    QElapsedTimer quitting;
    {
        x11::XcbClipboard clipboard;
        ASSERT_TRUE(clipboard.write(users));
        quitting.start();
    }
    // This manager copies every type and then says nothing: quitting does not wait out its patience.
    EXPECT_LT(quitting.elapsed(), 4000);
    // The manager takes the clipboard over once its owner has gone, a moment later on a busy machine.
    for (const ClipboardEntry& entry : users) {
        // The clipboard object is gone by now, so the bytes can only come from the manager's copy.
        // The comparison covers the zero bytes in the spreadsheet cells too.
        EXPECT_TRUE(test::eventually(
            [&] {
                return clipboardAs(QString::fromStdString(entry.type)) ==
                       std::optional(QByteArray::fromStdString(entry.bytes));
            },
            5))
            << entry.type;
    }
}

} // namespace
} // namespace quillvoce

// VLAURemoteViewRendezvousTests: the windows a remote view's guest opens beside its main one, shown in host windows:
// which requests are taken, levels, when each kind shows, early key requests, the sheet's top-left rule and ends.
#include "RemoteViewHostTestSupport.h"
#include "VLAURemoteViewRendezvous.h"

#include "VLAURemoteViewCoding.h"

#include "platform/AppKit/Application.h"

#include <gtest/gtest.h>

#include <limits>

using namespace std::chrono_literals;
using platform::appkit::Window;

namespace {

// The reply to this message carries the host's answer as its first value, which request() below
// reads as a bool.
const char* const kRequest = "serviceRequestsRendezvousWindow:listenerEndpoint:reply:";

// The guest's child window: a service of its own that the nested remote view connects to.
struct ChildService {
    // Scripts the two replies the nested view's connection asks for, and nothing more: no context
    // is ever published from here, so a window waiting for its content has to fall back on its
    // timer.
    ChildService()
    {
        Dictionary answer;
        answer.set(Value(VLAURemoteViewServiceProcessIdentifierKey), Value(int32_t(4243)));
        // A null second value goes with the dictionary, as the bootstrap reply has two places.
        service.answerWith(kBootstrap, {Value(answer), Value()});
        service.answerWith(kAssociate,
            {VLAURemoteViewEncodeRect(CGRectZero), Value(int64_t(0)), Value(int64_t(0))});
    }
    // Its endpoint is what the tests hand to present(); one service stands behind every window a
    // test opens.
    ScriptedService service;
};

// Adds host windows for the guest's extra windows to the hosted view of the base. Tests either
// call the rendezvous object directly or, through request(), send the message over the scripted
// connection as a guest would.
struct Rendezvous : HostedView {
    void SetUp() override
    {
        // Must come before the base set-up, which makes the view: rendezvous() finds nothing to
        // cast to if the view was made without this kind of rendezvous object.
        VLAURemoteViewInstallRendezvous();
        HostedView::SetUp();
    }
    void TearDown() override
    {
        // The windows end while the view and its window still exist; the world then runs what that
        // queued before the base takes the rest down.
        if (auto* windows = rendezvous())
            windows->endAll();
        world.runUntilIdle();
        HostedView::TearDown();
        // Last, so that application state touched by ending the windows does not reach the next
        // test.
        platform::appkit::Application::shared().reset();
    }
    // Null when the view has no rendezvous object or one of another class; the tests below use the
    // result unchecked, relying on the installation in SetUp.
    VLAURemoteViewRendezvous* rendezvous() { return dynamic_cast<VLAURemoteViewRendezvous*>(view->rendezvousWindows()); }

    // Asks as the guest does; the host's answer.
    bool request(const VLAURendezvousParameters& parameters, const platform::xpc::Endpoint& endpoint)
    {
        // Three states: -1 while unanswered, 0 refused, 1 taken. The closure shares ownership, so
        // a late reply still has somewhere to write.
        auto answered = std::make_shared<std::atomic<int>>(-1);
        // A reply that is missing or not a bool counts as a refusal, since value_or(false) stores
        // 0 and ends the wait below.
        service.sendToHost(kRequest, {parameters.encode(), endpoint},
            [answered](Arguments reply) { *answered = platform::xpc::valueAt(reply, 0).boolValue().value_or(false); });
        world.runUntil([&] { return answered->load() >= 0; });
        world.runUntilIdle();
        return answered->load() == 1;
    }
    std::shared_ptr<VLAURemoteRendezvousRecord> record(const std::string& identifier)
    {
        // Gives a null pointer for an identifier without a record. The returned pointer keeps a
        // record readable after the rendezvous has dropped it from its map, which the tests on
        // ending rely on.
        auto found = rendezvous()->records().find(identifier);
        return found == rendezvous()->records().end() ? nullptr : found->second;
    }
    static VLAURendezvousParameters parameters(VLAURendezvousKind kind, const std::string& identifier,
        CGRect frame = CGRectMake(150, 150, 200, 120))
    {
        auto made = VLAURendezvousParameters::parametersWithKind(kind);
        made.identifier = identifier;
        made.contentRect = frame;
        // With keyness 1 the window may become key itself; tests of the other case set 0
        // afterwards.
        made.keyness = 1;
        made.styleMask = platform::appkit::kWindowStyleMaskTitled;
        return made;
    }
    ChildService child;
};

} // namespace

// Kinds 0 to 4 are known. The rows show that 0 and 2 need the view to be in a window, while 3 and
// 4 do without one.
TEST_F(Rendezvous, RequestsAreTakenByKindAndWhetherTheViewHasAWindow)
{
    struct Row {
        const char* name;
        int64_t kind;
        bool inWindow;
        bool accepted;
    };
    const Row rows[] = {
        {"a sheet", 0, true, true}, {"a child window", 1, true, true}, {"a service child window", 2, true, true},
        {"a modal window", 3, true, true}, {"a free window", 4, true, true}, {"an unknown kind", 5, true, false},
        {"a negative kind", -1, true, false}, {"a sheet without a window", 0, false, false},
        {"a child window without a window", 2, false, false}, {"a modal window without a window", 3, false, true},
        {"a free window without a window", 4, false, true},
    };
    // Gives each row an identifier of its own, R1, R2 and so on, so that no row meets a record
    // left by another.
    int serial = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Taking the view out of its superview leaves it without a window; it is put back after
        // the row, because the next one may need it.
        if (!row.inWindow)
            view->removeFromSuperview();
        // The kind is overwritten with the raw integer on the next line, so that 5 and -1 arrive
        // unchanged, as they could from a guest.
        auto asked = parameters(VLAURendezvousKind(0), "R" + std::to_string(++serial));
        asked.kind = row.kind;
        EXPECT_EQ(rendezvous()->present(asked, child.service.endpoint()), row.accepted);
        // Called for refused rows as well, where there is no window to end.
        rendezvous()->end(*asked.identifier);
        if (!row.inWindow)
            window->contentView()->addSubview(view);
        world.runUntilIdle();
    }
    auto unnamed = parameters(VLAURendezvousKind::FreeStanding, "");
    EXPECT_FALSE(rendezvous()->present(unnamed, child.service.endpoint())) << "no identifier";
    // Goes through the connection rather than present(), so it also covers decoding the parameters
    // and sending the refusal back.
    EXPECT_FALSE(request(parameters(VLAURendezvousKind::FreeStanding, "R-no-endpoint"), platform::xpc::Endpoint()))
        << "no endpoint";
    EXPECT_TRUE(request(parameters(VLAURendezvousKind::ServiceChildWindow, "R-asked"), child.service.endpoint()))
        << "asked through the connection";
}

// The level is the larger of the asked one and the owner's, and for a modal window also at least
// 8. Asking 0 over an owner at 10 gives max(0, 10, 8) = 10; asking 9 over an owner at 0 gives 9.
TEST(RendezvousLevels, TheLargerLevelAndAModalOneAtLeastAtTheModalPanelLevel)
{
    struct Row {
        const char* name;
        VLAURendezvousKind kind;
        int64_t asked;
        platform::appkit::WindowLevel owner;
        platform::appkit::WindowLevel level;
    };
    const Row rows[] = {
        {"modal over a normal window", VLAURendezvousKind::ApplicationModal, 0, 0, 8},
        {"modal over a window at 10", VLAURendezvousKind::ApplicationModal, 0, 10, 10},
        {"modal asking 9", VLAURendezvousKind::ApplicationModal, 9, 0, 9},
        {"a child over a floating window", VLAURendezvousKind::ServiceChildWindow, 0, 3, 3},
        {"a free window asking more than its owner", VLAURendezvousKind::FreeStanding, 5, 3, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto owner = Window::create(CGRectMake(0, 0, 100, 100));
        owner->setLevel(row.owner);
        auto asked = VLAURendezvousParameters::parametersWithKind(row.kind);
        // Set after the parameters are made, so the row's number replaces whatever level the kind
        // starts with.
        asked.windowLevel = row.asked;
        EXPECT_EQ(VLAURendezvousWindowLevel(asked, owner.get()), row.level);
    }
}

// The child service publishes no content, so the free window can show only by the one-second
// fallback: hidden at 999 ms, visible at 1000 ms.
TEST_F(Rendezvous, AFreeWindowShowsWithItsContentOrAfterASecondAtTheLatest)
{
    ASSERT_TRUE(rendezvous()->present(parameters(VLAURendezvousKind::FreeStanding, "free"), child.service.endpoint()));
    auto free = record("free");
    ASSERT_TRUE(free);
    world.advance(999ms);
    EXPECT_FALSE(free->window->isVisible()) << "waiting for the guest's content";
    // A set show is the pending showing; it is cleared once the window is up, whichever way that
    // came about.
    EXPECT_TRUE(free->show);
    world.advance(1ms);
    EXPECT_TRUE(free->window->isVisible()) << "shown anyway after 1 s";
    EXPECT_FALSE(free->show);

    // The nested view finds its key-test window through the host window: with keyness 1, the host window itself.
    auto nested = free->nestedView();
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->keyTestWindow(), std::static_pointer_cast<Window>(free->window));
    // Keyness is read at the time of the question, so changing it redirects the same nested view
    // without a new connection.
    free->window->setKeyness(0);
    EXPECT_EQ(nested->keyTestWindow(), window) << "a window that cannot be key stands for its owner";

    // A child window shows at once, as a child of the view's window.
    ASSERT_TRUE(rendezvous()->present(parameters(VLAURendezvousKind::ServiceChildWindow, "child"), child.service.endpoint()));
    auto shownChild = record("child");
    EXPECT_TRUE(shownChild->window->isVisible());
    EXPECT_EQ(shownChild->window->parentWindow(), window);
}

// A request to become key can overtake the window it names. The identifier is kept in
// wantingKey(), moves to the record when the window is presented, and takes effect when the window
// shows.
TEST_F(Rendezvous, AKeyRequestBeforeItsRendezvousMakesTheWindowKeyWhenShown)
{
    rendezvous()->wantsKey("early");
    EXPECT_TRUE(rendezvous()->wantingKey().count("early"));
    auto asked = parameters(VLAURendezvousKind::FreeStanding, "early");
    // With 0 the window could not become key by itself, so the raised value checked at the end can
    // only come from the early request.
    asked.keyness = 0;
    ASSERT_TRUE(rendezvous()->present(asked, child.service.endpoint()));
    EXPECT_FALSE(rendezvous()->wantingKey().count("early"));
    auto early = record("early");
    EXPECT_TRUE(early->wantsKeyOnShow);
    // Reaches the fallback showing, as no content comes from the child service.
    world.advance(1s);
    EXPECT_TRUE(early->window->isKeyWindow()) << "key once shown, keyness raised to 1";
    EXPECT_EQ(early->window->keyness(), 1);

    // A modal-session start before its sheet waits too.
    rendezvous()->didChangeModalSession("sheet", true);
    EXPECT_TRUE(rendezvous()->runningModal().count("sheet"));
    rendezvous()->didChangeModalSession("sheet", false);
    EXPECT_FALSE(rendezvous()->runningModal().count("sheet")) << "and its end forgets it";
}

// The y axis points up, so keeping the top edge means moving the origin: with the top at 300, a
// new height of 180 puts the origin at y = 120.
TEST_F(Rendezvous, ASheetKeepsItsTopLeftCornerAndTakesOnlyTheGuestsSize)
{
    ASSERT_TRUE(rendezvous()->present(parameters(VLAURendezvousKind::Sheet, "sheet"), child.service.endpoint()));
    auto sheet = record("sheet");
    ASSERT_TRUE(sheet->window->isVisible());
    EXPECT_EQ(sheet->window->sheetParent(), window);
    const CGRect before = sheet->window->frame();
    // The origin is shifted by 40 and -30 on purpose: a sheet that took the guest's position would
    // fail the checks on x and on the top edge.
    rendezvous()->didChangeFrame("sheet", CGRectMake(before.origin.x + 40, before.origin.y - 30, 260, 180), nullptr);
    const CGRect after = sheet->window->frame();
    EXPECT_EQ(after.origin.x, before.origin.x);
    EXPECT_EQ(CGRectGetMaxY(after), CGRectGetMaxY(before)) << "the top edge stays";
    EXPECT_TRUE(CGSizeEqualToSize(after.size, CGSizeMake(260, 180)));

    // Other kinds take the guest's frame whole.
    ASSERT_TRUE(rendezvous()->present(parameters(VLAURendezvousKind::ServiceChildWindow, "panel"), child.service.endpoint()));
    rendezvous()->didChangeFrame("panel", CGRectMake(10, 20, 300, 200), nullptr);
    EXPECT_TRUE(CGRectEqualToRect(record("panel")->window->frame(), CGRectMake(10, 20, 300, 200)));
}

// Each property is judged by itself, so one unusable value does not cost the others in the same
// dictionary.
TEST_F(Rendezvous, PropertiesOfTheWrongClassCountAsAbsentAndTheRestApply)
{
    ASSERT_TRUE(rendezvous()->present(parameters(VLAURendezvousKind::FreeStanding, "free"), child.service.endpoint()));
    auto free = record("free");
    rendezvous()->didChangeProperties("free",
        Value(Dictionary {{Value(VLAURendezvousPropertyLevel), Value(5)},
            {Value(VLAURendezvousPropertyTitle), Value("Settings")},
            {Value(VLAURendezvousPropertyHasShadow), Value("yes")},
            {Value(VLAURendezvousPropertyCanBecomeKey), Value(false)},
            {Value(VLAURendezvousPropertyHidesOnDeactivate), Value(true)}}));
    EXPECT_EQ(free->window->level(), 5);
    EXPECT_EQ(free->window->title(), "Settings");
    EXPECT_FALSE(free->window->hasShadow()) << "a text where a number belongs leaves the shadow as it was";
    // The window was presented with keyness 1; a false value for becoming key brings it down to 0.
    EXPECT_EQ(free->window->keyness(), 0);
    EXPECT_TRUE(free->window->hidesOnDeactivate());
    // A value that is no dictionary changes nothing, so the level 5 set above remains.
    rendezvous()->didChangeProperties("free", Value("not a dictionary"));
    EXPECT_EQ(free->window->level(), 5);
}

// The rows run in order on the same two windows, each starting from what the row before left. That
// is why the "kept" rows expect the values of the first one.
TEST_F(Rendezvous, MovableAndSizeLimitsApplyToFramedWindowsAndWorksWhenModalToEvery)
{
    ASSERT_TRUE(rendezvous()->present(parameters(VLAURendezvousKind::FreeStanding, "free"), child.service.endpoint()));
    ASSERT_TRUE(
        rendezvous()->present(parameters(VLAURendezvousKind::ServiceChildWindow, "child"), child.service.endpoint()));
    // The largest CGFloat in both directions stands for no maximum, and is also what the untouched
    // child window must report.
    const CGSize unlimited {std::numeric_limits<CGFloat>::max(), std::numeric_limits<CGFloat>::max()};
    struct Row {
        const char* name;
        Value movable, minSize, maxSize, worksWhenModal;
        bool framedMovable;
        CGSize framedMin, framedMax;
        bool works;
    };
    const Row rows[] = {
        {"all given", Value(false), Value("{200, 150}"), Value("{800, 600.5}"), Value(true), false, {200, 150},
            {800, 600.5}, true},
        {"absent: kept", Value(), Value(), Value(), Value(), false, {200, 150}, {800, 600.5}, true},
        {"the wrong class or no size text: kept", Value("yes"), Value(int64_t(3)), Value("{800}"), Value("no"), false,
            {200, 150}, {800, 600.5}, true},
        {"negative or not finite: kept", Value(), Value("{-1, 10}"), Value("{inf, 10}"), Value(), false, {200, 150},
            {800, 600.5}, true},
        {"back to the defaults", Value(true), Value("{0, 0}"), Value(VLAURemoteViewStringFromSize(unlimited)),
            Value(false), true, {0, 0}, unlimited, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Dictionary properties;
        // Pointers into the row, paired with their keys; a null value means that the key is left
        // out of the dictionary altogether, which is how the rows say "absent".
        const std::pair<const char*, const Value*> given[] = {{VLAURendezvousPropertyMovable, &row.movable},
            {VLAURendezvousPropertyMinSize, &row.minSize}, {VLAURendezvousPropertyMaxSize, &row.maxSize},
            {VLAURendezvousPropertyWorksWhenModal, &row.worksWhenModal}};
        for (const auto& [key, value] : given) {
            if (!value->isNull())
                properties.set(Value(key), *value);
        }
        rendezvous()->didChangeProperties("free", Value(properties));
        rendezvous()->didChangeProperties("child", Value(properties));
        // The reference outlasts the temporary record pointer because the rendezvous still holds
        // that record.
        const auto& framed = *record("free")->window;
        EXPECT_EQ(framed.isMovable(), row.framedMovable);
        EXPECT_TRUE(CGSizeEqualToSize(framed.minSize(), row.framedMin));
        EXPECT_TRUE(CGSizeEqualToSize(framed.maxSize(), row.framedMax));
        EXPECT_EQ(framed.worksWhenModal(), row.works);
        const auto& unframed = *record("child")->window;
        EXPECT_TRUE(unframed.isMovable()) << "a child window moves with its parent, not by these";
        EXPECT_TRUE(CGSizeEqualToSize(unframed.minSize(), CGSizeZero));
        EXPECT_TRUE(CGSizeEqualToSize(unframed.maxSize(), unlimited));
        // Working while modal is the one property of the four that both windows take.
        EXPECT_EQ(unframed.worksWhenModal(), row.works);
    }
}

// Hiding the view ends the windows attached to its own window, the sheet and the child, while a
// free window stays until it is ended by name.
TEST_F(Rendezvous, EndingRemovesTheWindowAndHidingTheViewEndsOnlySheetsAndChildren)
{
    ASSERT_TRUE(rendezvous()->present(parameters(VLAURendezvousKind::Sheet, "sheet"), child.service.endpoint()));
    ASSERT_TRUE(rendezvous()->present(parameters(VLAURendezvousKind::ServiceChildWindow, "child"), child.service.endpoint()));
    ASSERT_TRUE(rendezvous()->present(parameters(VLAURendezvousKind::FreeStanding, "free"), child.service.endpoint()));
    // Fetched before hiding: ended records leave the map, so a lookup afterwards would find
    // nothing to inspect.
    auto sheet = record("sheet");
    auto childRecord = record("child");
    rendezvous()->viewDidHide();
    EXPECT_TRUE(sheet->ended);
    EXPECT_TRUE(childRecord->ended);
    EXPECT_FALSE(window->attachedSheet()) << "the sheet ended on its parent";
    EXPECT_TRUE(window->childWindows().empty() || std::find(window->childWindows().begin(), window->childWindows().end(),
        std::static_pointer_cast<Window>(childRecord->window)) == window->childWindows().end());
    ASSERT_TRUE(record("free"));
    EXPECT_FALSE(record("free")->ended);

    auto free = record("free");
    rendezvous()->end("free");
    EXPECT_TRUE(free->ended);
    EXPECT_FALSE(free->window->isVisible());
    EXPECT_TRUE(rendezvous()->records().empty());
    // Passes the one-second fallback that was still pending when the window ended; ending has to
    // cancel it, or the window would appear now.
    world.advance(2s);
    EXPECT_FALSE(free->window->isVisible()) << "an ended record never shows";
    // With its record gone, the name is treated like one not yet presented, so the request is
    // remembered again.
    rendezvous()->wantsKey("free");
    EXPECT_TRUE(rendezvous()->wantingKey().count("free")) << "an ended identifier is one without a record";
}

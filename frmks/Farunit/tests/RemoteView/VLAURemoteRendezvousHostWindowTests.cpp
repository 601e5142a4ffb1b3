// VLAURemoteRendezvousHostWindowTests: keyness, the moving state's reports, closing through the guest, activation by
// the owner, and the window association's coding.
#include "VLAURemoteRendezvousHostWindow.h"

#include "platform/AppKit/Application.h"
#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

#include <limits>

using platform::appkit::Window;
using platform::foundation::Data;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Drives the host window that stands in for a guest's window: when it may become key, when it
// reports moving, who decides about closing and resizing, and whether it acts as a non-activating
// panel. The guest's side is played by the handlers and flags a test sets, and the window's own
// state is read back afterwards. The last two tests need no window. They encode the record that
// describes a window to the other side, and check that missing keys read as zero while a key of
// the wrong type refuses the record.
constexpr CGRect kRect = {{100, 100}, {240, 160}};

std::shared_ptr<VLAURemoteRendezvousHostWindow> hostWindow(platform::appkit::WindowStyleMask style = 0)
{
    return Window::create<VLAURemoteRendezvousHostWindow>(kRect, style);
}

struct HostWindows : ::testing::Test {
    // The application object is shared by the whole process, so windows and key state would reach
    // the next test without the reset. The world is a member and still exists while this runs.
    void TearDown() override { platform::appkit::Application::shared().reset(); }
    platform::testing::World world;
};

} // namespace

TEST_F(HostWindows, OnlyKeyness1MakesItKeyAndItIsNeverMain)
{
    // 2 and -1 are there because keyness is compared with exactly 1 and not taken as true when it
    // is nonzero.
    for (int64_t keyness : {0, 1, 2, -1}) {
        SCOPED_TRACE(keyness);
        auto window = hostWindow();
        window->setKeyness(keyness);
        window->makeKeyAndOrderFront();
        EXPECT_EQ(window->isKeyWindow(), keyness == 1);
        // Asked in each round, also when the window has just become key: being key doesn't let it
        // become main.
        window->makeMainWindow();
        EXPECT_FALSE(window->isMainWindow());
        // Takes the window off the screen, so the next round doesn't start with the previous one
        // in front.
        window->orderOut();
    }
}

TEST_F(HostWindows, TheMoveHandlerHearsOnlyChangesOfMovingWhateverOverlaps)
{
    enum Step { MoveStarts, MoveEnds, ResizeStarts, ResizeEnds };
    struct Row {
        const char* name;
        std::vector<Step> steps;
        std::vector<bool> heard;
    };
    // Moving is true while a move or a live resize is going on, and the handler hears just the
    // changes of that combined state. In the overlapping row the resize start reports true, the
    // move start and the resize end change nothing since the move goes on, and the move end
    // reports false.
    const Row rows[] = {
        {"a move", {MoveStarts, MoveEnds}, {true, false}},
        {"a live resize", {ResizeStarts, ResizeEnds}, {true, false}},
        {"a move within a live resize", {ResizeStarts, MoveStarts, MoveEnds, ResizeEnds}, {true, false}},
        {"overlapping, the move ending last", {ResizeStarts, MoveStarts, ResizeEnds, MoveEnds}, {true, false}},
        {"a start twice", {MoveStarts, MoveStarts}, {true}},
        {"an end with no start", {MoveEnds}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto window = hostWindow(platform::appkit::kWindowStyleMaskResizable);
        std::vector<bool> heard;
        window->setMoveHandler([&](bool moving) { heard.push_back(moving); });
        for (Step step : row.steps) {
            switch (step) {
            case MoveStarts: window->startWindowMove(); break;
            case MoveEnds: window->endWindowMove(); break;
            case ResizeStarts: window->startLiveResize(); break;
            case ResizeEnds: window->endLiveResize(); break;
            }
        }
        EXPECT_EQ(heard, row.heard);
    }
    // A window without a handler must keep the same state and simply report to nobody.
    auto quiet = hostWindow();
    quiet->startWindowMove();
    EXPECT_TRUE(quiet->moving()) << "without a handler the state still changes";
    quiet->endWindowMove();
    EXPECT_FALSE(quiet->moving());
}

TEST_F(HostWindows, CloseAsksAClosableGuestAndLeavesTheWindowOpen)
{
    struct Row {
        const char* name;
        bool closable;
        bool handler;
        bool itemEnabled;
        bool asked;
        bool closes;
    };
    // The guest is asked when it is closable and a handler is set. In the other two rows the close
    // item is disabled, yet a direct performClose closes the window.
    const Row rows[] = {
        {"closable with a handler", true, true, true, true, false},
        {"closable without a handler", true, false, false, false, true},
        {"not closable", false, true, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The style allows closing in each row, so the outcome depends on the guest's flag and the
        // handler.
        auto window = hostWindow(platform::appkit::kWindowStyleMaskTitled | platform::appkit::kWindowStyleMaskClosable);
        window->orderFront();
        window->setGuestClosable(row.closable);
        int asked = 0;
        if (row.handler)
            window->setCloseHandler([&] { ++asked; });
        EXPECT_EQ(window->validateUserInterfaceItem("performClose:"), row.itemEnabled);
        // Another item stays enabled in each row, so the guest's flag acts on closing and not on
        // window items at large.
        EXPECT_TRUE(window->validateUserInterfaceItem("miniaturize:"));
        window->performClose();
        EXPECT_EQ(asked, int(row.asked));
        // After the guest was asked the window stays visible; performClose doesn't also close it.
        EXPECT_EQ(window->isVisible(), !row.closes);
    }
}

TEST_F(HostWindows, ItActivatesTheApplicationOnlyWhenItsOwnerWouldOrForAModalRendezvous)
{
    auto nonactivating = Window::create<platform::appkit::Panel>(kRect,
        platform::appkit::kWindowStyleMaskNonactivatingPanel);
    auto ordinary = Window::create(kRect);
    struct Row {
        const char* name;
        std::shared_ptr<Window> owner;
        bool activatesApp;
        bool nonactivatingPanel;
    };
    // The window counts as non-activating when its owner does and activatesApp is off. A modal
    // rendezvous turns the flag on and so activates the application even over such a panel. A
    // missing owner counts like an ordinary window.
    const Row rows[] = {
        {"over a non-activating panel", nonactivating, false, true},
        {"a modal rendezvous over a non-activating panel", nonactivating, true, false},
        {"over an ordinary window", ordinary, false, false},
        {"with no owner", nullptr, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto window = hostWindow();
        window->setOwnerWindow(row.owner);
        window->setActivatesApp(row.activatesApp);
        EXPECT_EQ(window->vlauOwner(), row.owner);
        EXPECT_EQ(window->isNonactivatingPanel(), row.nonactivatingPanel);
    }
    // A parent comes before the owner, and a host window over a host window asks that one.
    auto outer = hostWindow();
    outer->setOwnerWindow(nonactivating);
    auto inner = hostWindow();
    // The ordinary owner would make the answer false. The true below can therefore only come
    // through the parent, which in turn asks its own non-activating owner.
    inner->setOwnerWindow(ordinary);
    outer->addChildWindow(inner, platform::appkit::WindowOrderingMode::Above);
    EXPECT_EQ(inner->vlauOwner(), outer);
    EXPECT_TRUE(inner->isNonactivatingPanel());
}

TEST_F(HostWindows, AResizeTakesTheSizeTheGuestAccepts)
{
    auto window = hostWindow();
    // With no handler the proposed size comes back unchanged.
    EXPECT_TRUE(CGSizeEqualToSize(window->windowWillResizeToSize({300, 200}), CGSizeMake(300, 200)));
    // The guest may change one dimension alone: it keeps the width of 300 and holds the height at
    // 180, so {300, 200} becomes {300, 180}.
    window->setResizeHandler([](CGSize proposed) { return CGSizeMake(proposed.width, 180); });
    EXPECT_TRUE(CGSizeEqualToSize(window->windowWillResizeToSize({300, 200}), CGSizeMake(300, 180)));
}

TEST(VLAURemoteViewWindowAssociation, EveryFieldComesBackAndMissingKeysAreZero)
{
    VLAURemoteViewWindowAssociation association;
    // The largest 32-bit number checks that the value isn't carried as a signed 32-bit one, which
    // would bring it back as -1.
    association.windowNumber = 0xFFFFFFFFu;
    association.windowID = 42;
    association.frameInScreenCoordinates = {{10, 20}, {300, 200}};
    association.backingScaleFactor = 2;
    association.isKey = true;
    association.isContentView = true;
    association.effectiveAppearanceData = Data {1, 2, 3};
    association.backgroundColor = platform::graphics::Color {0.25, 0.5, 0.75, 1};
    association.safeAreaInsets = {28, 0, 0, 0};
    auto decoded = VLAURemoteViewWindowAssociation::decode(association.encode());
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(*decoded, association);

    // Holds the class name and no fields. Decoding succeeds, so an absent key is no error, unlike
    // a key whose value has the wrong type.
    Dictionary bare = VLAURemoteViewObject(VLAURemoteViewWindowAssociation::className);
    auto empty = VLAURemoteViewWindowAssociation::decode(Value(bare));
    ASSERT_TRUE(empty) << empty.error().message;
    EXPECT_EQ(*empty, VLAURemoteViewWindowAssociation {}) << "zero, NO and nil, and zero insets";
}

TEST(VLAURemoteViewWindowAssociation, AForgedFieldRefusesTheWholeRecord)
{
    struct Row {
        const char* name;
        const char* key;
        Value value;
    };
    // A window number must lie from 0 to 4294967295, and the first two rows stand just outside at
    // either end. 1 << 32 cut to 32 bits would pass as window 0. The insets row carries a
    // well-formed value of the size type, so the type and not the wrapping is what refuses it.
    const Row rows[] = {
        {"a negative window number", "windowNumber", Value(-1)},
        {"a window number past 32 bits", "windowNumber", Value(int64_t(1) << 32)},
        {"a window id as text", "windowID", Value("7")},
        {"a frame that is no rectangle", "frame", Value("{{0, 0}, {1, 1}}")},
        {"a scale as text", "scale", Value("2")},
        {"appearance data of another class", "appearance", Value("dark")},
        {"a colour of another class", "backgroundColor", Value(Data {1})},
        {"insets of another type", "safeAreaInsets",
            VLAURemoteViewEncodeNSValue(VLAUValueTypeSize, std::vector<uint8_t>(16, 0))},
    };
    const Value good = VLAURemoteViewWindowAssociation {}.encode();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh copy for each row, so one forged field never joins another.
        Dictionary forged = *good.dictionary();
        forged.set(Value(row.key), row.value);
        EXPECT_FALSE(VLAURemoteViewWindowAssociation::decode(Value(forged)));
    }
    // The class name is checked too: with no fields at all this would otherwise decode like the
    // bare record in the test above.
    EXPECT_FALSE(VLAURemoteViewWindowAssociation::decode(VLAURemoteViewObject("VLAURemoteEvent")))
        << "another class";
    // A value that is no dictionary is refused as well.
    EXPECT_FALSE(VLAURemoteViewWindowAssociation::decode(Value(42)));
}

// PriorityDeviceSheetTests: the preferred device order sheet built through the application's start-up and bound to
// the order model: its fixed size, a row per device of the pane, Escape and Return closing it, the window's delete
// keys handed to the model, and the sheet drawn to a picture and shown in a real X11 window of a private Xvfb.
#include "PriorityDeviceSheetMarkup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "HDXDevice+TNDeviceNames.h"
#include "PriorityDeviceOrderTesting.h"
#include "QXBuilderRenderer.h"
#include "QXSelection.h"
#include "QXView.h"
#include "TNApplicationMarkup.h"
#include "TNQXDevicesWindowModel.h"
#include "TNQXListView.h"
#include "TNQXPriorityDeviceModel.h"
#include "TNQXPriorityDeviceRowModel.h"
#include "TNQXWindow.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/WindowDrawing.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/CoreGraphics/X11Window.h"
#include "platform/CoreGraphics/testing/XvfbServer.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/testing/ScratchFolder.h"

using namespace priority_order_test;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::graphics::Bitmap;

namespace {

// Builds the sheet from its markup in a real window object and checks it from the outside: the
// rows in view, the effect of keys and the pixels drawn. Each test starts with show, which syncs
// the order model, renders the markup, binds the view to the model and brings the window up. The
// tests then send key events, or change devices and sync again, and look at the model, the view or
// a bitmap. The order model comes from the shared devices window model, while window and view are
// made anew for each test.
class PriorityDeviceSheet : public PriorityOrderTest {
protected:
    PriorityDeviceSheet()
    {
        (void)platform::appkit::Application::shared();
        // Points the main bundle at the built application before its markup is installed; the
        // destructor sets it back to none.
        platform::foundation::Bundle::setMainBundlePath(std::filesystem::path(TONARA_APP_BUNDLE_DIR));
        TNInstallApplicationMarkup();
        TNQXWindow::registerWindowClass();
        // Three of the world's five outputs are remembered, and the tests below count on three
        // rows.
        remember({"Speakers", "Headphones", "Studio"});
    }
    ~PriorityDeviceSheet() override
    {
        // The window is still null if a test ended before show created it. Closing comes before
        // the world runs, so work that the closing queues is finished here.
        if (window)
            window->close();
        world.runUntilIdle();
        platform::foundation::Bundle::setMainBundlePath(std::nullopt);
    }

    void show()
    {
        // Syncing first means that the view is bound to rows that already exist.
        model->sync();
        const CGSize size = kPriorityDeviceSheetSize;
        window = platform::appkit::Window::create<TNQXWindow>(CGRectMake(80, 80, size.width, size.height));
        window->setContentSize(size);
        // The host node gives the sheet a frame of exactly its fixed size.
        const QXMarkupNode host = QXMarkupNode::frameHost(size.width, size.height, false, {makePriorityDeviceSheetMarkup()});
        auto made = QXBuilderRenderer::viewFromMarkup(platform::foundation::Value(host.compileInfo()));
        // A failed ASSERT here returns from show alone, and the test that called it goes on.
        ASSERT_TRUE(made.ok()) << made.error().message;
        content = std::dynamic_pointer_cast<QXView>(*made);
        ASSERT_TRUE(content);
        vlAttachViewsToModel(*content, model);
        content->setFrame(CGRectMake(0, 0, size.width, size.height));
        window->contentView()->addSubview(content);
        // Layout is forced now, after the binding and the frame are in place, so that sizes and
        // rows can be read without waiting for a drawing pass.
        content->vlLayoutFlexNow();
        window->makeKeyAndOrderFront();
        world.runUntilIdle();
    }
    // The list's shown rows.
    size_t shownRows() const
    {
        size_t rows = 0;
        vlForViewAndSubviews(*content, [&](platform::appkit::View& view) {
            // The sheet's list is the application's list view, whatever class of it the markup names.
            if (!dynamic_cast<TNQXListView*>(&view))
                return;
            for (const auto& row : view.subviews())
                rows += !row->isHidden();
        });
        return rows;
    }
    // Needs show to have run, because the event carries the window's number. The same characters
    // are given with and without modifiers applied.
    Event key(const std::string& characters, uint16_t code, uint64_t flags = 0) const
    {
        return Event::keyEvent(EventType::KeyDown, {}, flags, 0, window->windowNumber(), characters, characters, false, code);
    }
    Bitmap picture() const
    {
        const CGRect frame = window->frame();
        auto bitmap = Bitmap::create(int(frame.size.width), int(frame.size.height));
        EXPECT_TRUE(bitmap.ok());
        platform::graphics::CairoDrawingContext context(*bitmap);
        // The bitmap is filled with white first, so places the window does not draw have a known
        // colour to compare with.
        context.setFillColor(platform::graphics::Color::white());
        context.beginPath();
        context.addRect(CGRectMake(0, 0, frame.size.width, frame.size.height));
        context.fillPath();
        platform::appkit::drawWindow(*window, context, frame);
        return std::move(*bitmap);
    }

    // Refers to the model held by the shared window model, so a selection can be left over from an
    // earlier test.
    const std::shared_ptr<TNQXPriorityDeviceModel>& model = TNQXDevicesWindowModel::shared()->priorityDeviceModel();
    std::shared_ptr<platform::appkit::Window> window;
    std::shared_ptr<QXView> content;
};

TEST_F(PriorityDeviceSheet, ARowPerDeviceOfThePaneAtTheSheetsFixedSize)
{
    show();
    // The size is written out in numbers and not taken from the constant, so a change to the
    // constant shows up here.
    EXPECT_EQ(content->frame().size.width, 540);
    EXPECT_EQ(content->frame().size.height, 390);
    EXPECT_EQ(shownRows(), model->deviceItems().size());
    EXPECT_EQ(model->deviceItems().size(), 3u);

    // Every device of the pane hidden: the list empties.
    for (const char* uid : {"Speakers", "Headphones", "Studio"})
        setHiddenFromUI(*output(uid), true);
    // The order is needed: the model drops its rows, the layout carries that into the view, and
    // the world finishes pending work before the rows are counted.
    model->sync();
    content->vlLayoutFlexNow();
    world.runUntilIdle();
    EXPECT_EQ(shownRows(), 0u);
    EXPECT_TRUE(model->deviceItemsEmpty());
    // Shown again by hand, since the destructor of this fixture does not do it.
    for (const char* uid : {"Speakers", "Headphones", "Studio"})
        setHiddenFromUI(*output(uid), false);
}

TEST_F(PriorityDeviceSheet, EscapeAndReturnBothClose)
{
    show();
    struct Row {
        const char* what;
        std::string characters;
        uint16_t code;
        uint64_t flags;
        bool closes;
    };
    const Row rows[] = {
        {"Escape, the OK button's own key", "\x1b", platform::appkit::kVK_Escape, 0, true},
        {"Return, through the hidden button", "\r", platform::appkit::kVK_Return, 0, true},
        {"Return with Command is no close key", "\r", platform::appkit::kVK_Return, platform::appkit::kEventModifierFlagCommand, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Set again for each key, because a key that closes the sheet has cleared it.
        TNQXDevicesWindowModel::shared()->setPriorityDeviceSheetPresented(true);
        // The return value is not looked at; whether the key closed the sheet is read from the
        // presented flag below.
        window->performKeyEquivalent(key(row.characters, row.code, row.flags));
        world.runUntilIdle();
        EXPECT_EQ(TNQXDevicesWindowModel::shared()->priorityDeviceSheetPresented(), !row.closes);
    }
}

TEST_F(PriorityDeviceSheet, TheWindowsDeleteKeysForgetTheSelectedUnreachableDevice)
{
    show();
    // The handlers are attached to a window, so this can come only after show has made one.
    installPriorityDeviceKeyHandlers(model, *window);
    unplug("Studio");
    // Clears what the shared model may still have selected, so Studio is the whole selection.
    model->selection()->clear();
    for (const auto& row : model->deviceItems()) {
        if (row->name() == "Studio")
            model->selection()->addUID(row->uid());
    }
    // The fixture holds the window by its base type, while the two handlers belong to the derived
    // class.
    auto* markupWindow = dynamic_cast<TNQXWindow*>(window.get());
    ASSERT_TRUE(markupWindow && markupWindow->appKeyDownHandler && markupWindow->appKeyEquivalentHandler);
    // The same device is selected for both presses, so Option alone makes the difference: with it
    // the key is declined and Studio stays, without it Studio goes and three rows become two.
    EXPECT_FALSE(markupWindow->appKeyDownHandler(key("\x7f", platform::appkit::kVK_Delete, platform::appkit::kEventModifierFlagOption), *window));
    EXPECT_TRUE(markupWindow->appKeyDownHandler(key("\x7f", platform::appkit::kVK_Delete), *window));
    EXPECT_EQ(model->deviceItems().size(), 2u);
    // Forgetting Studio also took it out of the selection, so the other handler finds nothing to
    // forget and leaves the key to others.
    EXPECT_FALSE(markupWindow->appKeyEquivalentHandler(key("\x7f", platform::appkit::kVK_ForwardDelete), *window))
        << "nothing unreachable is selected any more";
}

TEST_F(PriorityDeviceSheet, DrawnToAPictureAndShownInARealX11Window)
{
    show();
    const Bitmap drawn = picture();
    const platform::foundation::testing::ScratchFolder folder("priority-device-sheet");
    ASSERT_TRUE(drawn.writePNG(folder.path() / "priority-device-sheet.png"));
    // The scratch folder is temporary; setting this variable keeps a copy of the picture to look
    // at.
    if (const char* keep = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(drawn.writePNG(std::filesystem::path(keep) / "priority-device-sheet.png"));
    }
    // Something besides the backdrop is drawn: the sheet's own background and the list box.
    EXPECT_NE(drawn.pixel(270, 250), drawn.pixel(2, 2));

    // The virtual screen has the size of the picture, so the window fits it exactly.
    auto server = platform::graphics::testing::XvfbServer::start(drawn.width(), drawn.height());
    // Without a server the test ends as skipped, but the drawing checks above have already run.
    if (!server)
        GTEST_SKIP() << server.error().message;
    auto shown = platform::graphics::X11Window::open((*server)->displayName(), drawn.width(), drawn.height(), "Preferred Device Order");
    ASSERT_TRUE(shown) << shown.error().message;
    ASSERT_TRUE((*shown)->present(drawn));
    auto captured = (*shown)->capture();
    ASSERT_TRUE(captured) << captured.error().message;
    // The points lie within the 540 by 390 picture: a corner, the middle of the width, and one
    // near the top and one near the bottom. Equal colours at equal coordinates show that nothing
    // was shifted or recoloured on the way through the X server.
    for (const auto& [x, y] : {std::pair {2, 2}, std::pair {270, 250}, std::pair {100, 60}, std::pair {500, 370}})
        EXPECT_EQ(captured->pixel(x, y), drawn.pixel(x, y)) << x << "," << y;
}

} // namespace

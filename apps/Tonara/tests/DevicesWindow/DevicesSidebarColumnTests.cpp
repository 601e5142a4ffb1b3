// Tests of the Audio Devices window's sidebar column built from its markup over simulated devices: a line per
// sidebar row of the right kind, the order button opening the sheet over rebuilt rows and the sheet closing it, a
// row whose device vanished selecting none, "Open Permissions…" showing the permissions window in front, and the
// column drawn to a picture and shown in a real X11 window of a private Xvfb.
#include "DevicesSidebarMarkup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "CYPermissionsManager.h"
#include "DeviceSettingsTesting.h"
#include "HDXDevice+TNDeviceNames.h"
#include "QXBuilderRenderer.h"
#include "QXButtonView.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXMarkupRotationDriver.h"
#include "QXView.h"
#include "TNApplicationMarkup.h"
#include "TNQXDeviceRowModel.h"
#include "TNQXDeviceSectionModel.h"
#include "TNQXPriorityDeviceModel.h"
#include "TNQXWindow.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/WindowDrawing.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/CoreGraphics/X11Window.h"
#include "platform/CoreGraphics/testing/XvfbServer.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Foundation/testing/ScratchFolder.h"

using platform::appkit::View;
using platform::graphics::Bitmap;

namespace {

// Shared by the window, the markup's host and the content view, which must agree for the column to
// fill the window.
constexpr CGSize kColumnSize {240, 520};

// Gives an empty string for a view without an element or without info, so such views never match
// the non-empty texts searched for below.
std::string infoText(View& view, const char* key)
{
    QXElement* element = vlHelperMaybe(view);
    return element && element->info() ? element->info()->stringForKey(key) : std::string();
}

// Shows the sidebar's markup in a window bound to the inherited model, and offers ways to find its
// visible views and to draw it.
class DevicesSidebarColumn : public devicesettings_testing::DeviceSettingsTest {
protected:
    DevicesSidebarColumn()
    {
        (void)platform::appkit::Application::shared();
        // Done before any test calls `show()`, which renders markup and creates a `TNQXWindow`.
        TNInstallApplicationMarkup();
        TNQXWindow::registerWindowClass();
    }
    ~DevicesSidebarColumn() override
    {
        if (window)
            window->close();
        // The manager is set through a static function, so one left by a test would be met by the
        // next.
        TNQXDevicesWindowModel::setPermissionsManager(nullptr);
        // Takes the sheet's flag back while the model still exists, then drains what that queues.
        // The base destructor releases the model afterwards.
        model->setPriorityDeviceSheetPresented(false);
        world.runUntilIdle();
    }

    // Can be called more than once in a test: each call makes a new window and new content, and
    // the caller closes the earlier window. Tests prepare the model first, so the column is built
    // from that state.
    void show()
    {
        window = platform::appkit::Window::create<TNQXWindow>(CGRectMake(80, 80, kColumnSize.width, kColumnSize.height));
        window->setContentSize(kColumnSize);
        const QXMarkupNode host = QXMarkupNode::frameHost(kColumnSize.width, kColumnSize.height, false, {makeDevicesSidebarMarkup()});
        auto made = QXBuilderRenderer::viewFromMarkup(platform::foundation::Value(host.compileInfo()));
        ASSERT_TRUE(made.ok()) << made.error().message;
        content = std::dynamic_pointer_cast<QXView>(*made);
        ASSERT_TRUE(content);
        // The views need the model before the first layout, since the rows come from it.
        vlAttachViewsToModel(*content, model);
        content->setFrame(CGRectMake(0, 0, kColumnSize.width, kColumnSize.height));
        window->contentView()->addSubview(content);
        content->vlLayoutFlexNow();
        window->makeKeyAndOrderFront();
        world.runUntilIdle();
        // Running the queue can change rows or their visibility after the first layout, so the
        // column is laid out once more and the queue drained again.
        content->vlLayoutFlexNow();
        world.runUntilIdle();
    }
    // The shown views of that class.
    std::vector<View*> shownOf(const std::string& className) const
    {
        // Matches the exact class name and skips views hidden by themselves or by an ancestor. The
        // raw pointers are owned by the view tree and are valid while it keeps those views.
        std::vector<View*> found;
        vlForViewAndSubviews(*content, [&](View& view) {
            if (view.className() == className && !view.isHiddenOrHasHiddenAncestor())
                found.push_back(&view);
        });
        return found;
    }
    // Draws the window as it stands to a bitmap of the frame's size, cut to whole pixels, over
    // white. Call it after `show()`, since it reads `window`.
    Bitmap picture() const
    {
        const CGRect frame = window->frame();
        auto bitmap = Bitmap::create(int(frame.size.width), int(frame.size.height));
        EXPECT_TRUE(bitmap.ok());
        platform::graphics::CairoDrawingContext context(*bitmap);
        context.setFillColor(platform::graphics::Color::white());
        context.beginPath();
        context.addRect(CGRectMake(0, 0, frame.size.width, frame.size.height));
        context.fillPath();
        platform::appkit::drawWindow(*window, context, frame);
        return std::move(*bitmap);
    }

    std::shared_ptr<platform::appkit::Window> window;
    std::shared_ptr<QXView> content;
};

} // namespace

TEST_F(DevicesSidebarColumn, EachRowShowsItsKindAndTheOrderButtonOpensTheSheetOverRebuiltRows)
{
    show();
    size_t headers = 0;
    size_t devicesListed = 0;
    for (const auto& row : model->sidebarItems()) {
        // The row's answer is added as 0 or 1, so the totals come from the model and can be held
        // against the views found on screen.
        headers += row->isHeaderRow();
        devicesListed += row->isDeviceRow();
    }
    // Without this an empty sidebar would pass, with 0 views matching 0 rows.
    ASSERT_GT(devicesListed, 0u);
    EXPECT_EQ(shownOf("TNQXDeviceSectionHeaderView").size(), headers);
    EXPECT_EQ(shownOf("TNQXDeviceRowButtonView").size(), devicesListed);

    View* order = nullptr;
    vlForViewAndSubviews(*content, [&](View& view) {
        // The cast makes sure that the view found is a button, not some other view with the same
        // title, so the reference cast before the click cannot throw.
        if (infoText(view, "axTitle") == "Preferred Device Order" && dynamic_cast<QXButtonView*>(&view))
            order = &view;
    });
    ASSERT_TRUE(order);
    EXPECT_EQ(infoText(*order, "qxToolTip"), "Set the order of devices used for the system input and output");
    auto sheet = model->priorityDeviceModel();
    // Syncing first gives a settled row count, so the comparison after the click measures what
    // opening the sheet did.
    sheet->sync();
    const size_t rowsBefore = sheet->deviceItems().size();
    // The click's effects may be queued, so the queue runs before the flag is read.
    dynamic_cast<QXButtonView&>(*order).performClick(nullptr);
    world.runUntilIdle();
    EXPECT_TRUE(model->priorityDeviceSheetPresented());
    EXPECT_EQ(sheet->deviceItems().size(), rowsBefore) << "the rows were rebuilt, not dropped";
    // Closes through the sheet's own model and not the window model's flag, so the expectation
    // below tests the way back from one to the other.
    sheet->close();
    world.runUntilIdle();
    EXPECT_FALSE(model->priorityDeviceSheetPresented()) << "the sheet's close clears the flag";
}

TEST_F(DevicesSidebarColumn, AHeadersChevronTurnsDownWithItsSectionOnASpring)
{
    // Opened before `show()`, so the chevron starts out at 90 degrees.
    model->outputSection()->setExpanded(true);
    show();
    std::shared_ptr<QXMarkupRotationDriver> chevron;
    vlForViewAndSubviews(*content, [&](View& view) {
        QXElement* element = vlHelperMaybe(view);
        // Several views can share the header row as their model, so the search also asks for a
        // driver that follows a value, and keeps the first one.
        if (!chevron && element && element->model() == model->outputSection()->headerRow())
            if (auto driver = QXMarkupRotationDriver::driverFor(view); driver && driver->isValueDriven())
                chevron = driver;
    });
    ASSERT_TRUE(chevron);
    EXPECT_EQ(chevron->targetDegrees(), 90) << "an open section's chevron points down";
    // The target changes as soon as the queue has run, while the drawn angle follows it over time;
    // the two are checked separately.
    toggleSidebarSection(*model->outputSection()->headerRow());
    world.runUntilIdle();
    EXPECT_EQ(chevron->targetDegrees(), 0);
    // Moves the simulated clock, so nothing really waits. Two seconds bring the spring to within
    // half a degree of its target, which is what the tolerance allows.
    world.advance(std::chrono::seconds(2));
    EXPECT_NEAR(chevron->drawDegrees(), 0, 0.5);
    // The same steps the other way, from 0 back to 90, show that the driver can be used again
    // after it has settled.
    toggleSidebarSection(*model->outputSection()->headerRow());
    world.runUntilIdle();
    EXPECT_EQ(chevron->targetDegrees(), 90);
    world.advance(std::chrono::seconds(2));
    EXPECT_NEAR(chevron->drawDegrees(), 90, 0.5);
}

TEST_F(DevicesSidebarColumn, ThePermissionsNoticeShowsTheLinesOfWhatIsMissingAndAlwaysItsButton)
{
    // True means that the permission is missing, not that it is granted.
    struct Case {
        bool bluetooth;
        bool airplay;
    };
    // All four combinations run, each in a window of its own. The last, with nothing missing,
    // shows that the button does not depend on the lines.
    for (const Case& c : {Case {true, true}, Case {true, false}, Case {false, true}, Case {false, false}}) {
        SCOPED_TRACE(std::string(c.bluetooth ? "Bluetooth" : "") + (c.airplay ? " AirPlay" : "") + " missing");
        // The section must be open and the notice visible, and the model synced, before `show()`
        // builds the column.
        model->permissionsSection()->setExpanded(true);
        model->permissionsSection()->setPermissions(c.bluetooth, c.airplay, "Grant “Local Network” access to connect to AirPlay devices.");
        model->setPermissionsVisible(true);
        model->sync();
        show();
        // A line is recognised by the key that governs its showing, and counted only if neither it
        // nor an ancestor is hidden. A line that is present but hidden thus counts as 0.
        const auto linesShown = [&](const char* key) {
            size_t count = 0;
            vlForViewAndSubviews(*content, [&](View& view) {
                count += infoText(view, "qxShowOnKey") == key && !view.isHiddenOrHasHiddenAncestor();
            });
            return count;
        };
        EXPECT_EQ(linesShown("bluetoothPermissionMissing"), c.bluetooth ? 1u : 0u);
        EXPECT_EQ(linesShown("airplayPermissionMissing"), c.airplay ? 1u : 0u);
        size_t buttons = 0;
        vlForViewAndSubviews(*content, [&](View& view) {
            buttons += infoText(view, "qxTitle") == "Open Permissions\u2026" && !view.isHiddenOrHasHiddenAncestor();
        });
        EXPECT_EQ(buttons, 1u);
        // Each round closes its window and drops the pointer before `show()` makes the next. After
        // the last round the destructor finds null and has nothing to close.
        window->close();
        window.reset();
    }
}

TEST_F(DevicesSidebarColumn, ARowWhoseDeviceVanishedSelectsNoDevice)
{
    // Starting from a selected device makes the empty ID below a result of the call, not the state
    // the test began in.
    select(speakers);
    auto gone = TNQXDeviceRowModel::createWithDevice(plain);
    gone->setDevice(nullptr);
    selectSidebarDevice(*model, *gone);
    EXPECT_EQ(model->selectedDeviceID(), "");
    // The counterpart: a row that still has its device selects it by its reference string.
    selectSidebarDevice(*model, *TNQXDeviceRowModel::createWithDevice(mic));
    EXPECT_EQ(model->selectedDeviceID(), mic->reference().string());
}

TEST_F(DevicesSidebarColumn, CollapsingThePermissionsSectionIsStoredUnderItsOwnKeyAndSurvivesARelaunch)
{
    auto permissions = model->permissionsSection();
    // Fixes the starting state, so the toggle on the next line is sure to collapse the section.
    permissions->setExpanded(true);
    toggleSidebarSection(*permissions->headerRow());
    const auto stored = platform::defaults::standardUserDefaults()->objectForKey("permissionsNeededExpanded");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->boolValue(), false);
    // A newly created section of the same kind stands in for a relaunch: it takes its state from
    // the stored flag and not from the section toggled above.
    EXPECT_FALSE(TNQXDeviceSectionModel::create(TNQXDeviceSectionModel::Kind::permissions, "Permission Needed")->expanded());
    auto outputs = model->outputSection();
    // The output section is taken to be open here, so one toggle has to leave a new one collapsed.
    toggleSidebarSection(*outputs->headerRow());
    EXPECT_FALSE(TNQXDeviceSectionModel::create(TNQXDeviceSectionModel::Kind::output, "Output Devices")->expanded());
    EXPECT_EQ(platform::defaults::standardUserDefaults()->objectForKey("permissionsNeededExpanded")->boolValue(), false)
        << "another section keeps to its own flag";
    // Both sections are flipped back, so neither is left collapsed in the standard defaults.
    toggleSidebarSection(*outputs->headerRow());
    toggleSidebarSection(*permissions->headerRow());

    auto orphan = TNQXDeviceRowModel::create(TNQXDeviceRowModel::Kind::header);
    toggleSidebarSection(*orphan);   // no section: nothing to flip, nothing to fail
}

TEST_F(DevicesSidebarColumn, OpenPermissionsShowsThePermissionsWindowAndBringsItForward)
{
    // The permission's type, 5, is the number the window must report as focused below.
    auto manager = CYPermissionsManager::withPermissions({permissionOfType(5, "Bluetooth", false, 1)}, nullptr);
    TNQXDevicesWindowModel::setPermissionsManager(manager);
    auto& application = platform::appkit::Application::shared();
    // The application object is shared, so its count may already be above zero; the test compares
    // with this earlier value.
    const auto activations = application.activationCount();
    openPermissionsFromSidebar(*model);
    ASSERT_TRUE(manager->window());
    EXPECT_TRUE(manager->window()->isVisible());
    EXPECT_EQ(manager->window()->focusedType(), 5);
    EXPECT_GT(application.activationCount(), activations);
    // The window exists and is visible right after the call, but its becoming the key window is
    // checked only once the queue has run.
    world.runUntilIdle();
    EXPECT_TRUE(manager->window()->isKeyWindow()) << "brought forward on the next turn";
    // This window belongs to the manager; the fixture's destructor closes just its own `window`.
    manager->window()->close();
}

TEST_F(DevicesSidebarColumn, DrawnToAPictureAndShownInARealX11Window)
{
    // Hides one output before drawing, so the picture shows the column with a hidden device, the
    // permission lines and a selected row together.
    setHiddenFromUI(*plain, true);
    model->sync();
    model->permissionsSection()->setPermissions(true, true, "Grant “Local Network” access to connect to AirPlay devices.");
    model->setPermissionsVisible(true);
    model->sync();
    select(speakers);
    show();
    const Bitmap drawn = picture();
    // Undone as soon as the picture is taken, before the first assertion that could end the test
    // early.
    setHiddenFromUI(*plain, false);
    const platform::foundation::testing::ScratchFolder folder("devices-sidebar");
    ASSERT_TRUE(drawn.writePNG(folder.path() / "devices-sidebar.png"));
    if (const char* keep = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(drawn.writePNG(std::filesystem::path(keep) / "devices-sidebar.png"));
    }
    // Looks at every second pixel from y = 40 down and stops at the first that differs from the
    // one at (2, 2).
    bool inked = false;
    for (int y = 40; y < drawn.height() && !inked; y += 2)
        for (int x = 0; x < drawn.width() && !inked; x += 2)
            inked = drawn.pixel(x, y) != drawn.pixel(2, 2);
    EXPECT_TRUE(inked) << "the rows are drawn";

    auto server = platform::graphics::testing::XvfbServer::start(drawn.width(), drawn.height());
    // Skipping comes after the checks of the drawing, so those still count where no server can
    // start.
    if (!server)
        GTEST_SKIP() << server.error().message;
    auto shown = platform::graphics::X11Window::open((*server)->displayName(), drawn.width(), drawn.height(), "Audio Devices");
    ASSERT_TRUE(shown) << shown.error().message;
    ASSERT_TRUE((*shown)->present(drawn));
    auto captured = (*shown)->capture();
    ASSERT_TRUE(captured) << captured.error().message;
    // The four points spread from the top corner to near the bottom and must stay inside the
    // column's 240 by 520. Equality is exact, so a shifted or recoloured copy would show.
    for (const auto& [x, y] : {std::pair {2, 2}, std::pair {120, 60}, std::pair {60, 200}, std::pair {200, 500}})
        EXPECT_EQ(captured->pixel(x, y), drawn.pixel(x, y)) << x << "," << y;
}

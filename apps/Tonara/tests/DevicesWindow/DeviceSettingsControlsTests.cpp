// Tests of the settings panes' recurring controls: the mode and channel menus of the shown device, the channel
// pickers' and sample-rate row's disabling, and the texts bound to the mute button and the volume slider.
#include "DeviceSettingsControlsMarkup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "DeviceSettingsTesting.h"
#include "MenuDelayedPerform.h"
#include "MenuStorage.h"
#include "MenuViewEnvironment.h"
#include "QXBuilderRenderer.h"
#include "QXView.h"
#include "TNApplicationMarkup.h"
#include "TNQXWindow.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/WindowDrawing.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/CoreGraphics/X11Window.h"
#include "platform/CoreGraphics/testing/XvfbServer.h"
#include "platform/Foundation/testing/ScratchFolder.h"
#include "QXScriptContext.h"
#include "TNMenu.h"
#include "TNMenuDelegate.h"
#include "TNQXDevicesWindowTexts.h"
#include "TNQXSliderKeyedEntry.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"

using namespace devicesettings_testing;

namespace {

// The rows a backing menu builds of `content`, "✓" before the marked ones.
std::vector<std::string> rowsOf(const AnyMenuView& content)
{
    // The lambda captures `content` by value, so the menu builds from its own copy and does not
    // lean on the caller's reference.
    auto menu = TNMenu::makeBackingMenu("Rows", [content] { return content; });
    auto delegate = std::make_shared<TNMenuDelegate>();
    // The local shared pointer keeps the delegate alive through both calls made on it below.
    menu->setDelegate(delegate);
    // The opening is driven by hand, with nothing on screen. The items are read after this call
    // and before `menuDidClose`, so the rows are those of an open menu.
    delegate->menuWillOpen(*menu);
    std::vector<std::string> rows;
    for (const auto& item : menu->items()) {
        // Separators are left out, so an index into the result counts titled rows: `[1]` of a
        // channel menu is channel 2.
        if (!item->isSeparatorItem())
            rows.push_back((item->state() == platform::appkit::MenuItemState::On ? "✓" : "") + item->title());
    }
    // The titles are already copied into `rows`, so whatever closing does to the items cannot
    // change the answer.
    delegate->menuDidClose(*menu);
    return rows;
}

// The node, or the first below it, that holds `key`.
const QXMarkupNode* holding(const QXMarkupNode& node, const char* key)
{
    // The search is depth first and tests a node before its children, so the outermost holder on
    // the first matching branch wins. The pointer returned points into the caller's tree and is
    // valid as long as that tree is; null means that no node holds the key.
    if (node.attributes.find(key))
        return &node;
    for (const QXMarkupNode& child : node.children) {
        if (const QXMarkupNode* found = holding(child, key))
            return found;
    }
    return nullptr;
}

std::string fixedText(const QXMarkupNode& node, const char* key)
{
    const QXMarkupNode* found = holding(node, key);
    // `find` needs no null check here, because `holding` returns a node only after finding the key
    // in it.
    const std::string* text = found ? found->attributes.find(key)->string() : nullptr;
    return text ? *text : std::string("<none>");
}

// Reads an attribute whose value is a script function, by calling it with `model`. "<no getter>"
// means the key is absent or holds something else; "<not a text>" means the call failed, gave no
// value or gave one that is no string. An empty text is thus a real answer.
std::string boundText(const QXMarkupNode& node, const char* key, const std::shared_ptr<QXModelBase>& model)
{
    const QXMarkupNode* found = holding(node, key);
    auto getter = found ? found->attributes.find(key)->objectAs<QXScriptFunction>() : nullptr;
    if (!getter)
        return "<no getter>";
    auto answer = getter->callWithModel(model);
    // Three checks in this order: the call succeeded, it carries a value, and that value is a
    // string. Each one makes the next dereference valid.
    const std::string* text = answer.ok() && *answer ? (*answer)->string() : nullptr;
    return text ? *text : std::string("<not a text>");
}

// Adds the clean-up of menu state, which is reached through static functions and would otherwise
// carry over into the next test of the same process.
class DeviceSettingsControls : public DeviceSettingsTest {
protected:
    ~DeviceSettingsControls() override
    {
        // Queued work runs first, while the model and the devices still exist; delayed performs
        // still waiting are then cancelled. The base destructor, which releases the model, runs
        // after this body.
        world.runUntilIdle();
        cancelAllPerformRequests();
        MenuStorage::values().clear();
        MenuStorage::registry().clear();
        MenuViewEnvironment::current() = MenuViewEnvironment();
        TNMenuDelegate::resetClassState();
    }
};

TEST_F(DeviceSettingsControls, TheChannelMenusOfferTheDevicesChannelsAndMarkTheCurrentOne)
{
    select(octo);
    // Octo is described with eight output channels laid out 1 to 8, hence eight rows. The flag
    // chooses which channel of the pair is marked: true marks 1, false marks 2.
    EXPECT_EQ(rowsOf(DeviceSettingsControlsMarkup::channelMenu(model, true)),
        (std::vector<std::string> {"✓1", "2", "3", "4", "5", "6", "7", "8"}));
    EXPECT_EQ(rowsOf(DeviceSettingsControlsMarkup::channelMenu(model, false))[1], "✓2");
    select(mic);
    EXPECT_EQ(rowsOf(DeviceSettingsControlsMarkup::channelMenu(model, true)), std::vector<std::string> {"✓1"})
        << "a single channel offers only itself";
    // Without a model the menu can still be built and has no rows.
    EXPECT_TRUE(rowsOf(DeviceSettingsControlsMarkup::channelMenu(nullptr, true)).empty());
}

TEST_F(DeviceSettingsControls, TheModeMenuMarksWhetherThePairIsOutputOnly)
{
    // `budsOut` is one of the two devices that the fixture's `isDual` accepts, so it has a mode to
    // choose.
    select(budsOut);
    EXPECT_EQ(rowsOf(DeviceSettingsControlsMarkup::modeMenu(model)), (std::vector<std::string> {"✓Input & Output", "Output Only"}));
    // The menu is built anew after the write: the titles and their order stay, and the mark alone
    // moves.
    model->setSelectedOutputOnly(true);
    EXPECT_EQ(rowsOf(DeviceSettingsControlsMarkup::modeMenu(model)), (std::vector<std::string> {"Input & Output", "✓Output Only"}));
    // Puts the pair back into the mode the first expectation found it in.
    model->setSelectedOutputOnly(false);
}

TEST_F(DeviceSettingsControls, ThePickersAndTheRatePopupAreDisabledAndDimmedByTheirKeys)
{
    for (const QXMarkupNode& row : DeviceSettingsControlsMarkup::channelPickers()) {
        EXPECT_EQ(fixedText(row, "qxDisableOnKey"), "selectedChannelsDisabled");
        // Asserted, not just expected, since the next line dereferences the node.
        const QXMarkupNode* dimmed = holding(row, "qxDisabledOpacity");
        ASSERT_NE(dimmed, nullptr);
        EXPECT_EQ(dimmed->attributes.find("qxDisabledOpacity")->doubleValue(), std::optional<double>(0.5));
    }
    const std::vector<QXMarkupNode> rate = DeviceSettingsControlsMarkup::sampleRateRow();
    // The size is asserted before `rate[0]` is read, so an empty row ends the test here.
    ASSERT_EQ(rate.size(), 2u);
    EXPECT_EQ(fixedText(rate[0], "qxDisableOnKey"), "device.sampleRateControlDisabled") << "the pop-up reaches the device by its key";
    select(octo);
    // Resolves a dotted path of the same form through the model. Octo is described with a sample
    // rate of 48000, which reads as "48000 Hz".
    EXPECT_EQ(*model->valueForKeyPath("device.sampleRateDisplayString").get<std::string>(), "48000 Hz");
}

TEST_F(DeviceSettingsControls, TheMuteButtonAndVolumeSliderSpeakOfTheShownDevice)
{
    select(mic);
    model->setSelectedMuted(true);
    // The device reads the mute back once the audio system's notice of it arrives.
    world.runUntilIdle();
    // The spacer is merely a carrier: the function under test adds the bindings, and they are then
    // read from the node it returns.
    const QXMarkupNode mute = DeviceSettingsControlsMarkup::withMuteButtonBindings(QXMarkupNode::spacer());
    // The text uses the device's name, "Desk Mic", and not its uid, "Mic". The leading "Muted"
    // depends on the notice handled by the run above.
    EXPECT_EQ(boundText(mute, "axTitleKeyPath", model), "Muted, “Desk Mic”, input mute status");
    EXPECT_EQ(boundText(mute, "qxToolTipKeyPath", model), "Set the mute status of “Desk Mic”");
    EXPECT_EQ(fixedText(mute, "qxDisableOnKey"), "selectedMuteDisabled");
    const QXMarkupNode slider = DeviceSettingsControlsMarkup::withVolumeSliderBindings(QXMarkupNode::spacer());
    EXPECT_EQ(boundText(slider, "axTitleKeyPath", model), "“Desk Mic”, input volume");
    // The microphone is described with volume 0.75, read out as 75%.
    EXPECT_EQ(boundText(slider, "axValueKeyPath", model), "75%");
    // A plain `QXModelBase` is not the window's model, yet the getter answers with an empty
    // string. `boundText` would give "<not a text>" if it failed instead.
    EXPECT_EQ(boundText(slider, "axTitleKeyPath", std::make_shared<QXModelBase>()), "") << "another model reads nothing";
}

} // namespace

namespace {

TEST_F(DeviceSettingsControls, TheBalanceReadoutShowsANumberBeingTypedAndTheGateCombinesAFlagWithARule)
{
    select(speakers);
    // 0.5 has an exact binary form, so the float written here and the double in the expectation
    // stand for the same number.
    model->setSelectedBalance(0.5f);
    EXPECT_EQ(DeviceSettingsControlsMarkup::balanceReadoutText(*model), balanceValueDescription(0.5));
    // While an entry is held for this model and key, the readout follows it and not the stored
    // balance. The entry is in percent, so -25 must read like a balance of -0.25 although 0.5 is
    // still set.
    TNQXSliderKeyedEntry::set(-25, model, "selectedBalance");
    EXPECT_EQ(DeviceSettingsControlsMarkup::balanceReadoutText(*model), balanceValueDescription(-0.25)) << "typed in percent";
    // An empty optional ends the entry, so no typed number is left for this key.
    TNQXSliderKeyedEntry::set(std::nullopt, model, "selectedBalance");

    int asked = 0;
    // The rule counts its calls and answers true from the first one on, so `asked` shows whether
    // the gate consulted it at all.
    const auto rule = [&](TNQXDevicesWindowModel&) { return ++asked > 0; };
    EXPECT_TRUE(DeviceSettingsControlsMarkup::modelKeyGate(*model, "selectedBalanceEnabled", rule));
    EXPECT_EQ(asked, 0) << "a true flag settles it";
    // Here the flag cannot decide, so the true result comes from the rule, and the count goes from
    // 0 to 1.
    EXPECT_TRUE(DeviceSettingsControlsMarkup::modelKeyGate(*model, "selectedPane", rule)) << "a key that is no Boolean asks the rule";
    EXPECT_EQ(asked, 1);
}

TEST_F(DeviceSettingsControls, TheNoticeCardInsetsItsContentOnAFaintRoundedCard)
{
    const QXMarkupNode card = DeviceSettingsControlsMarkup::noticeCardStyle("systemOrange", QXMarkupNode::spacer());
    // The painter is a dictionary nested inside one attribute. Both levels are asserted non-null
    // before the fields are read.
    const platform::foundation::Value* painter = card.attributes.find("qxBackPainter");
    ASSERT_NE(painter, nullptr);
    const auto* fields = painter->dictionary();
    ASSERT_NE(fields, nullptr);
    EXPECT_EQ(fields->find(platform::foundation::Value("qxCornerRadius"))->doubleValue(), std::optional<double>(12));
    EXPECT_EQ(fields->find(platform::foundation::Value("qxStrokeWidth"))->doubleValue(), std::optional<double>(1));
    // Whole values are compared, so the form of the colour counts as well as its name. Fill and
    // frame share the name passed in and differ in the second number, 8 against 18.
    EXPECT_EQ(*fields->find(platform::foundation::Value("qxFillColor")),
        platform::foundation::Value(QXMarkupColor::catalog("systemOrange", 8).info()));
    EXPECT_EQ(*fields->find(platform::foundation::Value("qxFrameColor")),
        platform::foundation::Value(QXMarkupColor::catalog("systemOrange", 18).info()));
}

} // namespace

namespace {

// Shows the controls in a window and draws that window to a bitmap. It inherits the menu clean-up,
// which runs after this class's own destructor.
class DeviceSettingsControlsPicture : public DeviceSettingsControls {
protected:
    DeviceSettingsControlsPicture()
    {
        (void)platform::appkit::Application::shared();
        // The markup and the window class are set up before `show()` renders markup and creates a
        // `TNQXWindow`.
        TNInstallApplicationMarkup();
        TNQXWindow::registerWindowClass();
    }
    ~DeviceSettingsControlsPicture() override
    {
        // `window` is null when a test ends before `show()`. Closing comes before the base
        // destructors, so the views go off screen while their model still exists.
        if (window)
            window->close();
        world.runUntilIdle();
    }

    // The mode pop-up, the channel pickers and the rate row, stacked as a pane stacks them, over the window model.
    void show()
    {
        // With a padding of 10 on each side, 300 by 130 is left for the rows, which stand 8 apart.
        const CGSize size {320, 150};
        std::vector<QXMarkupNode> rows = DeviceSettingsControlsMarkup::bluetoothModePopup();
        for (auto part : {DeviceSettingsControlsMarkup::channelPickers(), DeviceSettingsControlsMarkup::sampleRateRow()})
            rows.insert(rows.end(), part.begin(), part.end());
        const QXMarkupNode stack = QXMarkupNode::stack("vstack", "top", MarkupDictionary {{"h", markupCGFloat(8)}}, "y", {}, rows);
        window = platform::appkit::Window::create<TNQXWindow>(CGRectMake(80, 80, size.width, size.height));
        window->setContentSize(size);
        const QXMarkupNode host = QXMarkupNode::frameHost(size.width, size.height, false, {stack.paddingUniform(10)});
        auto made = QXBuilderRenderer::viewFromMarkup(platform::foundation::Value(host.compileInfo()));
        // Fatal assertions need a function returning void, hence the plain signature. A failure
        // here ends `show()` itself, not the test that called it.
        ASSERT_TRUE(made.ok()) << made.error().message;
        content = std::dynamic_pointer_cast<QXView>(*made);
        ASSERT_TRUE(content);
        // The model is attached before the layout below, so that bound texts and states can count
        // in the sizes.
        vlAttachViewsToModel(*content, model);
        content->setFrame(CGRectMake(0, 0, size.width, size.height));
        window->contentView()->addSubview(content);
        content->vlLayoutFlexNow();
        window->makeKeyAndOrderFront();
        world.runUntilIdle();
    }
    // Draws the window offscreen, without an X server. The bitmap takes the frame's size cut to
    // whole pixels, and the white fill gives undrawn places a definite colour to compare against.
    platform::graphics::Bitmap picture() const
    {
        const CGRect frame = window->frame();
        auto bitmap = platform::graphics::Bitmap::create(int(frame.size.width), int(frame.size.height));
        EXPECT_TRUE(bitmap.ok());
        platform::graphics::CairoDrawingContext context(*bitmap);
        context.setFillColor(platform::graphics::Color::white());
        context.beginPath();
        context.addRect(CGRectMake(0, 0, frame.size.width, frame.size.height));
        context.fillPath();
        platform::appkit::drawWindow(*window, context, frame);
        return std::move(*bitmap);
    }

    // Both are null until `show()` sets them.
    std::shared_ptr<platform::appkit::Window> window;
    std::shared_ptr<QXView> content;
};

TEST_F(DeviceSettingsControlsPicture, DrawnToAPictureAndShownInARealX11Window)
{
    select(octo);
    show();
    const platform::graphics::Bitmap drawn = picture();
    const platform::foundation::testing::ScratchFolder folder("device-settings-controls");
    ASSERT_TRUE(drawn.writePNG(folder.path() / "device-settings-controls.png"));
    // With the variable set, a second copy goes to that directory; without it the test writes to
    // the scratch folder alone.
    if (const char* keep = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(drawn.writePNG(std::filesystem::path(keep) / "device-settings-controls.png"));
    }
    // The labels' column is drawn: some pixel of it differs from the backdrop.
    bool inked = false;
    // Pixel (1, 1) lies inside the padding of 10 and so shows the backdrop. The scan covers x from
    // 10 to 109 and stops at the first pixel that differs.
    for (int y = 10; y < drawn.height() - 10 && !inked; ++y) {
        for (int x = 10; x < 110 && !inked; ++x)
            inked = drawn.pixel(x, y) != drawn.pixel(1, 1);
    }
    EXPECT_TRUE(inked);

    // From here on an X server is needed. If none starts, the test is reported as skipped, after
    // the checks of the drawing have already run.
    auto server = platform::graphics::testing::XvfbServer::start(drawn.width(), drawn.height());
    if (!server)
        GTEST_SKIP() << server.error().message;
    auto shown = platform::graphics::X11Window::open((*server)->displayName(), drawn.width(), drawn.height(), "Device settings");
    ASSERT_TRUE(shown) << shown.error().message;
    ASSERT_TRUE((*shown)->present(drawn));
    auto captured = (*shown)->capture();
    ASSERT_TRUE(captured) << captured.error().message;
    // Exact equality at one corner point and two inner ones, so presenting and capturing must not
    // shift or recolour the picture. All three must stay inside the 320 by 150 content.
    for (const auto& [x, y] : {std::pair {1, 1}, std::pair {60, 40}, std::pair {200, 100}})
        EXPECT_EQ(captured->pixel(x, y), drawn.pixel(x, y)) << x << "," << y;
}

} // namespace

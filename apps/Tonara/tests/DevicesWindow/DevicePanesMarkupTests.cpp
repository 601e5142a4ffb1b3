// Tests of the Audio Devices window's panes as markup over the window model: the percent readouts and their double
// clicks, the volume, maximum and balance rows' keys, the header's and tabs' texts and keys, the shortcut rows and
// lists, the advanced switches and locks, the connection badge's words, and every pane drawn for four kinds of
// device to a picture and shown in a real X11 window of a private Xvfb.
#include "DevicePanesMarkup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "DeviceConnectionBadgeMarkup.h"
#include "DeviceDetailHeaderMarkup.h"
#include "DeviceSettingsTesting.h"
#include "DeviceVolumeMarkup.h"
#include "HDXDevice+TNDeviceLocks.h"
#include "HDXDevice+TNDeviceNames.h"
#include "HDXDeviceLock.h"
#include "QXBuilderAction.h"
#include "QXBuilderRenderer.h"
#include "QXElement.h"
#include "QXHotkeyRecorderView.h"
#include "QXNotificationFocusID.h"
#include "QXScriptContext.h"
#include "QXView.h"
#include "RLYDeviceConnectionState.h"
#include "TNApplicationMarkup.h"
#include "TNQXDeviceHotkeyRowModel.h"
#include "TNQXDevicesWindowTexts.h"
#include "TNQXSliderKeyedEntry.h"
#include "TNQXWindow.h"
#include "VolumeController.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/WindowDrawing.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/CoreGraphics/X11Window.h"
#include "platform/CoreGraphics/testing/XvfbServer.h"
#include "platform/Foundation/testing/ScratchFolder.h"

using namespace devicesettings_testing;
using platform::foundation::Value;

namespace {

// Every node at or below `node` for which `test` holds, in document order.
void collect(const QXMarkupNode& node, const std::function<bool(const QXMarkupNode&)>& test, std::vector<const QXMarkupNode*>& found)
{
    // A node is tested before its children, so matches come out in document order and an outer
    // match precedes those inside it. The pointers lead into the tree itself, so the tree must
    // outlive the list and must not be changed while the list is in use.
    if (test(node))
        found.push_back(&node);
    for (const QXMarkupNode& child : node.children)
        collect(child, test, found);
}

// Searches several trees one after another and joins their matches. The results point into
// `nodes`: a temporary vector passed here is good only until the end of the calling expression, so
// a caller that keeps a result must first keep the vector.
std::vector<const QXMarkupNode*> holdingAll(const std::vector<QXMarkupNode>& nodes, const char* key)
{
    std::vector<const QXMarkupNode*> found;
    for (const QXMarkupNode& node : nodes)
        collect(node, [key](const QXMarkupNode& n) { return n.attributes.find(key) != nullptr; }, found);
    return found;
}

// The first node at or below `node` that holds `key`.
const QXMarkupNode* holding(const QXMarkupNode& node, const char* key)
{
    // The node itself counts, so a key on the outermost node wins over the same key deeper down.
    // Null means that no node holds the key.
    std::vector<const QXMarkupNode*> found;
    collect(node, [key](const QXMarkupNode& n) { return n.attributes.find(key) != nullptr; }, found);
    return found.empty() ? nullptr : found.front();
}

const QXMarkupNode* holding(const std::vector<QXMarkupNode>& nodes, const char* key)
{
    const auto found = holdingAll(nodes, key);
    return found.empty() ? nullptr : found.front();
}

// The first node whose `key` is the text `value`.
const QXMarkupNode* withText(const std::vector<const QXMarkupNode*>& candidates, const char* key, const std::string& value)
{
    // The attribute is dereferenced without a null check, so each candidate must already hold
    // `key`. Both overloads below ensure this by collecting on that same key first. A value that
    // is not a text is passed over.
    for (const QXMarkupNode* node : candidates) {
        const std::string* text = node->attributes.find(key)->string();
        if (text && *text == value)
            return node;
    }
    return nullptr;
}

const QXMarkupNode* withText(const std::vector<QXMarkupNode>& nodes, const char* key, const std::string& value)
{
    return withText(holdingAll(nodes, key), key, value);
}

const QXMarkupNode* withText(const QXMarkupNode& node, const char* key, const std::string& value)
{
    std::vector<const QXMarkupNode*> found;
    collect(node, [key](const QXMarkupNode& n) { return n.attributes.find(key) != nullptr; }, found);
    return withText(found, key, value);
}

std::string textOf(const QXMarkupNode* node, const char* key)
{
    const Value* value = node ? node->attributes.find(key) : nullptr;
    const std::string* text = value ? value->string() : nullptr;
    return text ? *text : std::string("<none>");
}

// The layout entry `entry` of the node ("sizex", "sizey").
std::optional<double> flexNumber(const QXMarkupNode* node, const char* entry)
{
    if (!node)
        return std::nullopt;
    // The dictionary is kept in a local because `field` points into it. A missing entry gives
    // nullopt, which never equals a number, so the comparison in the test fails by itself.
    const MarkupDictionary flex = node->flex();
    const Value* field = flex.find(Value(entry));
    return field ? field->doubleValue() : std::nullopt;
}

// Runs the getter stored at `key` against `model` and returns its text, which is how the tests
// read a bound label without drawing it. The two markers tell a missing getter from one that
// failed or answered something other than a text.
std::string bound(const QXMarkupNode* node, const char* key, const std::shared_ptr<QXModelBase>& model)
{
    const Value* value = node ? node->attributes.find(key) : nullptr;
    auto getter = value ? value->objectAs<QXScriptFunction>() : nullptr;
    if (!getter)
        return "<no getter>";
    // `text` points into `answer`, so the answer has to stay in a local until the return statement
    // has copied the string.
    auto answer = getter->callWithModel(model);
    const std::string* text = answer.ok() && *answer ? (*answer)->string() : nullptr;
    return text ? *text : std::string("<not a text>");
}

// The painter dictionary at `key` of the node, and the entry `field` of it (or of its style `style`).
const platform::foundation::Dictionary* painterOf(const QXMarkupNode* node, const char* key)
{
    const Value* value = node ? node->attributes.find(key) : nullptr;
    if (!value)
        return nullptr;
    // A painter may be held as a painter object or as a plain dictionary, and both forms are
    // accepted. The result points into what the node holds, so the node must outlive it.
    if (auto painter = value->objectAs<QXMarkupPainter>())
        return &painter->attributes;
    return value->dictionary();
}

// Without `style` this reads painter, qxEdgeInsets, edge. With a style it first steps into that
// entry: insetOf(track, "r", "on") reads track, "on", qxEdgeInsets, "r". Any missing step gives
// nullopt, not 0, so an absent inset is not mistaken for a zero one.
std::optional<double> insetOf(const platform::foundation::Dictionary* painter, const char* edge, const char* style = nullptr)
{
    if (!painter)
        return std::nullopt;
    if (style) {
        const Value* styled = painter->find(Value(style));
        painter = styled ? styled->dictionary() : nullptr;
        if (!painter)
            return std::nullopt;
    }
    const Value* insets = painter->find(Value("qxEdgeInsets"));
    const auto* fields = insets ? insets->dictionary() : nullptr;
    const Value* field = fields ? fields->find(Value(edge)) : nullptr;
    return field ? field->doubleValue() : std::nullopt;
}

class DevicePanes : public DeviceSettingsTest {
protected:
    // GoogleTest builds a new fixture for each test, so these three calls run once per test and
    // must bear being repeated. They come before any test body because show() creates a TNQXWindow
    // and builds views from markup.
    DevicePanes()
    {
        (void)platform::appkit::Application::shared();
        TNInstallApplicationMarkup();
        TNQXWindow::registerWindowClass();
    }
    ~DevicePanes() override
    {
        // The typed number is set through a static function and not through a member of this
        // fixture, so it is cleared here even if a test stopped early. The window closes next, and
        // the loop runs last so that work queued by closing is done while the members still exist.
        TNQXSliderKeyedEntry::set(std::nullopt, model, "selectedVolume");
        if (window)
            window->close();
        world.runUntilIdle();
    }

    // Runs the double-click action of the first node holding one, with a view bound to the window model.
    void doubleClick(const std::vector<QXMarkupNode>& nodes)
    {
        const QXMarkupNode* button = holding(nodes, "qxBuilderDoubleClickAction");
        // A failed ASSERT returns from this helper only; the calling test carries on with its next
        // line. A test therefore also has to check the effect it expects from the double click.
        ASSERT_NE(button, nullptr);
        auto action = QXBuilderAction::fromValue(button->attributes.find("qxBuilderDoubleClickAction"));
        ASSERT_TRUE(action);
        // The action gets a bare view in no window, and its enabled state is not consulted. A row
        // that is disabled for the user still runs its action here, so whatever refuses the change
        // must sit behind the click.
        auto view = std::make_shared<QXView>(CGRectMake(0, 0, 80, 20));
        ASSERT_TRUE(view);
        // The model is attached before the action is performed, since the view is the one thing
        // handed to the action and so its only way to the model from here.
        vlAttachViewsToModel(*view, model);
        action->performWithView(view);
        world.runUntilIdle();
    }

    void show(const CGSize size = {600, 460})
    {
        // A test may call this several times, once per device or pane. The earlier window is
        // closed first, so no more than one window of this fixture is open.
        if (window)
            window->close();
        window = platform::appkit::Window::create<TNQXWindow>(CGRectMake(80, 80, size.width, size.height));
        window->setContentSize(size);
        const QXMarkupNode host = QXMarkupNode::frameHost(size.width, size.height, false, {DevicePanesMarkup::detailColumn()});
        auto made = QXBuilderRenderer::viewFromMarkup(Value(host.compileInfo()));
        ASSERT_TRUE(made.ok()) << made.error().message;
        content = std::dynamic_pointer_cast<QXView>(*made);
        ASSERT_TRUE(content);
        // The markup names model keys for its values and visibility, so the model is attached
        // before the first layout and before the window appears.
        vlAttachViewsToModel(*content, model);
        content->setFrame(CGRectMake(0, 0, size.width, size.height));
        window->contentView()->addSubview(content);
        content->vlLayoutFlexNow();
        window->makeKeyAndOrderFront();
        world.runUntilIdle();
        // Laid out a second time because the work run by the loop may have changed texts or shown
        // and hidden rows since the first pass. Pictures and walks over the views need the final
        // places.
        content->vlLayoutFlexNow();
    }
    platform::graphics::Bitmap picture() const
    {
        const CGRect frame = window->frame();
        auto bitmap = platform::graphics::Bitmap::create(int(frame.size.width), int(frame.size.height));
        // An ASSERT cannot be used here because the function returns a value, so a failed creation
        // is recorded with EXPECT.
        EXPECT_TRUE(bitmap.ok());
        platform::graphics::CairoDrawingContext context(*bitmap);
        // The whole picture is painted white first, so pixels the window leaves undrawn have a
        // known colour, and the later comparison with a background pixel has a fixed ground.
        context.setFillColor(platform::graphics::Color::white());
        context.beginPath();
        context.addRect(CGRectMake(0, 0, frame.size.width, frame.size.height));
        context.fillPath();
        platform::appkit::drawWindow(*window, context, frame);
        // `*bitmap` belongs to a local result object and is not moved implicitly, so the move is
        // spelled out to hand over the bitmap without a copy.
        return std::move(*bitmap);
    }

    // The window of the latest show(), replaced by the next call and closed by the destructor. It
    // is empty in tests that read the markup without drawing.
    std::shared_ptr<platform::appkit::Window> window;
    // The root view built from the markup, which is the starting point for tests that walk the
    // drawn views.
    std::shared_ptr<QXView> content;
};

TEST_F(DevicePanes, TheReadoutShowsTheTypedNumberAsTypedElseTheHundredfoldRoundedAwayFromZero)
{
    select(speakers);
    const std::vector<QXMarkupNode> faces = DeviceVolumeMarkup::percentReadout("selectedVolume", "selectedVolumeDisabled", "selectedVolume");
    ASSERT_EQ(faces.size(), 2u);
    // 0.125 and 0.375 are exact in binary, so their hundredfolds are true halves: 12.5 must read
    // 13 and 37.5 must read 38. Rounding halves to even would give 12 for the first, so that case
    // is the one that tells the two rules apart.
    const struct {
        float volume;
        const char* shown;
    } cases[] = {{0.25f, "25"}, {1.0f, "100"}, {0.125f, "13"}, {0.375f, "38"}, {0.0f, "0"}};
    for (const auto& c : cases) {
        VolumeController::forDevice(speakers)->setUserSetVolume(c.volume);
        world.runUntilIdle();
        for (const QXMarkupNode& face : faces)
            EXPECT_EQ(bound(holding(face, "qxValueKey"), "qxValueKey", model), c.shown) << c.volume;
    }
    // The last case left the volume at 0, so a "45" can come only from the typed entry. The entry
    // is kept per model and key, which is why the unrelated model on the following check does not
    // see it.
    TNQXSliderKeyedEntry::set(45, model, "selectedVolume");
    EXPECT_EQ(bound(holding(faces, "qxValueKey"), "qxValueKey", model), "45") << "a number being typed shows before the model changes";
    EXPECT_EQ(bound(holding(faces, "qxValueKey"), "qxValueKey", std::make_shared<QXModelBase>()), "") << "another model reads nothing";

    // The disabled key swaps the faces; both show the same number in fixed-width digits, "%" apart.
    EXPECT_EQ(textOf(&faces[0], "qxHideOnKey"), "selectedVolumeDisabled");
    EXPECT_EQ(textOf(&faces[1], "qxShowOnKey"), "selectedVolumeDisabled");
    for (const auto& [face, colour] : {std::pair {&faces[0], "AccentColor"}, std::pair {&faces[1], "secondaryContent"}}) {
        const QXMarkupNode* sign = withText(*face, "qxDefaultValue", "%");
        const QXMarkupNode* number = holding(*face, "qxValueKey");
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(flexNumber(number, "sizex"), 32);
        // `sign` has not been checked for null, but painterOf accepts a null node and returns
        // null, so a missing percent sign ends at the assertion below.
        for (const QXMarkupNode* label : {number, sign}) {
            const auto* fore = painterOf(label, "qxForePainter");
            ASSERT_NE(fore, nullptr) << colour;
            EXPECT_EQ(*fore->find(Value("qxFontFamily"))->string(), "SystemMonoDigits");
            EXPECT_EQ(*fore->find(Value("qxFontColor")), Value(QXMarkupColor::catalog(colour).info()));
        }
    }
}

TEST_F(DevicePanes, DoubleClickingAReadoutResetsOnlyWhileItsSliderIsUsable)
{
    select(speakers);
    // Maximum 0.6 and volume 0.2 are set apart on purpose: the first double click has to move 0.2
    // to 0.6, a result that neither doing nothing nor going to full volume would give.
    model->setSelectedMaxVolume(0.6f);
    VolumeController::forDevice(speakers)->setUserSetVolume(0.2);
    world.runUntilIdle();
    const std::vector<QXMarkupNode> volume = DeviceVolumeMarkup::outputVolumeRow();
    // The third part of the row is wrapped in a vector of its own, so the helper finds the
    // readout's action and not one that might stand earlier in the row.
    doubleClick({volume[2]});
    EXPECT_NEAR(model->selectedVolume(), 0.6, 1e-4) << "the volume goes to the maximum";
    doubleClick(DeviceVolumeMarkup::maxVolumeRow());
    EXPECT_FLOAT_EQ(model->selectedMaxVolume(), 1.0f) << "the maximum goes back to full";
    EXPECT_NEAR(model->selectedVolume(), 0.6, 1e-4) << "the volume stays below a raised maximum";

    // A microphone has no maximum: its readout's double click changes nothing.
    select(mic);
    EXPECT_TRUE(read<bool>("selectedMaxVolumeDisabled"));
    // The value is read before the click instead of being assumed, so the check holds whatever
    // maximum the model reports for a device that has none.
    const float micMax = model->selectedMaxVolume();
    doubleClick(DeviceVolumeMarkup::maxVolumeRow());
    EXPECT_FLOAT_EQ(model->selectedMaxVolume(), micMax);

    // A microphone without a volume control, and no device at all: nothing happens and nothing breaks.
    select(bare);
    EXPECT_TRUE(read<bool>("selectedVolumeDisabled"));
    doubleClick({volume[2]});
    select(nullptr);
    for (const auto& row : {DeviceVolumeMarkup::outputVolumeRow(), DeviceVolumeMarkup::maxVolumeRow(), DeviceVolumeMarkup::balanceRow()})
        doubleClick(row);
    // With nothing selected the model answers a volume of 1.0. The double clicks on the three rows
    // before this must neither fail nor alter that.
    EXPECT_FLOAT_EQ(model->selectedVolume(), 1.0f);
}

TEST_F(DevicePanes, TheBalanceReadoutNamesTheSideAndItsDoubleClickCentresALockedBalanceToo)
{
    select(speakers);
    const std::vector<QXMarkupNode> row = DeviceVolumeMarkup::balanceRow();
    const QXMarkupNode* readout = holding(row[1], "qxValueKey");
    // The sign picks the side: negative is left, positive is right. 0.005 reads "Centered" and not
    // "Right, 1%", so values very near the middle count as the middle. The range ends at 1 in
    // size, shown as 100%.
    const struct {
        float balance;
        const char* words;
    } cases[] = {{0.005f, "Centered"}, {0.3f, "Right, 30%"}, {-1.0f, "Left, 100%"}, {-0.25f, "Left, 25%"}};
    for (const auto& c : cases) {
        model->setSelectedBalance(c.balance);
        world.runUntilIdle();
        EXPECT_EQ(bound(readout, "qxValueKey", model), c.words) << c.balance;
        EXPECT_EQ(bound(holding(row, "axValueKeyPath"), "axValueKeyPath", model), c.words) << c.balance;
    }
    // Calls the wording directly, without the model: 0.015 is 1.5 percent and reads 2%. Together
    // with 0.005 above, this places the change from "Centered" to a side between the two values.
    EXPECT_EQ(balanceValueDescription(0.015), "Right, 2%");
    const QXMarkupNode* slider = holding(row, "qxDetents");
    ASSERT_NE(slider, nullptr) << "the slider snaps at its detents";
    EXPECT_EQ(textOf(slider, "qxDisableOnKey"), "selectedBalanceDisabled");
    EXPECT_EQ(textOf(slider, "qxStylesKeyPath"), "selectedVolumeStyles");
    EXPECT_EQ(bound(slider, "axTitleKeyPath", model), "“Speakers”, balance");

    // The balance is moved off centre before the lock is set, so the lock begins with 0.5 and the
    // double click has something to undo.
    model->setSelectedBalance(0.5f);
    model->setLockState(LockedSettings::balance, true);
    world.runUntilIdle();
    doubleClick(row);
    // Three debounce spans give the lock time to react to the change. The centre must still stand
    // afterwards, and the lock's record must hold 0.0 in place of 0.5, as the next lines read.
    world.advance(TNDeviceLockDebounce * 3);
    world.runUntilIdle();
    EXPECT_NEAR(speakers->balance(), 0.0, 1e-4) << "the lock holds the centre";
    // Held: the record is made afresh for each call.
    const auto record = lockedSettingsRecord(*speakers);
    const Value* locked = record.find(Value("balance"));
    ASSERT_NE(locked, nullptr);
    EXPECT_EQ(locked->dictionary()->find(Value("value"))->doubleValue(), std::optional<double>(0.0));
    model->setLockState(LockedSettings::balance, false);

    // An input has no balance: the double click leaves it alone.
    select(mic);
    EXPECT_TRUE(read<bool>("selectedBalanceDisabled"));
    // The row was built while the speakers were selected and is used again for the microphone.
    // This works because the markup holds keys and getters that look at the model when called, not
    // at the device chosen when it was built.
    doubleClick(row);
}

TEST_F(DevicePanes, TheVolumeRowsCarryTheKeysTheSliderAndItsNeighboursRelyOn)
{
    const std::vector<QXMarkupNode> output = DeviceVolumeMarkup::outputVolumeRow();
    const std::vector<QXMarkupNode> input = DeviceVolumeMarkup::inputVolumeRow();
    const std::vector<QXMarkupNode> maximum = DeviceVolumeMarkup::maxVolumeRow();
    // Each of these rows has three parts in a fixed order: the label at 0, the slider at 1 and the
    // readout at 2. The checks below index by that order, so adding or moving a part means
    // changing them too.
    ASSERT_EQ(output.size(), 3u);
    ASSERT_EQ(input.size(), 3u);
    ASSERT_EQ(maximum.size(), 3u);

    EXPECT_EQ(textOf(&output[1], "qxVolumeLimitKey"), "selectedMaxVolume");
    EXPECT_EQ(holding(input, "qxVolumeLimitKey"), nullptr) << "only the output row draws the maximum";
    EXPECT_EQ(holding(maximum, "qxVolumeLimitKey"), nullptr);
    // The output and input sliders use the same two keys. The direction is not in the key: the
    // model answers for the device and pane being edited. The maximum has a value key and a
    // disabling key of its own.
    for (const auto& [slider, key, disabled] : {std::tuple {&output[1], "selectedVolume", "selectedVolumeDisabled"},
             std::tuple {&input[1], "selectedVolume", "selectedVolumeDisabled"},
             std::tuple {&maximum[1], "selectedMaxVolume", "selectedMaxVolumeDisabled"}}) {
        EXPECT_EQ(textOf(slider, "qxValueKey"), key);
        EXPECT_EQ(textOf(slider, "qxDisableOnKey"), disabled);
        EXPECT_EQ(slider->attributes.find("qxDisableSliderAnimation")->boolValue(), true);
        const auto* track = painterOf(slider, "qxTrackPainter");
        EXPECT_EQ(insetOf(track, "l"), 8) << key;
        EXPECT_EQ(insetOf(track, "r"), 8) << key;
        EXPECT_EQ(insetOf(track, "l", "on"), 8) << key << ": the filled part starts inside the track";
        // The filled part shares the track's left inset of 8 but has none on its right. An
        // explicit 0 is required here, since a missing inset would come back as nullopt and fail.
        EXPECT_EQ(insetOf(track, "r", "on"), 0) << key;
    }
    // The limit drawing has the same right inset of 8 as the track it belongs to.
    EXPECT_EQ(insetOf(painterOf(&output[1], "qxLimitPainter"), "r"), 8);
    EXPECT_EQ(textOf(&output[1], "qxStylesKeyPath"), "selectedVolumeStyles");

    // The maximum reports while dragged and can be brought into focus by its notification.
    const auto* dragger = maximum[1].attributes.find("qxDragger");
    ASSERT_NE(dragger, nullptr);
    // The dragger is recognised by finding its class name within the value's description, so the
    // rest of that description may change freely.
    EXPECT_NE(dragger->description().find("TNQXLiveSliderDragger"), std::string::npos);
    auto focus = maximum[1].attributes.find("qxNotificationFocusID")->objectAs<QXNotificationFocusID>();
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus->resolve()(model), std::optional<std::string>("com.velmora.tonara.notification.MaxVolumeLimit"));

    // Readouts: 80 wide, 20 high beside the volume and 22 beside the maximum; the warning symbol dims with its slider.
    EXPECT_EQ(flexNumber(holding(output[2], "qxBuilderDoubleClickAction"), "sizey"), 20);
    EXPECT_EQ(flexNumber(holding(maximum[2], "qxBuilderDoubleClickAction"), "sizey"), 22);
    const QXMarkupNode* dimmed = holding(maximum[0], "qxDisabledOpacity");
    ASSERT_NE(dimmed, nullptr);
    EXPECT_EQ(dimmed->attributes.find("qxDisabledOpacity")->doubleValue(), std::optional<double>(0.5));

    // The label follows the device the pane edits: a dual device's input pane says input.
    select(budsOut, TNDeviceDetailPane::input);
    // The output half of the pair is what is selected, yet the text says input, so the label goes
    // by the pane. With no device at all it falls back to "Output Volume:" and the maximum reads
    // 100%.
    EXPECT_EQ(bound(&output[0].children[1], "qxValueKey", model), "Input Volume:");
    select(nullptr);
    EXPECT_EQ(bound(&output[0].children[1], "qxValueKey", model), "Output Volume:");
    EXPECT_EQ(bound(&maximum[1], "axValueKeyPath", model), "100%");
}

TEST_F(DevicePanes, TheHeaderSpeaksOfTheDeviceAndTheTabsShowByKeyWithinAFixedSize)
{
    const std::vector<QXMarkupNode> header = DeviceDetailHeaderMarkup::identityHeader();
    select(nullptr);
    // The header was built once, before any selection, and its texts are getters. With no device
    // the name is empty and the quotation marks stay around nothing; after the microphone is
    // selected the same nodes give its name.
    EXPECT_EQ(bound(holding(header[0], "axTitleKeyPath"), "axTitleKeyPath", model), "Device nickname, “”");
    EXPECT_EQ(bound(&header[2], "axTitleKeyPath", model), "“” icon");
    EXPECT_EQ(bound(&header[2], "qxToolTipKeyPath", model), "Select an icon for “”");
    select(mic);
    EXPECT_EQ(bound(&header[2], "axTitleKeyPath", model), "“Desk Mic” icon");
    EXPECT_EQ(textOf(holding(header[0], "qxPlaceholderString"), "qxValueKey"), "device.nickname");
    EXPECT_EQ(textOf(&header[2], "qxValueKey"), "symbolPickerPresented") << "the popover host writes the flag back when it closes";
    EXPECT_EQ(textOf(&header[2], "axPopoverTitle"), "Icons");

    // The title: a nickname of only spaces counts as set.
    setNickname(*mic, std::string("  "));
    world.runUntilIdle();
    const std::vector<QXMarkupNode> title = DeviceDetailHeaderMarkup::titleBarContent();
    EXPECT_EQ(textOf(&title[0], "qxValueKey"), "deviceHeaderTitle");
    // The title is the device's name followed by the nickname in parentheses. Two spaces are
    // neither trimmed nor treated as empty, so both of them appear between the parentheses.
    EXPECT_EQ(read<std::string>("deviceHeaderTitle"), "Desk Mic (  )");
    setNickname(*mic, std::nullopt);

    const std::vector<QXMarkupNode> tabs = DeviceDetailHeaderMarkup::paneTabBar();
    ASSERT_EQ(tabs.size(), 3u);
    EXPECT_EQ(flexNumber(&tabs[1], "sizex"), 360);
    EXPECT_EQ(flexNumber(&tabs[1], "sizey"), 24);
    const struct {
        const char* title;
        const char* shownKey;
        const char* spoken;
    } segments[] = {{"Input", "canShowInputPane", "Input device settings"}, {"Output", "canShowOutputPane", "Output device settings"},
        {"Shortcuts", "canShowShortcutsPane", "Shortcuts device settings"}, {"Advanced", "canShowAdvancedPane", "Advanced device settings"}};
    for (const auto& segment : segments) {
        // A segment is found by its spoken text, the visible title followed by "device settings",
        // at any depth of the tab bar. The visible title in the table serves only to name the
        // segment in a failure message.
        const QXMarkupNode* node = withText(tabs, "axTitle", segment.spoken);
        ASSERT_NE(node, nullptr) << segment.title;
        EXPECT_EQ(textOf(node, "qxShowOnKey"), segment.shownKey);
    }
}

TEST_F(DevicePanes, ShortcutRowsSpeakTheirActionAndTheDevicesKeyAndDimWhenDisabled)
{
    auto row = TNQXDeviceHotkeyRowModel::create();
    row->setTitle("Toggle Mute:");
    row->setDevice(speakers);
    // The row's title ends in a colon for display; the spoken form drops it and adds "shortcut",
    // so "Toggle Mute:" becomes "Toggle Mute shortcut".
    EXPECT_EQ(DevicePanesMarkup::shortcutRecorderTitle(*row), "Toggle Mute shortcut");
    {
        // This separate device is built from the archive of `bare`, and the block's end drops the
        // only reference the test holds. The row must then answer an empty value while its title,
        // which does not depend on the device, stays the same.
        auto released = HDXDevice::initWithArchive(bare->archive());
        ASSERT_NE(released, nullptr);
        row->setDevice(released);
    }
    EXPECT_EQ(DevicePanesMarkup::shortcutRecorderValue(*row), "") << "a released device has no key";
    EXPECT_EQ(DevicePanesMarkup::shortcutRecorderTitle(*row), "Toggle Mute shortcut");

    const QXMarkupNode shortcut = DevicePanesMarkup::shortcutRow();
    EXPECT_EQ(shortcut.attributes.find("qxDisabledOpacity")->doubleValue(), std::optional<double>(0.5));
    const QXMarkupNode* recorder = holding(shortcut, "qxHotkeyRecorderCompact");
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(flexNumber(holding(shortcut, "axValueKeyPath"), "sizex"), 220);
    EXPECT_EQ(textOf(holding(shortcut, "qxDisableOnKey"), "qxDisableOnKey"), "disabled");
    // This getter is called with the row model, not the window model: a shortcut row's markup is
    // repeated for the items of a list, each being the model of its own row.
    EXPECT_EQ(bound(holding(shortcut, "axTitleKeyPath"), "axTitleKeyPath", row), "Toggle Mute shortcut");

    // One list for a device of one direction, two (input first, 30 apart) for a dual device.
    const std::vector<QXMarkupNode> pane = DevicePanesMarkup::shortcutsPaneContent();
    ASSERT_EQ(pane.size(), 2u);
    EXPECT_EQ(textOf(&pane[0], "qxShowOnKey"), "selectedNotDual");
    EXPECT_EQ(textOf(&pane[1], "qxShowOnKey"), "selectedDeviceIsDualDevice");
    ASSERT_EQ(pane[1].children.size(), 2u);
    // The rows are not children in the markup. The list names the key path of its items in its
    // child provider, and that path is what tells the input list from the output list.
    const auto items = [](const QXMarkupNode& list) {
        const auto* provider = list.attributes.find("qxChildProvider")->dictionary();
        return *provider->find(Value("itemsKeyPath"))->string();
    };
    EXPECT_EQ(items(pane[1].children[0]), "selectedHotkeyInputItems");
    EXPECT_EQ(items(pane[1].children[1]), "selectedHotkeyOutputItems");
    EXPECT_EQ(pane[1].flex().find(Value("gap"))->dictionary()->find(Value("h"))->doubleValue(), std::optional<double>(30));
    EXPECT_EQ(flexNumber(&pane[0], "sizex"), 400);
}

TEST_F(DevicePanes, TheShortcutsPaneDrawsARowForEachOfTheDevicesShortcutsInputFirst)
{
    // The speakers take the single list and the pair takes the two lists, so both layouts of the
    // pane are drawn.
    for (const auto& device : {speakers, budsOut}) {
        SCOPED_TRACE(device->displayName());
        select(device);
        model->setValueForKey(std::string("shortcuts"), "selectedPane");
        world.runUntilIdle();
        show();
        // The shown rows' titles, top to bottom, each beside a recorder of its own.
        std::vector<std::pair<double, std::string>> shown;
        size_t recorders = 0;
        vlForViewAndSubviews(*content, [&](platform::appkit::View& view) {
            auto* markup = dynamic_cast<QXView*>(&view);
            // The lists for both layouts are part of the view tree, so views that are hidden, or
            // lie inside a hidden one, are skipped. Otherwise rows of the layout not in use would
            // be counted.
            if (!markup || view.isHiddenOrHasHiddenAncestor())
                return;
            // Counted before the label test below, because a recorder view is not the title label.
            // The comparison gives 0 or 1, which is added to the count.
            recorders += dynamic_cast<QXHotkeyRecorderView*>(&view) != nullptr;
            const auto* key = markup->vlInfo() ? markup->vlInfo()->objectForKey("qxValueKey") : nullptr;
            const auto value = markup->vlViewValue();
            // A row's title label is known by its value key being exactly "title"; the text comes
            // from the view's current value. Its height is taken in window coordinates, so labels
            // from different rows and lists can be compared.
            if (key && key->string() && *key->string() == "title" && value && value->string())
                shown.emplace_back(view.convertRectToView(view.bounds(), nullptr).origin.y, *value->string());
        });
        std::vector<std::string> expected;
        const bool dual = device == budsOut;
        // The expected titles come from the model's lists, the input list before the output list
        // for the pair. A shortcut added to the model is thus expected on screen without a change
        // here.
        for (const auto* rows : dual ? std::vector {&model->selectedHotkeyInputItems(), &model->selectedHotkeyOutputItems()}
                                     : std::vector {&model->selectedHotkeyItems()})
            for (const auto& row : *rows)
                expected.push_back(row->title());
        // Without this, a model with no rows and a pane with no rows would compare as equal and
        // the test would pass without having seen anything.
        ASSERT_FALSE(expected.empty());
        // Window coordinates run upwards: the top row has the highest origin.
        std::sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        std::vector<std::string> titles;
        for (const auto& [y, title] : shown)
            titles.push_back(title);
        EXPECT_EQ(titles, expected);
        EXPECT_EQ(recorders, expected.size());
    }
}

TEST_F(DevicePanes, TheMuteButtonShowsTheDevicesSpeakerOrMicrophoneTintedWhileMuted)
{
    for (const auto& device : {speakers, mic}) {
        const bool input = device == mic;
        SCOPED_TRACE(device->displayName());
        select(device);
        world.runUntilIdle();
        show();
        // The glyphs shown (the pane keeps a hidden body of the other direction).
        std::vector<QXView*> microphones;
        std::vector<QXView*> speakerRings;
        vlForViewAndSubviews(*content, [&](platform::appkit::View& view) {
            auto* markup = dynamic_cast<QXView*>(&view);
            const auto& info = markup ? markup->vlInfo() : nullptr;
            if (!info || view.isHiddenOrHasHiddenAncestor())
                return;
            // Each glyph is recognised by an attribute of its own: the microphone by its symbol
            // replacement, the speaker by the key its rings are drawn from. A selected device must
            // show exactly one of the right kind and none of the other.
            if (info->hasKey("qxSymbolReplacementOn"))
                microphones.push_back(markup);
            if (info->stringForKey("qxDisplayValueKey") == "selectedMuteSpeaker.ringsImage")
                speakerRings.push_back(markup);
        });
        EXPECT_EQ(microphones.size(), input ? 1u : 0u);
        EXPECT_EQ(speakerRings.size(), input ? 0u : 1u);
        if (!input)
            continue;
        // Both states are set on the same drawn view without another show(), so the value has to
        // follow the model live. Ending with false leaves the device unmuted.
        for (bool muted : {true, false}) {
            model->setSelectedMuted(muted);
            world.runUntilIdle();
            EXPECT_EQ(microphones.front()->vlViewValue(), Value(muted)) << "the glyph's tint follows the device's mute";
        }
    }
}

TEST_F(DevicePanes, TheAdvancedPaneNamesItsLocksAndFocusesThemByTheShownDevice)
{
    const std::vector<QXMarkupNode> advanced = DevicePanesMarkup::advancedPaneContent();
    ASSERT_EQ(advanced.size(), 3u);
    EXPECT_EQ(textOf(&advanced[0], "qxShowOnKey"), "selectedDeviceIsOutput");
    EXPECT_EQ(textOf(&advanced[1], "qxShowOnKey"), "selectedDeviceIsOutput");
    EXPECT_EQ(advanced[2].attributes.find("qxShowOnKey"), nullptr) << "the locks show for every device";

    select(speakers);
    // The last column is the word that ends the focus identifier, and it is not always the title:
    // "Lock Sample Rate" is the control's title, but its identifier ends in "Sample rate" with a
    // small r.
    const struct {
        const char* title;
        const char* disabledKey;
        const char* help;
        const char* word;
    } locks[] = {{"Volume", "lockVolumeDisabled", "Keeps other apps from changing the volume", "Volume"},
        {"Balance", "lockBalanceDisabled", "Keeps other apps from changing the balance", "Balance"},
        {"Sample Rate", "lockSampleRateDisabled", "Keeps other apps from changing the sample rate", "Sample rate"},
        {"Source", "lockSourceDisabled", "Keeps other apps from changing the source", "Source"},
        {"Mute", "lockMuteDisabled", "Keeps other apps from changing the mute", "Mute"}};
    for (const auto& lock : locks) {
        const QXMarkupNode* box = withText(advanced[2], "axTitle", std::string("Lock ") + lock.title);
        ASSERT_NE(box, nullptr) << lock.title;
        EXPECT_EQ(textOf(box, "axHelp"), lock.help);
        EXPECT_EQ(textOf(box, "qxDisableOnKey"), lock.disabledKey);
        auto focus = box->attributes.find("qxNotificationFocusID")->objectAs<QXNotificationFocusID>();
        ASSERT_TRUE(focus);
        // The identifier is the device's reference text followed directly by the lock's word, so
        // the same lock has a different identifier on another device. It is resolved from the
        // model at call time.
        EXPECT_EQ(focus->resolve()(model), speakers->reference().string() + lock.word);
        EXPECT_EQ(focus->resolve()(nullptr), std::nullopt) << "no identifier without the window model";
    }
    select(nullptr);
    auto focus = withText(advanced[2], "axTitle", "Lock Mute")->attributes.find("qxNotificationFocusID")->objectAs<QXNotificationFocusID>();
    EXPECT_EQ(focus->resolve()(model), std::nullopt) << "no identifier without a device";
    for (const char* key : {"lockVolumeDisabled", "lockBalanceDisabled", "lockMuteDisabled"})
        EXPECT_TRUE(read<bool>(key)) << key;

    // A set lock stays shown, disabled, on a device that lacks the control.
    select(speakers);
    model->setLockState(LockedSettings::muted, true);
    world.runUntilIdle();
    EXPECT_TRUE(read<bool>("lockMute"));
    model->setLockState(LockedSettings::muted, false);
    select(plain);
    EXPECT_TRUE(read<bool>("lockMuteDisabled"));

    select(speakers);
    // The control is found by its help text, which names no device, while its title is a getter
    // that puts in the name of the selected one.
    EXPECT_EQ(bound(withText(advanced[0], "axHelp", "Turns Audio Processing on or off."), "axTitleKeyPath", model),
        "Audio processing for “Speakers”");
}

TEST_F(DevicePanes, TheConnectionBadgeSaysTheStateOfTheDeviceThePaneShows)
{
    // The badge functions accept a missing device: the name becomes empty and the state reads as
    // ready to connect.
    EXPECT_EQ(connectionBadgeTitle(nullptr), "“” connection status");
    EXPECT_EQ(connectionBadgeValue(nullptr), "Ready To Connect");
    EXPECT_EQ(connectionBadgeToolTip(nullptr), "Connect to “”");

    setAwaitingActivity(*speakers, true);
    EXPECT_EQ(connectionState(*speakers), RLYDeviceConnectionState::awaitingActivity);
    EXPECT_EQ(connectionBadgeValue(speakers), "Connected") << "awaiting activity reads as connected";
    // In this state the two texts part: the badge already says "Connected" while the tooltip still
    // says "Connecting to". A change to one wording must not be carried over to the other.
    EXPECT_EQ(connectionBadgeToolTip(speakers), "Connecting to “Speakers”");
    setAwaitingActivity(*speakers, false);

    setConnecting(*budsIn, true);
    EXPECT_EQ(connectionState(*budsIn), RLYDeviceConnectionState::connecting);
    EXPECT_EQ(connectionBadgeValue(budsIn), "Connecting...");
    EXPECT_EQ(connectionBadgeToolTip(budsIn), "Connecting to “Buds”");

    // The pair selected and shown on its input pane reports its input side, not the output selected.
    select(budsOut, TNDeviceDetailPane::input);
    const QXMarkupNode badge = DeviceConnectionBadgeMarkup::badge();
    EXPECT_EQ(bound(&badge, "axValueKeyPath", model), "Connecting...");
    EXPECT_EQ(bound(&badge, "axTitleKeyPath", model), "“Buds” connection status");
    EXPECT_EQ(bound(&badge, "qxToolTipKeyPath", model), "Connecting to “Buds”");
    setConnecting(*budsIn, false);
    // The same badge node answers again after the state has changed. The expected word is taken
    // from the function for the device instead of being written out, so the check does not depend
    // on which state follows connecting.
    EXPECT_EQ(bound(&badge, "axValueKeyPath", model), connectionBadgeValue(budsIn)) << "read afresh";
    EXPECT_EQ(textOf(&badge, "qxShowOnKey"), "selectedStatusVisible");
    for (const auto& [key, words] : {std::pair {"selectedStatusConnected", "Connected"}, std::pair {"selectedStatusConnecting", "Connecting..."},
             std::pair {"selectedStatusReadyToConnect", "Ready To Connect"}}) {
        // The badge holds one capsule per state, each shown by its own key. The search also looks
        // at the badge itself, but that node is shown by selectedStatusVisible and so cannot be
        // taken for a capsule.
        const QXMarkupNode* capsule = withText(badge, "qxShowOnKey", key);
        ASSERT_NE(capsule, nullptr) << key;
        EXPECT_NE(withText(*capsule, "qxDefaultValue", words), nullptr) << key;
    }
}

// The panes' rows by device kind: which keys the model answers, and so which rows show.
TEST_F(DevicePanes, EachKindOfDeviceShowsItsRowsAndAPictureOfEachPaneIsDrawn)
{
    // The two pair entries use the same device and differ in the pane. `output` and `input` swap
    // with the pane, while `dual`, `bluetoothPair` and `notDual` stay the same, so the first two
    // describe what is being edited and the others the device.
    const struct {
        const char* kind;
        std::shared_ptr<HDXDevice> device;
        TNDeviceDetailPane pane;
        bool output, input, dual, bluetoothPair, notDual;
    } kinds[] = {
        {"output", speakers, TNDeviceDetailPane::output, true, false, false, false, true},
        {"input", mic, TNDeviceDetailPane::input, false, true, false, false, true},
        {"network", kitchen, TNDeviceDetailPane::output, true, false, false, false, true},
        {"bluetooth-pair-output", budsOut, TNDeviceDetailPane::output, true, false, true, true, false},
        {"bluetooth-pair-input", budsOut, TNDeviceDetailPane::input, false, true, true, true, false},
    };
    const platform::foundation::testing::ScratchFolder folder("device-panes");
    // When this variable is set, each picture is also written to the folder it names, for looking
    // at by eye. Without it the pictures go to the scratch folder alone.
    const char* keep = std::getenv("TONARA_PICTURE_DIR");
    std::optional<platform::graphics::Bitmap> first;
    for (const auto& kind : kinds) {
        select(kind.device, kind.pane);
        EXPECT_EQ(read<bool>("selectedDeviceIsOutput"), kind.output) << kind.kind;
        EXPECT_EQ(read<bool>("selectedDeviceIsInput"), kind.input) << kind.kind;
        EXPECT_EQ(read<bool>("selectedPaneOutput"), kind.pane == TNDeviceDetailPane::output) << kind.kind;
        EXPECT_EQ(read<bool>("selectedDeviceIsDualDevice"), kind.dual) << kind.kind;
        EXPECT_EQ(read<bool>("selectedNotDual"), kind.notDual) << kind.kind;
        EXPECT_EQ(read<bool>("selectedDeviceIsBluetoothDual"), kind.bluetoothPair) << kind.kind;
        for (const char* pane : {"io", "shortcuts", "advanced"}) {
            // "io" stands for the input or output pane that select() has just chosen, so nothing
            // is set for it. It has to come first in the list, before the other two names change
            // the selected pane.
            if (std::string(pane) != "io")
                model->setValueForKey(std::string(pane), "selectedPane");
            world.runUntilIdle();
            show();
            platform::graphics::Bitmap drawn = picture();
            const std::string name = std::string("device-panes-") + kind.kind + "-" + pane + ".png";
            ASSERT_TRUE(drawn.writePNG(folder.path() / name));
            if (keep) {
                ASSERT_TRUE(drawn.writePNG(std::filesystem::path(keep) / name));
            }
            // Keeps the very first picture, the speakers' output pane, for the ink and X11 checks
            // below. The bitmap is moved away here, so the files must be written before this.
            if (!first)
                first.emplace(std::move(drawn));
        }
        // The inner loop ends on the advanced pane, so the device is given this entry's own pane
        // again before the next entry.
        setDetailPane(*kind.device, kind.pane);
    }
    select(nullptr);
    show();
    const platform::graphics::Bitmap empty = picture();
    ASSERT_TRUE(empty.writePNG(folder.path() / "device-panes-none.png"));
    if (keep) {
        ASSERT_TRUE(empty.writePNG(std::filesystem::path(keep) / "device-panes-none.png"));
    }

    // The output's pane is inked where its rows are.
    bool inked = false;
    // The pixel at (1, 1) stands for the background, and one differing pixel in the strip from x
    // 20 to 199, below y 100, is enough. Both loops test `inked`, so the search stops at the first
    // find.
    for (int y = 100; y < first->height() - 10 && !inked; ++y) {
        for (int x = 20; x < 200 && !inked; ++x)
            inked = first->pixel(x, y) != first->pixel(1, 1);
    }
    EXPECT_TRUE(inked);

    // The server's screen and the window take the picture's own size, so a pixel has the same
    // coordinates in the capture as in the bitmap.
    auto server = platform::graphics::testing::XvfbServer::start(first->width(), first->height());
    // A machine where the server cannot start skips only what follows; the checks on keys, files
    // and ink above have already run.
    if (!server)
        GTEST_SKIP() << server.error().message;
    auto shown = platform::graphics::X11Window::open((*server)->displayName(), first->width(), first->height(), "Device panes");
    ASSERT_TRUE(shown) << shown.error().message;
    ASSERT_TRUE((*shown)->present(*first));
    auto captured = (*shown)->capture();
    ASSERT_TRUE(captured) << captured.error().message;
    // Three points are compared instead of the whole picture: the corner used as background above,
    // one inside the strip searched for ink, and one further right and down.
    for (const auto& [x, y] : {std::pair {1, 1}, std::pair {120, 150}, std::pair {300, 300}})
        EXPECT_EQ(captured->pixel(x, y), first->pixel(x, y)) << x << "," << y;
}

} // namespace

// Tests of the settings panes' recurring controls: the mode and channel menus of the shown device, the channel
// pickers' and sample-rate row's disabling, and the texts bound to the mute button and the volume slider.
#include "DeviceSettingsControlsMarkup.h"

#include <gtest/gtest.h>

#include "DeviceSettingsTesting.h"
#include "MenuDelayedPerform.h"
#include "MenuStorage.h"
#include "MenuViewEnvironment.h"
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
    auto menu = TNMenu::makeBackingMenu("Rows", [content] { return content; });
    auto delegate = std::make_shared<TNMenuDelegate>();
    menu->setDelegate(delegate);
    delegate->menuWillOpen(*menu);
    std::vector<std::string> rows;
    for (const auto& item : menu->items()) {
        if (!item->isSeparatorItem())
            rows.push_back((item->state() == platform::appkit::MenuItemState::On ? "✓" : "") + item->title());
    }
    delegate->menuDidClose(*menu);
    return rows;
}

// The node, or the first below it, that holds `key`.
const QXMarkupNode* holding(const QXMarkupNode& node, const char* key)
{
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
    const std::string* text = found ? found->attributes.find(key)->string() : nullptr;
    return text ? *text : std::string("<none>");
}

std::string boundText(const QXMarkupNode& node, const char* key, const std::shared_ptr<QXModelBase>& model)
{
    const QXMarkupNode* found = holding(node, key);
    auto getter = found ? found->attributes.find(key)->objectAs<QXScriptFunction>() : nullptr;
    if (!getter)
        return "<no getter>";
    auto answer = getter->callWithModel(model);
    const std::string* text = answer.ok() && *answer ? (*answer)->string() : nullptr;
    return text ? *text : std::string("<not a text>");
}

class DeviceSettingsControls : public DeviceSettingsTest {
protected:
    ~DeviceSettingsControls() override
    {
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
    EXPECT_EQ(rowsOf(DeviceSettingsControlsMarkup::channelMenu(model, true)),
        (std::vector<std::string> {"✓1", "2", "3", "4", "5", "6", "7", "8"}));
    EXPECT_EQ(rowsOf(DeviceSettingsControlsMarkup::channelMenu(model, false))[1], "✓2");
    select(mic);
    EXPECT_EQ(rowsOf(DeviceSettingsControlsMarkup::channelMenu(model, true)), std::vector<std::string> {"✓1"})
        << "a single channel offers only itself";
    EXPECT_TRUE(rowsOf(DeviceSettingsControlsMarkup::channelMenu(nullptr, true)).empty());
}

TEST_F(DeviceSettingsControls, TheModeMenuMarksWhetherThePairIsOutputOnly)
{
    select(budsOut);
    EXPECT_EQ(rowsOf(DeviceSettingsControlsMarkup::modeMenu(model)), (std::vector<std::string> {"✓Input & Output", "Output Only"}));
    model->setSelectedOutputOnly(true);
    EXPECT_EQ(rowsOf(DeviceSettingsControlsMarkup::modeMenu(model)), (std::vector<std::string> {"Input & Output", "✓Output Only"}));
    model->setSelectedOutputOnly(false);
}

TEST_F(DeviceSettingsControls, ThePickersAndTheRatePopupAreDisabledAndDimmedByTheirKeys)
{
    for (const QXMarkupNode& row : DeviceSettingsControlsMarkup::channelPickers()) {
        EXPECT_EQ(fixedText(row, "qxDisableOnKey"), "selectedChannelsDisabled");
        const QXMarkupNode* dimmed = holding(row, "qxDisabledOpacity");
        ASSERT_NE(dimmed, nullptr);
        EXPECT_EQ(dimmed->attributes.find("qxDisabledOpacity")->doubleValue(), std::optional<double>(0.5));
    }
    const std::vector<QXMarkupNode> rate = DeviceSettingsControlsMarkup::sampleRateRow();
    ASSERT_EQ(rate.size(), 2u);
    EXPECT_EQ(fixedText(rate[0], "qxDisableOnKey"), "device.sampleRateControlDisabled") << "the pop-up reaches the device by its key";
    select(octo);
    EXPECT_EQ(*model->valueForKeyPath("device.sampleRateDisplayString").get<std::string>(), "48000 Hz");
}

TEST_F(DeviceSettingsControls, TheMuteButtonAndVolumeSliderSpeakOfTheShownDevice)
{
    select(mic);
    model->setSelectedMuted(true);
    const QXMarkupNode mute = DeviceSettingsControlsMarkup::withMuteButtonBindings(QXMarkupNode::spacer());
    EXPECT_EQ(boundText(mute, "axTitleKeyPath", model), "Muted, “Desk Mic”, input mute status");
    EXPECT_EQ(boundText(mute, "qxToolTipKeyPath", model), "Set the mute status of “Desk Mic”");
    EXPECT_EQ(fixedText(mute, "qxDisableOnKey"), "selectedMuteDisabled");
    const QXMarkupNode slider = DeviceSettingsControlsMarkup::withVolumeSliderBindings(QXMarkupNode::spacer());
    EXPECT_EQ(boundText(slider, "axTitleKeyPath", model), "“Desk Mic”, input volume");
    EXPECT_EQ(boundText(slider, "axValueKeyPath", model), "75%");
    EXPECT_EQ(boundText(slider, "axTitleKeyPath", std::make_shared<QXModelBase>()), "") << "another model reads nothing";
}

} // namespace

namespace {

TEST_F(DeviceSettingsControls, TheBalanceReadoutShowsANumberBeingTypedAndTheGateCombinesAFlagWithARule)
{
    select(speakers);
    model->setSelectedBalance(0.5f);
    EXPECT_EQ(DeviceSettingsControlsMarkup::balanceReadoutText(*model), balanceValueDescription(0.5));
    TNQXSliderKeyedEntry::set(-25, model, "selectedBalance");
    EXPECT_EQ(DeviceSettingsControlsMarkup::balanceReadoutText(*model), balanceValueDescription(-0.25)) << "typed in percent";
    TNQXSliderKeyedEntry::set(std::nullopt, model, "selectedBalance");

    int asked = 0;
    const auto rule = [&](TNQXDevicesWindowModel&) { return ++asked > 0; };
    EXPECT_TRUE(DeviceSettingsControlsMarkup::modelKeyGate(*model, "selectedBalanceEnabled", rule));
    EXPECT_EQ(asked, 0) << "a true flag settles it";
    EXPECT_TRUE(DeviceSettingsControlsMarkup::modelKeyGate(*model, "selectedPane", rule)) << "a key that is no Boolean asks the rule";
    EXPECT_EQ(asked, 1);
}

TEST_F(DeviceSettingsControls, TheNoticeCardInsetsItsContentOnAFaintRoundedCard)
{
    const QXMarkupNode card = DeviceSettingsControlsMarkup::noticeCardStyle("systemOrange", QXMarkupNode::spacer());
    const platform::foundation::Value* painter = card.attributes.find("qxBackPainter");
    ASSERT_NE(painter, nullptr);
    const auto* fields = painter->dictionary();
    ASSERT_NE(fields, nullptr);
    EXPECT_EQ(fields->find(platform::foundation::Value("qxCornerRadius"))->doubleValue(), std::optional<double>(12));
    EXPECT_EQ(fields->find(platform::foundation::Value("qxStrokeWidth"))->doubleValue(), std::optional<double>(1));
    EXPECT_EQ(*fields->find(platform::foundation::Value("qxFillColor")),
        platform::foundation::Value(QXMarkupColor::catalog("systemOrange", 8).info()));
    EXPECT_EQ(*fields->find(platform::foundation::Value("qxFrameColor")),
        platform::foundation::Value(QXMarkupColor::catalog("systemOrange", 18).info()));
}

} // namespace

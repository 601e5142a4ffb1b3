// QXSharedSampleRatePopupViewTests: a device's sample rates as menu rows over a simulated audio system: one per
// available rate in order, the truncated current one selected, the current rate alone without a list, nothing without
// a device; a choice set on the device and told to the model a turn later; the texts shown about the device.
#include "QXSharedSampleRatePopupView.h"

#include <gtest/gtest.h>

#include "HDXDevice.h"
#include "MenuDelayedPerform.h"
#include "MenuItemActionHandler.h"
#include "MenuStorage.h"
#include "MenuViewEnvironment.h"
#include "QXElement.h"
#include "QXEnvironment.h"
#include "QXModelBase.h"
#include "QXView.h"
#include "TNMenu.h"
#include "TNMenuDelegate.h"
#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"

namespace {

const char* kRatesWorld = R"({
  "devices": [
    {"uid": "Duo", "name": "Duo Interface", "manufacturer": "Focal Audio", "modelUID": "Duo:1", "transport": "usb ",
     "sampleRate": 48000, "sampleRates": [44100, 48000, 96000],
     "output": {"streams": [{"channels": 2}], "volume": 1.0}},
    {"uid": "Fixed", "name": "Fixed Box", "manufacturer": "Maker", "modelUID": "Fixed:1", "transport": "usb ",
     "sampleRate": 44100.5, "output": {"streams": [{"channels": 2}]}}
  ],
  "defaults": {"output": "Duo"}
})";

// The model a popup's view shows: a device under "device", and the changes it hears.
class DeviceModel : public QXModelBase, public QXModelObserver {
public:
    explicit DeviceModel(std::shared_ptr<HDXDevice> device) : m_device(std::move(device))
    {
        registerKey("device", [this] { return platform::observation::AnyValue(m_device); });
    }
    void modelDidChange(QXModelBase&) override { ++changes; }
    int changes = 0;

private:
    std::shared_ptr<HDXDevice> m_device;
};

struct RateRow {
    std::string title;
    bool selected;
    bool operator==(const RateRow&) const = default;
};

// The popup's rows as a backing menu builds them with `view` on the view stack.
struct RateMenu {
    RateMenu(std::shared_ptr<QXView> shown, std::string keyPath)
        : view(std::move(shown))
    {
        menu = TNMenu::makeBackingMenu("Rate", [this, keyPath] {
            QXEnvironment::ViewScope scope(view);
            return QXSharedSampleRatePopupView {.deviceKeyPath = keyPath}.menuContent();
        });
        menu->setDelegate(delegate);
        delegate->menuWillOpen(*menu);
    }
    ~RateMenu() { delegate->menuDidClose(*menu); }

    std::vector<RateRow> rows() const
    {
        std::vector<RateRow> shown;
        for (const auto& item : menu->items()) {
            if (!item->isSeparatorItem())
                shown.push_back({item->title(), item->state() == platform::appkit::MenuItemState::On});
        }
        return shown;
    }

    std::shared_ptr<QXView> view;
    std::shared_ptr<platform::appkit::Menu> menu;
    std::shared_ptr<TNMenuDelegate> delegate = std::make_shared<TNMenuDelegate>();
};

class SampleRatePopup : public ::testing::Test {
protected:
    ~SampleRatePopup() override
    {
        devices.world.runUntilIdle();
        cancelAllPerformRequests();
        MenuStorage::values().clear();
        MenuStorage::registry().clear();
        MenuViewEnvironment::current() = MenuViewEnvironment();
        TNMenuDelegate::resetClassState();
    }

    std::shared_ptr<QXView> viewOn(const std::shared_ptr<QXModelBase>& model)
    {
        auto view = std::make_shared<QXView>(CGRectMake(0, 0, 80, 20));
        if (model)
            view->vlHelper().setModel(model);
        return view;
    }

    devices_test::DeviceTestWorld devices {kRatesWorld};
};

} // namespace

TEST_F(SampleRatePopup, OneRowPerRateTheDevicesOneSelected)
{
    struct Row {
        const char* name;
        const char* uid;
        const char* keyPath;
        std::vector<RateRow> rows;
    };
    const Row rows[] = {
        {"the available rates in order", "Duo", "device", {{"44100 Hz", false}, {"48000 Hz", true}, {"96000 Hz", false}}},
        {"no list: the current rate, truncated", "Fixed", "device", {{"44100 Hz", true}}},
        {"nothing at the key path", "Duo", "speaker", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto model = std::make_shared<DeviceModel>(devices.device(row.uid, false));
        RateMenu rates(viewOn(model), row.keyPath);
        EXPECT_EQ(rates.rows(), row.rows);
    }
    RateMenu modelless(viewOn(nullptr), "device");
    EXPECT_TRUE(modelless.rows().empty()) << "a view without a model";
    EXPECT_EQ(QXSharedSampleRatePopupView::deviceAtKeyPath("device"), nullptr) << "an empty view stack";
}

TEST_F(SampleRatePopup, ChoosingARateSetsItOnTheDeviceAndTellsTheModelLater)
{
    auto device = devices.device("Duo", false);
    auto model = std::make_shared<DeviceModel>(device);
    model->addChangeObserver(*model);
    RateMenu rates(viewOn(model), "device");
    auto chosen = rates.menu->itemWithTitle("96000 Hz");
    ASSERT_TRUE(chosen);

    QXSharedSampleRatePopupView::applyRate(device, 96000, model);
    EXPECT_EQ(device->sampleRate(), 48000) << "not in the same turn";
    EXPECT_EQ(model->changes, 0);
    devices.world.runUntilIdle();
    EXPECT_EQ(device->sampleRate(), 96000);
    EXPECT_EQ(model->changes, 1);

    // Through the row's own action, as the menu runs it.
    auto first = rates.menu->itemWithTitle("44100 Hz");
    ASSERT_TRUE(first);
    EXPECT_TRUE(MenuItemActionHandler::shared()->performActionFor(*first, false));
    devices.world.runUntilIdle();
    EXPECT_EQ(device->sampleRate(), 44100);
    EXPECT_EQ(model->changes, 2);
    model->removeObserver(*model);
}

TEST_F(SampleRatePopup, TheTextsNameTheDeviceOrAreEmpty)
{
    auto device = devices.device("Duo", false);
    DeviceModel model(device);
    const std::string name = device->displayName();
    EXPECT_EQ(QXSharedSampleRatePopupView::deviceText(model, "device", QXSharedSampleRatePopupView::accessibilityText),
        "“" + name + "” sample rate");
    EXPECT_EQ(QXSharedSampleRatePopupView::deviceText(model, "device", QXSharedSampleRatePopupView::toolTipText),
        "Set the sample rate for “" + name + "”");
    EXPECT_EQ(QXSharedSampleRatePopupView::deviceText(model, "nothing", QXSharedSampleRatePopupView::toolTipText), "");
}

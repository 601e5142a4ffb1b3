// QXSharedSampleRatePopupViewTests: a device's sample rates as menu rows over a simulated audio system: one per
// available rate in order, the truncated current one selected, the current rate alone without a list, nothing without
// a device; a choice set on the device and told to the model a turn later; the texts shown about the device; the
// popup's markup: a pop-up button over those rows, titled and tipped by the device, dimmed by its key.
#include "QXSharedSampleRatePopupView.h"

#include <gtest/gtest.h>

#include "HDXDevice+TNDeviceFormatTexts.h"
#include "HDXDevice.h"
#include "MenuDelayedPerform.h"
#include "MenuItemActionHandler.h"
#include "MenuStorage.h"
#include "MenuViewEnvironment.h"
#include "QXBuilderRenderer.h"
#include "QXElement.h"
#include "QXEnvironment.h"
#include "QXMarkup.h"
#include "QXMenuContent.h"
#include "QXModelBase.h"
#include "QXScriptContext.h"
#include "QXView.h"
#include "TNMenu.h"
#include "TNMenuDelegate.h"
#include "TNQXContainerView.h"
#include "TNQXDisabledOpacityView.h"
#include "TNQXLabelView.h"
#include "TNQXPopupMenuHostView.h"
#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"

namespace {

// Two devices cover both ways a row list comes about. Duo runs at 48000 and lists three rates, so
// its current one sits in the middle of the list; Fixed has no "sampleRates", and its 44100.5 is
// fractional so that the whole-number title and the selection can be checked against a rate that
// is not whole.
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
        // The getter captures `this` and reads m_device at each call, so it is valid for as long
        // as the model lives. A null device still leaves the key registered, which is a different
        // case from a key the model does not know.
        registerKey("device", [this] { return platform::observation::AnyValue(m_device); });
    }
    // Counts notifications without looking at the sender, which lets a test add the model as its
    // own observer.
    void modelDidChange(QXModelBase&) override { ++changes; }
    int changes = 0;

private:
    std::shared_ptr<HDXDevice> m_device;
};

// The defaulted comparison lets a test compare whole vectors, so order, number, titles and
// selection are checked in one expectation.
struct RateRow {
    std::string title;
    bool selected;
    bool operator==(const RateRow&) const = default;
};

// The popup's rows as a backing menu builds them with `view` on the view stack, from its menu content or from `content`.
struct RateMenu {
    // The builder below captures `this`, so a RateMenu has to stay where it was constructed. When
    // `content` is given, `keyPath` is not used and callers can pass an empty one.
    RateMenu(std::shared_ptr<QXView> shown, std::string keyPath, QXMenuContent::Builder content = nullptr)
        : view(std::move(shown))
    {
        menu = TNMenu::makeBackingMenu("Rate", [this, keyPath, content] {
            // The popup's content finds its device through the view stack, not through an
            // argument, so the view must be on the stack while the content is made. The scope
            // lasts until the lambda returns, which covers both branches.
            QXEnvironment::ViewScope scope(view);
            if (content)
                return std::dynamic_pointer_cast<const MenuView>(content());
            return QXSharedSampleRatePopupView {.deviceKeyPath = keyPath}.menuContent();
        });
        // The delegate is a member with a default initializer, so it exists before this body runs
        // even though it is declared last. It is told of the opening by hand, since no menu is
        // shown on a screen here.
        menu->setDelegate(delegate);
        delegate->menuWillOpen(*menu);
    }
    // Pairs with the menuWillOpen call in the constructor, while the menu and its delegate are
    // both still alive.
    ~RateMenu() { delegate->menuDidClose(*menu); }

    std::vector<RateRow> rows() const
    {
        std::vector<RateRow> shown;
        for (const auto& item : menu->items()) {
            // Separators are left out so that the expectations hold rates alone. Any state other
            // than On reads as not selected.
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
    SampleRatePopup() { registerFormatTextKeys(); }
    ~SampleRatePopup() override
    {
        // Pending turns run first, while the simulated world still exists: `devices` is a member
        // and is destroyed after this body. What remains is then cancelled, and the process-wide
        // menu state is reset last, so that nothing left from one test reaches the next.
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
        // A null model leaves the view without one, which the test of a view without a model
        // relies on.
        if (model)
            view->vlHelper().setModel(model);
        return view;
    }

    devices_test::DeviceTestWorld devices {kRatesWorld};
};

// The text a bound attribute of `node` gives for `model`, as the runtime asks its getter; none when the key holds no binding.
std::optional<std::string> boundText(const QXMarkupNode& node, const char* key, const std::shared_ptr<QXModelBase>& model)
{
    // A missing key gives nullopt, while a value that is no getter and an answer that is no text
    // give marked strings. A failed expectation then shows which step went wrong.
    const platform::foundation::Value* held = node.attributes.find(key);
    if (!held)
        return std::nullopt;
    // Stored, a binding is already the getter it stands for.
    auto getter = held->objectAs<QXScriptFunction>();
    if (!getter)
        return "<no getter>";
    auto answer = getter->callWithModel(model);
    EXPECT_TRUE(answer.ok()) << answer.error().message;
    // EXPECT_TRUE does not stop the function, so a failed or empty answer is tested again before
    // it is dereferenced.
    const std::string* text = answer.ok() && *answer ? (*answer)->string() : nullptr;
    return text ? *text : std::string("<not a text>");
}

std::optional<std::string> fixedText(const QXMarkupNode& node, const char* key)
{
    // A key holding something other than a string gives nullopt, just as a missing key does.
    const platform::foundation::Value* held = node.attributes.find(key);
    const std::string* text = held ? held->string() : nullptr;
    return text ? std::optional(*text) : std::nullopt;
}

bool holdsValueKey(const QXMarkupNode& node, const std::string& key)
{
    // Looks at the node itself, then goes depth first through its children and stops at the first
    // match, so the key may sit at any depth of the button's face.
    const platform::foundation::Value* held = node.attributes.find("qxValueKey");
    if (held && held->string() && *held->string() == key)
        return true;
    for (const QXMarkupNode& child : node.children) {
        if (holdsValueKey(child, key))
            return true;
    }
    return false;
}

} // namespace

TEST_F(SampleRatePopup, ItsMarkupIsAPopupButtonOverTheRatesDimmedByTheDevicesKey)
{
    // The model has its device under "device", while the markup below is built for
    // "output.device". That works because these checks read the paths as plain text and do not
    // resolve them against the model.
    auto model = std::make_shared<DeviceModel>(devices.device("Duo", false));
    const QXMarkupNode body = QXMarkup::markupNode(QXSharedSampleRatePopupView {.deviceKeyPath = "output.device"});

    EXPECT_EQ(body.generatedNameStem, "disabledOpacity");
    EXPECT_EQ(fixedText(body, "qxValueKey"), "output.device.sampleRateControlDisabled");
    EXPECT_EQ(body.attributes.find("qxDisabledOpacity")->doubleValue(), std::optional<double>(0.5));
    ASSERT_EQ(body.children.size(), 1u);
    const QXMarkupNode& button = body.children[0];
    EXPECT_EQ(button.generatedNameStem, "popupMenu");
    EXPECT_EQ(*button.attributes.find("qxPullsDown"), platform::foundation::Value(false)) << "it pops up over the button";
    EXPECT_TRUE(holdsValueKey(button, "output.device.sampleRateDisplayString")) << "the face shows the device's rate as text";
    EXPECT_EQ(fixedText(button, "qxDisableOnKey"), "output.device.sampleRateControlDisabled") << "a gone device's pop-up does not open";
    // The path is resolved in two steps: "device" through the model's registered getter, then the
    // rest on the device itself, where 48000 becomes "48000 Hz".
    const auto shown = model->valueForKeyPath("device.sampleRateDisplayString");
    ASSERT_NE(shown.get<std::string>(), nullptr) << "the face's key path reaches into the device";
    EXPECT_EQ(*shown.get<std::string>(), "48000 Hz");

    // The menu content the button carries is the popup's own: the rates of the device its view's model holds.
    const platform::foundation::Value* held = button.attributes.find("qxMenuContent");
    auto content = held ? held->objectAs<QXMenuContent>() : nullptr;
    ASSERT_NE(content, nullptr);
    // Built again with "device", a path this model can answer, so that the carried content yields
    // real rows.
    const QXMarkupNode onDevice = QXMarkup::markupNode(QXSharedSampleRatePopupView {.deviceKeyPath = "device"});
    auto carried = onDevice.children.at(0).attributes.find("qxMenuContent")->objectAs<QXMenuContent>();
    RateMenu rates(viewOn(model), "", carried->builder());
    EXPECT_EQ(rates.rows(), (std::vector<RateRow> {{"44100 Hz", false}, {"48000 Hz", true}, {"96000 Hz", false}}));

    // Compiled and made: the dimming container around the host, which holds that content.
    TNQXPopupMenuHostView::registerClasses();
    // The view classes are registered before the markup is rendered, as the renderer has to make
    // views of them.
    TNQXRegisterLabelViews();
    TNQXRegisterDisabledOpacityView();
    TNQXRegisterContainerView();
    auto made = QXBuilderRenderer::viewFromMarkup(platform::foundation::Value(onDevice.compileInfo()));
    ASSERT_TRUE(made.ok()) << made.error().message;
    ASSERT_NE(std::dynamic_pointer_cast<TNQXDisabledOpacityView>(*made), nullptr);
    ASSERT_EQ((*made)->subviews().size(), 1u);
    auto host = std::dynamic_pointer_cast<TNQXPopupMenuHostView>((*made)->subviews()[0]);
    ASSERT_NE(host, nullptr);
    // This compares pointers: the host must hold the very content object found in the markup,
    // after compiling and rendering.
    EXPECT_EQ(host->menuContent(), carried);
    EXPECT_FALSE(host->pullsDown());
}

TEST_F(SampleRatePopup, ItsMarkupIsTitledByTheDeviceAndTippedByItUnlessGivenATip)
{
    auto model = std::make_shared<DeviceModel>(devices.device("Duo", false));
    // This model knows the key but has no device under it, so a bound text is expected to be
    // empty, not absent.
    auto empty = std::make_shared<DeviceModel>(nullptr);
    struct Row {
        const char* name;
        std::optional<std::string> toolTip;
        std::optional<std::string> fixedTip;
        std::optional<std::string> boundTip;
    };
    const Row rows[] = {
        {"no tip of its own: the device's", std::nullopt, std::nullopt, "Set the sample rate for “Duo Interface”"},
        {"a tip of its own, alone", "Rate of the output", "Rate of the output", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QXMarkupNode button
            = QXMarkup::markupNode(QXSharedSampleRatePopupView {.deviceKeyPath = "device", .toolTip = row.toolTip}).children.at(0);
        EXPECT_EQ(boundText(button, "axTitleKeyPath", model), "“Duo Interface” sample rate");
        EXPECT_EQ(boundText(button, "axTitleKeyPath", empty), "") << "no device, no title";
        EXPECT_EQ(fixedText(button, "axTitle"), std::nullopt);
        EXPECT_EQ(fixedText(button, "qxToolTip"), row.fixedTip);
        EXPECT_EQ(boundText(button, "qxToolTipKeyPath", model), row.boundTip);
        // With a fixed tip there is no binding, so boundText would give nullopt instead of an
        // empty string; the check applies to the bound case alone.
        if (row.boundTip) {
            EXPECT_EQ(boundText(button, "qxToolTipKeyPath", empty), "");
        }
    }
}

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
        // The model is made afresh for each row. For Fixed, 44100.5 gives the single row "44100
        // Hz", which must also be selected although the title differs from the exact rate.
        auto model = std::make_shared<DeviceModel>(devices.device(row.uid, false));
        RateMenu rates(viewOn(model), row.keyPath);
        EXPECT_EQ(rates.rows(), row.rows);
    }
    RateMenu modelless(viewOn(nullptr), "device");
    EXPECT_TRUE(modelless.rows().empty()) << "a view without a model";
    // `modelless` is still alive here, but its view was on the stack just while its rows were
    // built.
    EXPECT_EQ(QXSharedSampleRatePopupView::deviceAtKeyPath("device"), nullptr) << "an empty view stack";
}

TEST_F(SampleRatePopup, ChoosingARateSetsItOnTheDeviceAndTellsTheModelLater)
{
    auto device = devices.device("Duo", false);
    auto model = std::make_shared<DeviceModel>(device);
    // The model observes itself, so its own counter records what applyRate tells it.
    model->addChangeObserver(*model);
    RateMenu rates(viewOn(model), "device");
    auto chosen = rates.menu->itemWithTitle("96000 Hz");
    ASSERT_TRUE(chosen);

    QXSharedSampleRatePopupView::applyRate(device, 96000, model);
    // Checked before the world runs: both the device's rate and the model's count must be
    // unchanged until the next turn.
    EXPECT_EQ(device->sampleRate(), 48000) << "not in the same turn";
    EXPECT_EQ(model->changes, 0);
    devices.world.runUntilIdle();
    EXPECT_EQ(device->sampleRate(), 96000);
    EXPECT_EQ(model->changes, 1);

    // Through the row's own action, as the menu runs it.
    auto first = rates.menu->itemWithTitle("44100 Hz");
    ASSERT_TRUE(first);
    // The rows date from the menu's opening, so this one is still found by title after the rate
    // has changed. The count then goes from 1 to 2, one notification for each choice.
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
    // Taken from the device instead of written out, so the texts are checked against whatever name
    // it displays.
    const std::string name = device->displayName();
    EXPECT_EQ(QXSharedSampleRatePopupView::deviceText(model, "device", QXSharedSampleRatePopupView::accessibilityText),
        "“" + name + "” sample rate");
    EXPECT_EQ(QXSharedSampleRatePopupView::deviceText(model, "device", QXSharedSampleRatePopupView::toolTipText),
        "Set the sample rate for “" + name + "”");
    // No device is found at this path, so the result is empty and not the tip's wording around an
    // empty name.
    EXPECT_EQ(QXSharedSampleRatePopupView::deviceText(model, "nothing", QXSharedSampleRatePopupView::toolTipText), "");
}

// The main popover's title bar and section shells: the toggles' texts in each state, what assistive technologies
// read, the double clicks that flip the main model's flags, the update capsule and the devices button, the section
// headers, bodies and notes, and the hidden-source tabs only where a section has them.
#include <gtest/gtest.h>

#include <fstream>

#include "HDXDeviceManager.h"
#include "MainPopoverTesting.h"
#include "PopoverContentTesting.h"
#include "QXListDropImport.h"
#include "QXListDropRegistration.h"
#include "platform/AppKit/ItemProvider.h"
#include "platform/Foundation/URL.h"
#include "ModelsList.h"
#include "QXBuilderAction.h"
#include "QXElement.h"
#include "QXSelection.h"
#include "QXView.h"
#include "TNQXHiddenSourceTabsMarkup.h"
#include "TNQXMainModel.h"
#include "TNQXMainPopoverState.h"
#include "TNQXPopoverActions.h"
#include "TNQXSectionShellMarkup.h"
#include "TNQXTitleBarMarkup.h"
#include "TNQXPinToggleAssets.h"
#include "QXCaarAsset.h"
#include "platform/AppKit/NamedImages.h"
#include "platform/Foundation/Bundle.h"
#include "WindowMode.h"
#include "apps/Tonara/tests/MainModel/MainModelTesting.h"

using namespace mainmodeltesting;
using popover_cells::bound;
using popover_cells::keyText;

namespace {

// The first node at or below `node` that carries `key`.
const QXMarkupNode* carrying(const QXMarkupNode& node, const char* key)
{
    if (node.attributes.find(key))
        return &node;
    for (const auto& child : node.children) {
        if (const QXMarkupNode* found = carrying(child, key))
            return found;
    }
    return nullptr;
}

std::string valueText(const std::optional<platform::foundation::Value>& value)
{
    return value && value->string() ? *value->string() : "?";
}

class TitleBarAndSections : public MainModelTest {
protected:
    TitleBarAndSections()
    {
        model = TNQXMainModel::make(ModelsList::shared());
        TNQXMainModel::setSharedForTesting(model);
        SourceList::main()->removeAllSubModels();
        WindowMode::shared().setWindowExpanded(false);
    }
    ~TitleBarAndSections() override
    {
        TNQXPopoverActions::applicationCommands() = {};
        TNQXMainPopoverState::shared().setPinned(false);
        WindowMode::shared().setWindowExpanded(false);
        TNQXMainModel::resetSharedForTesting();
    }

    // `node`'s action under `key` run for a view showing the model.
    void perform(const QXMarkupNode& node, const char* key)
    {
        const QXMarkupNode* acting = carrying(node, key);
        ASSERT_TRUE(acting) << key;
        auto action = QXBuilderAction::fromValue(acting->attributes.find(key));
        ASSERT_TRUE(action);
        auto view = std::make_shared<QXView>(CGRectMake(0, 0, 100, 30));
        view->vlHelper().setModel(model);
        action->performWithView(view);
    }

    std::shared_ptr<TNQXMainModel> model;
};

} // namespace

TEST_F(TitleBarAndSections, TheTogglesSayTheirStateAndWhatAPressDoes)
{
    struct State {
        bool pinned;
        bool expanded;
        const char* pinValue;
        const char* pinTip;
        const char* widthValue;
        const char* widthTip;
    };
    const State states[] = {
        {true, true, "Pinned", "Unpin this popover", "Expanded", "Switch to Compact View"},
        {false, false, "Unpinned", "Pin this popover to make it float above all windows", "Compact", "Switch to Standard View"},
    };
    const QXMarkupNode pin = TNQXTitleBarMarkup::makePinToggleMarkup();
    const QXMarkupNode width = TNQXTitleBarMarkup::makeWidthToggleMarkup();
    EXPECT_EQ(keyText(pin, "axTitle"), "\"Pin popover\"");
    EXPECT_EQ(keyText(width, "axTitle"), "\"Window Size\"");
    for (const State& state : states) {
        SCOPED_TRACE(state.pinValue);
        TNQXMainPopoverState::shared().setPinned(state.pinned);
        WindowMode::shared().setWindowExpanded(state.expanded);
        EXPECT_EQ(valueText(bound(pin, "axValueKeyPath", model)), state.pinValue);
        EXPECT_EQ(valueText(bound(pin, "qxToolTipKeyPath", model)), state.pinTip);
        EXPECT_EQ(valueText(bound(width, "axValueKeyPath", model)), state.widthValue);
        EXPECT_EQ(valueText(bound(width, "qxToolTipKeyPath", model)), state.widthTip);
    }
}

TEST_F(TitleBarAndSections, EveryPictureTheTitleBarNamesIsThereToDraw)
{
    (void)popover_content::compiledContent();
    const auto bundle = platform::foundation::Bundle::mainBundle();
    for (const char* image : {"settings-gear", "icon-devices"}) {
        SCOPED_TRACE(image);
        const auto found = platform::appkit::NamedImages::imageNamed(image, *bundle);
        ASSERT_TRUE(found) << "in the bundle's resources";
        EXPECT_GT(found->size().width, 0);
    }
    for (const char* animation : {TNQXPinToggleAssets::kUnpinnedName, TNQXPinToggleAssets::kPinnedName}) {
        SCOPED_TRACE(animation);
        const auto asset = QXCaarAsset::assetNamed(animation);
        ASSERT_TRUE(asset) << "registered with the pin's painter";
        EXPECT_EQ(asset->size(), CGSizeMake(22, 22)) << "the painter's default size";
        EXPECT_FALSE(asset->layers().empty());
    }
}

TEST_F(TitleBarAndSections, AssistiveTechnologiesReadTheControlsButNotTheTitleOrTheStrip)
{
    const std::vector<QXMarkupNode> layers = TNQXTitleBarMarkup::makeTitleBarMarkup();
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(keyText(layers[1], "axIsIgnored"), "true") << "the title";
    const QXMarkupNode area = TNQXTitleBarMarkup::makeTitleBarAreaMarkup();
    const QXMarkupNode* strip = carrying(area, "qxBuilderDoubleClickAction");
    ASSERT_TRUE(strip);
    EXPECT_EQ(keyText(*strip, "axIsIgnored"), "true");
    EXPECT_EQ(keyText(*strip, "qxCanMoveWindow"), "true") << "dragging the strip moves a detached popover";
    const QXMarkupNode options = TNQXTitleBarMarkup::makeOptionsButtonMarkup();
    EXPECT_EQ(keyText(options, "axTitle"), "\"Options menu\"");
    EXPECT_EQ(keyText(options, "qxToolTip"), "\"Options menu\"");
    EXPECT_EQ(keyText(options, "qxPopupMenuPresentedKey"), "\"settingsMenuPresented\"");
    const QXMarkupNode* gear = carrying(options, "qxRotationValueDriven");
    ASSERT_TRUE(gear);
    EXPECT_EQ(keyText(*gear, "qxValueKey"), "\"settingsMenuPresented\"") << "the gear turns while the menu is open";
}

TEST_F(TitleBarAndSections, DoubleClicksFlipTheMainModelsFlags)
{
    const QXMarkupNode area = TNQXTitleBarMarkup::makeTitleBarAreaMarkup();
    perform(area, "qxBuilderDoubleClickAction");
    EXPECT_TRUE(model->windowExpanded()) << "the strip switches the width";
    perform(area, "qxBuilderDoubleClickAction");
    EXPECT_FALSE(model->windowExpanded());

    const QXMarkupNode header = TNQXSectionShellMarkup::makeSectionHeaderMarkup(TNQXSectionHeader::system(), "systemSourceHeader");
    const QXMarkupNode* background = carrying(header, "qxBuilderDoubleClickAction");
    ASSERT_TRUE(background);
    EXPECT_EQ(keyText(*background, "qxCanMoveWindow"), "true");
    model->setSystemExpanded(true);
    perform(header, "qxBuilderDoubleClickAction");
    EXPECT_FALSE(model->systemExpanded()) << "an expanded section collapses";
    TNQXSectionShellMarkup::toggleMainModelFlag("systemExpanded");
    EXPECT_TRUE(model->systemExpanded()) << "and expands again";
}

TEST_F(TitleBarAndSections, TheCapsuleChecksForTheUpdateAndTheDevicesButtonOpensTheSystemOutput)
{
    int checks = 0;
    std::vector<std::shared_ptr<HDXDevice>> shown;
    TNQXPopoverActions::applicationCommands() = {
        .checkForUpdate = [&] { ++checks; },
        .showDevicesWindowFocusing = [&](const std::shared_ptr<HDXDevice>& device) { shown.push_back(device); },
    };
    const std::vector<QXMarkupNode> items = TNQXTitleBarMarkup::makeTitleBarTrailingItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].generatedNameStem, "spacer");
    EXPECT_EQ(keyText(items[1], "qxShowOnKey"), "\"updateAvailableVisible\"") << "shown only while an update was found";
    EXPECT_EQ(keyText(items[1], "qxToolTip"), "\"Click to check for the update.\"");
    perform(items[1], "qxBuilderAction");
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(keyText(items[2], "axTitle"), "\"Audio Devices Window\"");
    const std::string compiled = QXMarkupPrinter::dictionaryText(items[2].compileInfo());
    EXPECT_NE(compiled.find("\"icon-devices\""), std::string::npos);
    EXPECT_NE(compiled.find("AccentColor"), std::string::npos) << "tinted in the accent";
    perform(items[2], "qxBuilderAction");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], HDXDeviceManager::sharedDeviceManager()->defaultOutputDevice()) << "the system output at the click";
}

TEST_F(TitleBarAndSections, BodiesHoldTheNoteTheTabsAndTheMessageWhereTheirSectionHasThem)
{
    struct Body {
        const char* what;
        bool note;
        TNQXHiddenSourceSection tabs;
        bool message;
        size_t areaNodes;
    };
    const Body bodies[] = {
        {"system", false, TNQXHiddenSourceSection::None, false, 1},
        {"applications", false, TNQXHiddenSourceSection::Applications, true, 3},
        {"excluded", true, TNQXHiddenSourceSection::Excluded, false, 2},
    };
    for (const Body& body : bodies) {
        SCOPED_TRACE(body.what);
        TNQXSectionShellMarkup::SectionBody section;
        section.showsNote = body.note;
        section.list = QXMarkupNode::drawView();
        section.hiddenSourceSection = body.tabs;
        if (body.message) {
            section.messageKey = "applicationsEmptyMessageVisible";
            section.message = "Nothing yet";
        }
        const std::vector<QXMarkupNode> nodes = TNQXSectionShellMarkup::makeSectionBodyMarkup(section);
        ASSERT_EQ(nodes.size(), body.note ? 2u : 1u);
        if (body.note) {
            EXPECT_EQ(keyText(nodes[0], "axTitle"), "\"Excluded Applications note\"");
            EXPECT_EQ(keyText(nodes[0], "axChildren"), "\"contain\"") << "its link stays reachable";
        }
        const std::vector<QXMarkupNode> area = TNQXSectionShellMarkup::makeSectionListAreaMarkup(section);
        EXPECT_EQ(area.size(), body.areaNodes);
        if (body.tabs != TNQXHiddenSourceSection::None) {
            // The section's own tabs over its list, shown by its own keys.
            const std::string tabs = QXMarkupPrinter::dictionaryText(area[1].compileInfo());
            const std::string stem = body.tabs == TNQXHiddenSourceSection::Applications ? "applications" : "excluded";
            EXPECT_EQ(area[1].generatedNameStem, "hiddenSourceTabs");
            EXPECT_NE(tabs.find("\"" + stem + "HiddenAboveVisible\""), std::string::npos);
            EXPECT_NE(tabs.find("\"" + stem + "HiddenBelowVisible\""), std::string::npos);
        }
        if (body.message) {
            const QXMarkupNode& message = area.back();
            EXPECT_EQ(keyText(message, "qxShowOnKey"), "\"applicationsEmptyMessageVisible\"");
            EXPECT_EQ(keyText(message, "qxDenyHitTest"), "2") << "takes no clicks";
            EXPECT_EQ(keyText(message, "axTitle"), "\"Nothing yet\"");
        }
    }
    const QXMarkupNode header = TNQXSectionShellMarkup::makeSectionHeaderMarkup(TNQXSectionHeader::excluded(), "excludedSourceHeader");
    const QXMarkupNode* named = carrying(header, "qxViewName");
    ASSERT_TRUE(named);
    EXPECT_EQ(keyText(*named, "qxViewName"), "\"excludedSourceHeader\"");
    EXPECT_EQ(popover_cells::flexText(header, "sizey"), "40.0") << "the strip, whatever its content";
}

TEST_F(TitleBarAndSections, PressingATabSelectsItsFarthestHiddenSourceAndAnIconItsOwn)
{
    auto nearAbove = application("NearAbove"), farAbove = application("FarAbove"), below = application("Below");
    model->setHiddenSources({nearAbove, farAbove}, {below}, false);
    // As models, which the icon strip repeats its icon over.
    const platform::observation::AnyValue listed = model->valueForKey("applicationsHiddenAbove");
    const auto* models = listed.get<std::vector<std::shared_ptr<QXModelBase>>>();
    ASSERT_TRUE(models);
    EXPECT_EQ(*models, (std::vector<std::shared_ptr<QXModelBase>> {nearAbove, farAbove}));
    const auto selected = [&] { return model->selection()->selectedUIDs(); };
    using TNQXHiddenSourceTabsMarkup::makeHiddenSourceTabButtonMarkup;
    perform(makeHiddenSourceTabButtonMarkup(TNQXHiddenSourceSection::Applications, true), "qxBuilderAction");
    EXPECT_EQ(selected(), std::vector<std::string> {farAbove->uid()}) << "the farthest above";
    perform(makeHiddenSourceTabButtonMarkup(TNQXHiddenSourceSection::Applications, false), "qxBuilderAction");
    EXPECT_EQ(selected(), std::vector<std::string> {below->uid()});
    perform(makeHiddenSourceTabButtonMarkup(TNQXHiddenSourceSection::Excluded, true), "qxBuilderAction");
    EXPECT_EQ(selected(), std::vector<std::string> {below->uid()}) << "the excluded list hides nothing";

    // An icon reveals the source it shows.
    const QXMarkupNode icon = TNQXHiddenSourceTabsMarkup::makeHiddenSourceIconMarkup();
    const QXMarkupNode* acting = carrying(icon, "qxBuilderAction");
    ASSERT_TRUE(acting);
    auto action = QXBuilderAction::fromValue(acting->attributes.find("qxBuilderAction"));
    ASSERT_TRUE(action);
    auto shown = std::make_shared<QXView>(CGRectMake(0, 0, 16, 16));
    shown->vlHelper().setModel(nearAbove);
    action->performWithView(shown);
    EXPECT_EQ(selected(), std::vector<std::string> {nearAbove->uid()});
}

TEST_F(TitleBarAndSections, ApplicationsDroppedOnTheListsReachTheMainModelsImport)
{
    const std::filesystem::path player = std::filesystem::path(defaults.path()) / "Player.app";
    std::filesystem::create_directories(player / "Contents");
    std::ofstream(player / "Contents" / "Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
           "<string>com.example.player</string></dict></plist>\n";
    const std::vector<std::shared_ptr<platform::appkit::ItemProvider>> dropped {
        QXListDropImport::itemProvider(platform::foundation::URL::fileURL(player.string()))};

    struct Section {
        TNQXPopoverSection section;
        bool favourite;
    };
    const Section sections[] = {{TNQXPopoverSection::applications(), true}, {TNQXPopoverSection::excluded(), false}};
    for (const Section& each : sections) {
        SCOPED_TRACE(each.section.listViewName);
        const MarkupDictionary list = *popover_content::documentView(TNQXPopoverContentMarkup::makeSectionListMarkup(each.section).compileInfo());
        const std::string token = popover_content::text(list, "qxListDropImportToken");
        ASSERT_NE(token, "absent");
        const auto importer = QXListDropRegistration::importer(token.substr(1, token.size() - 2));
        ASSERT_TRUE(importer);
        const QXListDropRegistration::Models imported = importer(dropped);
        ASSERT_EQ(imported.size(), 1u);
        auto source = std::dynamic_pointer_cast<TNAppModelSource>(imported[0]);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->appRef()->bundleID(), std::optional<std::string>("com.example.player"));
        EXPECT_EQ(source->faved(), each.favourite) << "a favourite on the Applications list, an exclusion on the other";
    }
    const MarkupDictionary system = *popover_content::documentView(
        TNQXPopoverContentMarkup::makeSectionListMarkup(TNQXPopoverSection::system()).compileInfo());
    EXPECT_EQ(popover_content::text(system, "qxListDropImportToken"), "absent") << "the System list takes no drops";
}

// EffectRowKindsTests: the rows of the effect kinds: the overdrive segments, each choosing its factor and the same
// one again committing nothing, in both popover widths; the balance row's mode pop-up and its menu, the readout
// following a typed value; the preset and headphone-EQ rows' pop-ups and help; the row host's scale.
#include "EffectRowCardsTesting.h"

#include "MenuGroup.h"
#include "QXBuilderAction.h"
#include "QXModelObserver.h"
#include "QXTransition.h"
#include "TNEffectKinds.h"
#include "TNQXBalanceEffectRowMarkup.h"
#include "TNQXEffectRowDynamicView.h"
#include "TNQXPresetEffectRowMarkup.h"
#include "TNQXSliderKeyedEntry.h"
#include "TNQXVolumeOverdriveEffectRowMarkup.h"

using effectrows::boundText;
using effectrows::builtWith;
using effectrows::findNode;
using effectrows::keyText;
using effectstesting::effect;
using platform::foundation::Value;

namespace {

class EffectRowKinds : public effectrows::EffectRowTest { };

// Walks in pre-order and also goes below a node that matched. Matches are added to `found` without
// emptying it first. The pointers lead into the tree, so the root must outlive them. A node
// without the key compares as "absent".
void collect(const QXMarkupNode& node, const char* key, const std::string& text, std::vector<const QXMarkupNode*>& found)
{
    if (keyText(node, key) == text)
        found.push_back(&node);
    for (const QXMarkupNode& child : node.children)
        collect(child, key, text, found);
}

// Counts commits alone, so a test can tell a real change from a choice that changed nothing.
struct CommitCounter : QXModelObserver {
    void modelDidCommit(QXModelBase&) override { ++commits; }
    int commits = 0;
};

} // namespace

TEST_F(EffectRowKinds, EachOverdriveSegmentChoosesItsFactorAndTheSameOneAgainCommitsNothing)
{
    auto overdrive = std::dynamic_pointer_cast<TNVolumeOverdriveEffectModel>(effect(kVolumeNodeUID));
    ASSERT_TRUE(overdrive);
    const QXMarkupNode row = builtWith(TNQXVolumeOverdriveEffectRowMarkup {}, overdrive);
    std::vector<const QXMarkupNode*> segments;
    collect(row, "nsClass", "@class(TNQXSegmentButtonView)", segments);
    ASSERT_EQ(segments.size(), 4u);

    const QXMarkupNode* slot = findNode(row, "nsClass", "@class(TNQXCompactExpandingSlotView)");
    ASSERT_TRUE(slot);
    // Values are compared as the printer writes them: numbers with their decimal, strings inside
    // quotes. The escaped quotes in the checks below come from this.
    EXPECT_EQ(keyText(*slot, "qxCompactWidth"), "160.0");
    EXPECT_EQ(keyText(*slot, "qxExpandedWidth"), "200.0");

    CommitCounter counter;
    overdrive->addCommitObserver(counter);
    const char* levels[] = {"1x", "2x", "3x", "4x"};
    // From 4x down to 2x, then the order of the table, each chosen twice.
    const std::vector<std::pair<int, float>> choices = {{3, 4}, {1, 2}, {0, 1}, {2, 3}};
    // Each choice must differ from the factor before it, since the first press of a pair has to
    // commit: 4, 2, 1, 3. The index picks both the level's name and the segment, which relies on
    // the segments coming in the order 1x to 4x.
    for (const auto& [index, factor] : choices) {
        const std::string level = levels[index];
        SCOPED_TRACE(level);
        const QXMarkupNode& segment = *segments[size_t(index)];
        EXPECT_EQ(keyText(segment, "qxValueKey"), "\"overdriveSelection\"");
        EXPECT_EQ(keyText(segment, "qxStateKey"), "\"overdrive" + level + "\"");
        EXPECT_EQ(keyText(segment, "axTitle"), "\"" + level + " overdrive\"");
        EXPECT_EQ(keyText(segment, "qxToolTip"), "\"Switch to " + level + " overdrive\"");
        auto action = QXBuilderAction::fromValue(segment.attributes.find("qxBuilderAction"));
        ASSERT_TRUE(action);
        for (int time = 0; time < 2; ++time) {
            const int before = counter.commits;
            {
                // The action is performed without a view, so the row's model has to come from the
                // environment. The scope supplies it for just as long as the action runs.
                QXEnvironmentRuntime::BuildScope inRow(QXMarkupEnvironmentValues(overdrive).values());
                action->performWithView(nullptr);
            }
            EXPECT_EQ(overdrive->nodeOverdrive(), factor);
            EXPECT_EQ(overdrive->overdriveSelection(), level);
            // The count is taken before each press, so the first press must add one commit and the
            // repeat none.
            EXPECT_EQ(counter.commits - before, time == 0 ? 1 : 0) << (time == 0 ? "a new factor" : "the same again");
        }
    }
    // The counter was registered by reference and lives on this function's stack, so it is taken
    // off before it goes away.
    overdrive->removeObserver(counter);
}

TEST_F(EffectRowKinds, TheBalanceModePopupFollowsTheModeAndItsMenuChoosesIt)
{
    auto balance = std::dynamic_pointer_cast<TNBalanceOrTNPanEffectModel>(effect(kBalanceNodeUID));
    ASSERT_TRUE(balance);
    const QXMarkupNode row = builtWith(TNQXBalanceEffectRowMarkup {}, balance);
    const QXMarkupNode* popup = findNode(row, "axTitle", "\"Effect mode\"");
    ASSERT_TRUE(popup);
    // A model just made starts in balance mode. The getters are called again for each check, so
    // the row built once above follows the mode without being built anew.
    EXPECT_EQ(boundText(*popup, "axValueKeyPath", balance), "Balance");
    EXPECT_EQ(boundText(*popup, "axHelpKeyPath", balance), "Adjust the relative volumes of the left and right channels");
    EXPECT_EQ(boundText(*popup, "qxToolTipKeyPath", balance), "Adjust the relative volumes of the left and right channels");
    balance->setMode(TNBalanceOrTNPanEffectModel::BalanceOrPan::pan);
    EXPECT_EQ(boundText(*popup, "axValueKeyPath", balance), "Pan");
    EXPECT_EQ(boundText(*popup, "axHelpKeyPath", balance), "Direct all audio to the left or right channels");
    // Read by key, the answer comes wrapped, so the expected text is wrapped as a std::string to
    // compare type and content.
    EXPECT_EQ(balance->valueForKey("selectedTitle"), platform::observation::AnyValue(std::string("Pan"))) << "the face's text";
}

TEST_F(EffectRowKinds, TheBalanceReadoutShowsATypedValueWhileThereIsOneAndTheSliderSaysItInWords)
{
    auto balance = std::dynamic_pointer_cast<TNBalanceOrTNPanEffectModel>(effect(kBalanceNodeUID));
    ASSERT_TRUE(balance);
    // Negative values lie to the left and the full range is -1 to 1, so -0.25 reads as "Left 25%".
    balance->setValue(-0.25);
    EXPECT_EQ(balanceReadoutText(*balance), "Left 25%");
    // The entry is in percent, so 50 reads as "Right 50%". It is kept for the model under the
    // slider's key and does not change the model's value, which is why the readout returns to
    // "Left 25%" once the entry is cleared.
    TNQXSliderKeyedEntry::set(50, balance, "balanceSliderValue");
    EXPECT_EQ(balanceReadoutText(*balance), "Right 50%") << "the typed percentage";
    TNQXSliderKeyedEntry::set(std::nullopt, balance, "balanceSliderValue");
    EXPECT_EQ(balanceReadoutText(*balance), "Left 25%") << "the model's value once typing ended";

    const QXMarkupNode control = builtWith(TNQXBalanceControlMarkup {}, balance);
    const QXMarkupNode* slider = findNode(control, "qxViewName", "\"slider\"");
    ASSERT_TRUE(slider);
    // The accessibility value has a comma between side and amount, unlike the visible readout.
    EXPECT_EQ(boundText(*slider, "axValueKeyPath", balance), "Left, 25%");
    EXPECT_EQ(keyText(*slider, "axTitleKeyPath"), "\"name\"");
    std::vector<const QXMarkupNode*> slots;
    collect(control, "nsClass", "@class(TNQXCompactExpandingSlotView)", slots);
    ASSERT_EQ(slots.size(), 2u);
    // At the compact width the readout gets no room at all, and 60 when expanded. The slots are
    // told apart by their order in the tree.
    EXPECT_EQ(keyText(*slots[0], "qxCompactWidth") + " " + keyText(*slots[0], "qxExpandedWidth"), "0.0 60.0") << "the readout";
    EXPECT_EQ(keyText(*slots[1], "qxCompactWidth") + " " + keyText(*slots[1], "qxExpandedWidth"), "124.0 164.0") << "the slider";

    // Marks 1 by 10 at both ends and the centre, the track 5 in from each end, the focused knob in the accent.
    const MarkupDictionary compiled = slider->compileInfo();
    // Looks up one entry of one painter in the compiled slider and prints it. A missing painter,
    // or a painter without the key, gives "absent", so a check fails with readable text and not on
    // a null pointer.
    const auto painted = [&](const char* painter, const char* key) {
        const MarkupValue* value = compiled.find(painter);
        const MarkupValue* entry = value && value->dictionary() ? value->dictionary()->find(key) : nullptr;
        return entry ? QXMarkupPrinter::valueText(*entry) : "absent";
    };
    EXPECT_EQ(keyText(*slider, "qxDetents"), "\"-1.0, 0.0, 1.0\"");
    EXPECT_EQ(painted("qxDetentPainter", "qxDefaultSize"), R"({"h": 10.0, "w": 1.0})");
    EXPECT_EQ(painted("qxDetentPainter", "qxFillColor"), R"({"+": "controlBack"})");
    EXPECT_EQ(painted("qxTrackPainter", "qxEdgeInsets"), R"({"b": 0.0, "l": 5.0, "r": 5.0, "t": 0.0})");
    // The focused state holds more than the two entries that matter here, so the printed text is
    // searched for each of them and not compared whole.
    const std::string focused = painted("qxKnobPainter", "focused");
    EXPECT_NE(focused.find(R"("qxCornerRadius": 12.0)"), std::string::npos) << focused;
    EXPECT_NE(focused.find(R"("qxFillColor": {"+": "AccentColor"})"), std::string::npos) << focused;
}

TEST_F(EffectRowKinds, PresetRowsSayWhatTheyApply)
{
    struct Row {
        const char* uid;
        bool headphones;
        const char* title;
        const char* help;
        const char* widths;
    };
    // The two kinds differ in wording and in compact width, 60 against 160. Both expand to 200.
    const Row rows[] = {
        {kEqualizer10NodeUID, false, "\"Preset\"", "Select a preset to apply", "60.0 200.0"},
        {kHeadphoneEQNodeUID, true, "\"Profile\"", "Select a profile to apply", "160.0 200.0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.uid);
        auto made = effect(row.uid);
        // The two markups are different types, so the choice is made between the nodes they build.
        const QXMarkupNode built = row.headphones ? builtWith(TNQXHeadphoneEQEffectRowMarkup {}, made)
                                                  : builtWith(TNQXPresetEffectRowMarkup {}, made);
        const QXMarkupNode* popup = findNode(built, "axTitle", row.title);
        ASSERT_TRUE(popup) << QXMarkupPrinter::nodeText(built);
        EXPECT_EQ(keyText(*popup, "axValueKeyPath"), "\"presetSummary\"");
        EXPECT_EQ(boundText(*popup, "axHelpKeyPath", made), row.help);
        const QXMarkupNode* slot = findNode(built, "nsClass", "@class(TNQXCompactExpandingSlotView)");
        ASSERT_TRUE(slot);
        EXPECT_EQ(keyText(*slot, "qxCompactWidth") + " " + keyText(*slot, "qxExpandedWidth"), row.widths);
        // This takes the first sheet in pre-order. The headphone row has a second one, for its
        // profile browser, so the preset manager's sheet has to come before it.
        const QXMarkupNode* sheet = findNode(built, "nsClass", "@class(QXMarkupSheetHostView)");
        ASSERT_TRUE(sheet) << "the preset manager's sheet";
        EXPECT_EQ(keyText(*sheet, "qxValueKey"), "\"rowFace.presetManagerPresentedInRow\"");
        // The content is printed and searched for the model's name, which shows what the sheet is
        // built on without fixing its layout.
        EXPECT_NE(keyText(*sheet, "qxPresentationContent").find("presetManagerModel"), std::string::npos);
    }
}

TEST_F(EffectRowKinds, TheRowHostComesAndGoesAtEightyFivePercent)
{
    // Built without a model or an environment scope, since the values checked here are fixed in
    // the markup or are key paths not yet looked up.
    const QXMarkupNode host = effectRowHostMarkup();
    EXPECT_EQ(keyText(host, "nsClass"), "@class(TNQXEffectRowDynamicView)");
    EXPECT_EQ(keyText(host, "qxViewName"), "\"effectRowHost\"");
    EXPECT_EQ(keyText(host, "qxMenuItemsKeyPath"), "\"contextMenuItems\"");
    const MarkupValue* transition = host.attributes.find("qxTransition");
    ASSERT_TRUE(transition);
    // The transition is stored as a boxed object and not as plain markup, so it is unwrapped and
    // its parts are read directly.
    auto box = transition->objectAs<QXMarkupTransitionBox>();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->transition().insertion.scale, 0.85);
    EXPECT_EQ(box->transition().removal.scale, 0.85);
    // The row also fades as it comes in, besides growing from 0.85 to full size.
    EXPECT_TRUE(box->transition().insertion.opacity);
}

TEST_F(EffectRowKinds, TheHeadphoneRowOpensItsProfileBrowserInASheet)
{
    auto made = effect(kHeadphoneEQNodeUID);
    const QXMarkupNode built = builtWith(TNQXHeadphoneEQEffectRowMarkup {}, made);
    std::vector<const QXMarkupNode*> sheets;
    // The row has more than one sheet, so all are collected and the browser's is found by the
    // value that presents it. Taking the first match would give the preset manager's.
    collect(built, "nsClass", "@class(QXMarkupSheetHostView)", sheets);
    const QXMarkupNode* browserSheet = nullptr;
    for (const QXMarkupNode* sheet : sheets)
        if (keyText(*sheet, "qxValueKey") == "\"profileBrowserPresented\"")
            browserSheet = sheet;
    ASSERT_TRUE(browserSheet) << QXMarkupPrinter::nodeText(built);
    const std::string content = keyText(*browserSheet, "qxPresentationContent");
    // Each part may stand anywhere in the printed content. This holds the names and labels the
    // browser needs in place but says nothing of their order or nesting. The failing part is named
    // in the message.
    for (const char* part : {"browserModel", "Select Headphone EQ Profile", "TNQXHPEQSearchField", "searchText", "itemsFilter.models",
             "commitDisabled", "Applies the selected headphone profile", "Headphone EQ profiles", "profileSelectionVisible"})
        EXPECT_NE(content.find(part), std::string::npos) << part;
}

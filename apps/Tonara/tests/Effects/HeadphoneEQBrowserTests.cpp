// The headphone profile browser's model: a visit's catalogue read, its rows and search, previews, commit and cancel.
#include "EffectsTesting.h"

#include <fstream>

#include "CPAutoEQNode.h"
#include "QXModelFilter.h"
#include "QXSelection.h"
#include "TNEffectKinds.h"
#include "TNHeadphoneEQModel.h"
#include "QXInfo.h"
#include "QXObjectFromInfo.h"
#include "QXClasses.h"
#include "TNQXHPEQBrowserKeys.h"
#include "TNQXHPEQBrowserModel.h"
#include "TNQXHPEQSearchField.h"
#include "platform/AppKit/FieldEditor.h"

namespace {

using namespace effectstesting;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

// Runs the headphone profile browser over a small catalogue of real files in a scratch folder.
// Opening a visit asks for the catalogue, and the fixture stores each completion so that a test
// decides when, in what order and with what result a read ends. Selecting a row then previews its
// file on the effect, and commit, cancel or disappearing ends the visit, which is judged by the
// effect's settings, its node archive and its saved presets. The second fixture adds a window with
// a bound search field and sends key events to the browser's handler. The first band gains are -3,
// 4 and -5, so one number tells which profile is applied.
constexpr const char* kAlpha = R"({"name": "Alpha", "preamp": -2, "bands": [{"type": 2, "fc": 100, "gain": -3, "q": 0.7}]})";
// Unlike Alpha it spells the type as a word, uses freq for fc and has no name or preamp. Its row
// is still titled Beta, after the file, and the same text saved as Café Mk2.json gives a row of
// that title.
constexpr const char* kBeta = R"({"bands": [{"type": "Peak", "freq": 1000, "gain": 4, "q": 1.5}]})";
constexpr const char* kGamma = R"({"bands": [{"type": "HighShelf", "freq": 8000, "gain": -5, "q": 0.7}]})";

class HeadphoneEQBrowser : public EffectTest {
protected:
    void SetUp() override
    {
        // The base class points the preset settings at the scratch folder, so it has to run before
        // any profile is written.
        EffectTest::SetUp();
        writeProfile("Velmora Lab/Set 1/Alpha.json", kAlpha);
        writeProfile("Velmora Lab/Set 1/Beta.json", kBeta);
        writeProfile("Other Co/Series 2/Gamma.json", kGamma);
        eq = std::dynamic_pointer_cast<TNHeadphoneEQModel>(effect(kHeadphoneEQNodeUID));
        eq->setupObservers();
        host = hostWith({eq});
        browser = eq->browserModel();
        // Replaces the real read. Nothing completes until a test calls the stored completion,
        // which makes the loading state and overlapping reads testable.
        browser->setCatalogueReader([this](HPEQCatalogueCompletion done) { reads.push_back(std::move(done)); });
    }

    // The relative path gives the rows: provider folder, version folder, profile file. An existing
    // file is overwritten.
    void writeProfile(const std::string& relative, const std::string& text)
    {
        const std::filesystem::path file = hpeqProfilesFolder() / relative;
        std::filesystem::create_directories(file.parent_path());
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and can be read straight after.
        std::ofstream(file, std::ios::binary) << text;
    }
    // Static, so that the captureless lambdas of the status table can call it too.
    static Value installedCatalogue()
    {
        Value listed;
        // The completion writes to a local, so this relies on the read finishing before the call
        // returns.
        CPAutoEQNode::retrieveProfilesFromDirectory(TNPresetGroupList::settingsFolder(), [&listed](auto catalogue, auto) { listed = *catalogue; });
        return listed;
    }
    // A visit whose catalogue read has brought the installed profiles.
    void openWithInstalledProfiles()
    {
        eq->openProfileBrowser();
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_FALSE(reads.empty());
        // The newest completion belongs to the visit just opened; those of earlier visits stay in
        // the list.
        reads.back()(installedCatalogue());
    }
    // Searches depth first through the whole tree, so rows that are closed or hidden by a search
    // are found as well. The first row with the title wins, and without a source or a match the
    // result is null.
    std::shared_ptr<TNQXHPEQBrowserRowModel> row(const std::string& title) const
    {
        // A std::function, because a lambda cannot call itself by name.
        std::function<std::shared_ptr<TNQXHPEQBrowserRowModel>(const std::vector<std::shared_ptr<TNQXHPEQBrowserRowModel>>&)> find =
            [&](const auto& rows) -> std::shared_ptr<TNQXHPEQBrowserRowModel> {
            for (const auto& candidate : rows) {
                if (candidate->title() == title)
                    return candidate;
                if (auto below = find(candidate->childRows()))
                    return below;
            }
            return nullptr;
        };
        return browser->source() ? find(browser->source()->providerRows()) : nullptr;
    }
    std::vector<std::string> visibleTitles() const
    {
        std::vector<std::string> titles;
        for (const auto& model : browser->visibleModels())
            titles.push_back(std::dynamic_pointer_cast<TNQXHPEQBrowserRowModel>(model)->title());
        return titles;
    }
    // As a person does: the rows above opened, then the row clicked.
    void choose(const std::string& title)
    {
        // The title must belong to an existing row, since the result is used unchecked.
        auto chosen = row(title);
        // Climbs until a parent is no browser row. For Beta this opens Set 1 and then Velmora Lab;
        // a provider row has nothing above it to open.
        for (auto above = std::dynamic_pointer_cast<TNQXHPEQBrowserRowModel>(chosen->superModel()); above;
             above = std::dynamic_pointer_cast<TNQXHPEQBrowserRowModel>(above->superModel()))
            above->setExpanded(true);
        // Goes through the list's selection instead of calling select, so the path from selection
        // to preview is tested too.
        browser->scope()->selection()->selectOnlyUID(chosen->uid());
    }
    Value firstBandGain() const
    {
        // The local copy has to stay alive while the pointers below point into it. A missing or
        // differently typed step gives an empty value, which equals none of the expected gains.
        const Dictionary settings = eq->presetSettings();
        const Value* bands = settings.find("bands");
        const Value* first = bands && bands->array() ? bands->array()->at(0) : nullptr;
        const Value* gain = first && first->dictionary() ? first->dictionary()->find("gain") : nullptr;
        return gain ? *gain : Value();
    }
    size_t errorsShown() const { return MWErrorWindow::shared()->tokens().size(); }

    std::shared_ptr<TNHeadphoneEQModel> eq;
    std::shared_ptr<TestHost> host;
    std::shared_ptr<TNQXHPEQBrowserModel> browser;
    // In the order the reads were asked for, which need not be the order in which a test completes
    // them.
    std::vector<HPEQCatalogueCompletion> reads;
};

TEST_F(HeadphoneEQBrowser, AVisitLoadsTheCatalogueIntoClosedRowsAndNamesTheSavedProfileInEffect)
{
    // The saved name differs from the catalogue's title for the same file, so the name check below
    // shows that the saved preset supplies it.
    eq->presetGroup()->addPresetAndSave(HPEQProfile::make("Saved Cans", "p", "v", "Velmora Lab/Set 1/Beta.json", eq->presetSettings()));
    eq->openProfileBrowser();
    EXPECT_TRUE(eq->profileBrowserPresented());
    EXPECT_TRUE(browser->loading());
    EXPECT_EQ(browser->statusMessage(), TNQXHPEQBrowserModel::kLoadingMessage);
    EXPECT_EQ(browser->selectedProfileName(), "Saved Cans");
    EXPECT_TRUE(browser->footer()->commitDisabled()) << "Done is off until a headphone is chosen";

    reads.back()(installedCatalogue());
    EXPECT_FALSE(browser->loading());
    EXPECT_EQ(browser->statusMessage(), "");
    EXPECT_EQ(visibleTitles(), (std::vector<std::string>{"Velmora Lab", "Other Co"})) << "the preferred provider first, every row closed";
    // The version row is opened after its provider. Other Co is left closed, so its version and
    // profile must not appear.
    row("Velmora Lab")->activate();
    row("Set 1")->activate();
    EXPECT_EQ(visibleTitles(), (std::vector<std::string>{"Velmora Lab", "Set 1", "Alpha", "Beta", "Other Co"}));
    EXPECT_EQ(row("Set 1")->accessibilityRowLabel(), "Set 1, expanded");
    EXPECT_EQ(row("Other Co")->accessibilityRowLabel(), "Other Co, collapsed");
    EXPECT_EQ(row("Alpha")->accessibilityRowValue(), "Not selected");
    // Only a profile row has a selected state to read out; a provider or version row has no value
    // at all, not "Not selected".
    EXPECT_EQ(row("Set 1")->accessibilityRowValue(), std::nullopt);
}

TEST_F(HeadphoneEQBrowser, ChoosingAHeadphoneAppliesItsFileOnceWhileProviderAndVersionRowsChangeNothing)
{
    openWithInstalledProfiles();
    const Dictionary before = eq->presetSettings();
    choose("Velmora Lab");
    choose("Set 1");
    EXPECT_EQ(eq->presetSettings(), before) << "provider and version rows change nothing";
    EXPECT_TRUE(browser->footer()->commitDisabled());

    choose("Beta");
    EXPECT_EQ(firstBandGain(), Value(4.0)) << "the file applied at once";
    EXPECT_FALSE(browser->footer()->commitDisabled());
    EXPECT_EQ(browser->selectedProfileName(), "Beta");
    EXPECT_TRUE(row("Beta")->profileSelectionVisible());
    EXPECT_EQ(row("Beta")->accessibilityRowValue(), "Selected");

    // The file now has a gain of -9, so reading it again would show as -9 in place of 4.
    writeProfile("Velmora Lab/Set 1/Beta.json", R"({"bands": [{"type": 0, "freq": 1000, "gain": -9, "q": 1}]})");
    // Called directly, as Beta is already the selected row in the list.
    browser->select(row("Beta")->profile());
    EXPECT_EQ(firstBandGain(), Value(4.0)) << "the same headphone again reads nothing";
    choose("Alpha");
    EXPECT_EQ(firstBandGain(), Value(-3.0));
    EXPECT_FALSE(row("Beta")->profileSelectionVisible()) << "one headphone marked at a time";
}

TEST_F(HeadphoneEQBrowser, CancellingAfterSeveralPreviewsPutsTheWholeNodeBack)
{
    // Bypass is set before the archive is taken, so a restore that brought back only the bands
    // would fail the comparison.
    eq->node()->graphNode()->setBypass(true);
    const Dictionary archive = eq->nodeArchiveDictionary();
    // The plus turns each captureless lambda into a plain function pointer, which gives the list
    // one element type. The second pass also shows that a finished browser can be opened again.
    for (auto end : {+[](TNQXHPEQBrowserModel& b) { b.cancel(); }, +[](TNQXHPEQBrowserModel& b) { b.handleDisappear(); }}) {
        openWithInstalledProfiles();
        choose("Alpha");
        // With two previews, a cancel that went back by one step only would end on Alpha and not
        // on the archive.
        choose("Beta");
        // Makes sure the previews did change the node; otherwise the restore below would prove
        // nothing.
        ASSERT_NE(eq->nodeArchiveDictionary(), archive);
        end(*browser);
        EXPECT_EQ(eq->nodeArchiveDictionary(), archive) << "the node as the visit found it, bypass too";
        EXPECT_FALSE(eq->profileBrowserPresented());
        EXPECT_TRUE(browser->didFinish());
        EXPECT_TRUE(eq->presetGroup()->presets().empty()) << "nothing kept";
    }
}

TEST_F(HeadphoneEQBrowser, CommittingKeepsTheChosenProfileAsANewPreset)
{
    openWithInstalledProfiles();
    choose("Beta");
    // Taken before the commit, to be compared with the identifier of the preset that is kept.
    const std::string catalogueUID = row("Beta")->profile()->uid();
    browser->commit();
    const auto& presets = eq->presetGroup()->presets();
    ASSERT_EQ(presets.size(), 1u);
    auto kept = std::dynamic_pointer_cast<HPEQProfile>(presets[0]);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->name(), "Beta");
    EXPECT_EQ(kept->url(), "Velmora Lab/Set 1/Beta.json");
    EXPECT_NE(kept->uid(), catalogueUID) << "a copy with an identifier of its own";
    EXPECT_EQ(kept->settings(), eq->presetSettings()) << "as the effect reads them";
    EXPECT_EQ(eq->currentPreset(), kept);
    EXPECT_FALSE(eq->profileBrowserPresented());
    // A cancel after the commit must not restore the state from before the visit, so the gain
    // stays 4.
    browser->cancel();
    EXPECT_EQ(firstBandGain(), Value(4.0)) << "a visit ends once";
}

TEST_F(HeadphoneEQBrowser, CommittingWithNothingChosenActsAsCancel)
{
    const Dictionary archive = eq->nodeArchiveDictionary();
    openWithInstalledProfiles();
    EXPECT_FALSE(browser->selectedProfile()) << "the manual preset is no profile";
    // Changes the effect during the visit without choosing a profile. Commit then has nothing to
    // keep and must put back the archive, so the gain of 6 goes as well.
    eq->setPresetSettings(Dictionary{{"bands", Value(Array{Value(Dictionary{{"gain", 6.0}})})}});
    browser->commit();
    EXPECT_EQ(eq->nodeArchiveDictionary(), archive);
    EXPECT_TRUE(eq->presetGroup()->presets().empty());
    EXPECT_FALSE(eq->profileBrowserPresented());
}

TEST_F(HeadphoneEQBrowser, ADoubleClickKeepsOnlyAHeadphone)
{
    openWithInstalledProfiles();
    row("Velmora Lab")->setDoubleClick(true);
    row("Set 1")->setDoubleClick(true);
    EXPECT_FALSE(browser->didFinish()) << "provider and version rows keep nothing";
    // Choosing comes first, as a double click is preceded by the selection of its row. The double
    // click then commits, which leaves one preset.
    choose("Alpha");
    row("Alpha")->setDoubleClick(true);
    EXPECT_TRUE(browser->didFinish());
    EXPECT_EQ(eq->presetGroup()->presets().size(), 1u);
}

TEST_F(HeadphoneEQBrowser, TheStatusSaysWhyNoRowsAreShown)
{
    struct Row {
        const char* state;
        // Completes the visit's read; null leaves it pending, which is the loading case.
        std::function<void(HPEQCatalogueCompletion&)> read;
        const char* search;
        const char* status;
        size_t errors;
    };
    // Two rows mark the borders between messages. Three blanks count as no search, so an empty
    // catalogue still says that there are no profiles and not that nothing matches. A provider
    // that holds a string where a dictionary belongs gives no row and no error.
    const Row rows[] = {
        {"still loading", nullptr, "", TNQXHPEQBrowserModel::kLoadingMessage, 0},
        {"a failed read", [](auto& done) { done(platform::Error {"X", 1, "The disk is gone"}); }, "", TNQXHPEQBrowserModel::kLoadFailedMessage, 1},
        {"an empty catalogue", [](auto& done) { done(Value(Dictionary())); }, "", TNQXHPEQBrowserModel::kNoProfilesMessage, 0},
        {"a blank search of an empty catalogue", [](auto& done) { done(Value(Dictionary())); }, "   ", TNQXHPEQBrowserModel::kNoProfilesMessage, 0},
        {"a catalogue of another shape", [](auto& done) { done(Value(Dictionary{{"Lab", "x"}})); }, "", TNQXHPEQBrowserModel::kNoProfilesMessage, 0},
        {"a search that matches nothing", [](auto& done) { done(installedCatalogue()); }, "zzz", TNQXHPEQBrowserModel::kNoMatchesMessage, 0},
        {"rows shown", [](auto& done) { done(installedCatalogue()); }, "", "", 0},
    };
    for (const Row& row : rows) {
        // The failed read leaves a token in the shared error window, which would be counted again
        // in the rows after it.
        MWErrorWindow::shared()->removeAllTokens();
        // Set before the visit opens, so the search has to survive the opening and be applied when
        // the rows arrive.
        browser->setSearchText(row.search);
        eq->openProfileBrowser();
        if (row.read)
            row.read(reads.back());
        EXPECT_EQ(browser->statusMessage(), row.status) << row.state;
        EXPECT_EQ(browser->loading(), row.read == nullptr) << row.state;
        EXPECT_EQ(errorsShown(), row.errors) << row.state;
        // Either no row is visible or the status is empty; a message never stands over a list with
        // rows.
        EXPECT_TRUE(visibleTitles().empty() || std::string(row.status).empty()) << row.state;
        // Ends the visit before the next row, also the one whose read never completed.
        browser->cancel();
    }
}

TEST_F(HeadphoneEQBrowser, TheSearchMatchesTitlesAndEverythingBelowAMatchingProvider)
{
    writeProfile("Other Co/Series 2/Café Mk2.json", kBeta);
    openWithInstalledProfiles();
    // The blanks around the word and its case are ignored. Only the provider's title contains it,
    // yet its closed rows below are shown as well.
    browser->setSearchText("  velmora ");
    EXPECT_EQ(visibleTitles(), (std::vector<std::string>{"Velmora Lab", "Set 1", "Alpha", "Beta"})) << "every row below the matching provider";
    EXPECT_EQ(browser->statusMessage(), "");
    // Here the match is a profile, so its provider and version are shown to lead to it, but its
    // sibling Gamma is not. Ignoring case has to work for É and é too.
    browser->setSearchText("CAFÉ");
    EXPECT_EQ(visibleTitles(), (std::vector<std::string>{"Other Co", "Series 2", "Café Mk2"})) << "case ignored";
    browser->setSearchText("cafe");
    EXPECT_TRUE(visibleTitles().empty()) << "accents count";
    EXPECT_EQ(browser->statusMessage(), TNQXHPEQBrowserModel::kNoMatchesMessage);
}

TEST_F(HeadphoneEQBrowser, TheChosenHeadphoneIsSelectedAgainOnceTheSearchShowsIt)
{
    openWithInstalledProfiles();
    choose("Alpha");
    browser->setSearchText("Gamma");
    // The test plays the part of the list here, since no list view is attached to the browser.
    browser->scope()->selection()->clear();  // The list drops a selection it no longer shows.
    EXPECT_FALSE(row("Alpha")->isSelected());
    // The browser has to remember Alpha apart from the list's selection, which is empty at this
    // point.
    browser->setSearchText("Alph");
    EXPECT_TRUE(row("Alpha")->isSelected());
    EXPECT_EQ(browser->selectedProfile(), row("Alpha")->profile());
}

TEST_F(HeadphoneEQBrowser, OverlappingReadsGiveTheRowsOfTheOneThatCompletesLast)
{
    eq->openProfileBrowser();
    eq->openProfileBrowser();
    ASSERT_EQ(reads.size(), 2u);
    // A provider without versions still gives a row, so the two results are easy to tell apart.
    const Value oneProvider(Dictionary{{"Solo", Value(Dictionary())}});
    reads[1](oneProvider);
    EXPECT_EQ(visibleTitles(), (std::vector<std::string>{"Solo"}));
    // The older request completes last and replaces Solo; the order of the requests does not
    // count.
    reads[0](installedCatalogue());
    EXPECT_EQ(visibleTitles(), (std::vector<std::string>{"Velmora Lab", "Other Co"}));
}

TEST_F(HeadphoneEQBrowser, AnUnreadableProfileIsReportedAndChangesNothingOnChoosingAndUndoesThePreviewOnCommit)
{
    const Dictionary archive = eq->nodeArchiveDictionary();
    openWithInstalledProfiles();
    // Removed after the catalogue was read, so the row is still there but its file cannot be
    // opened.
    std::filesystem::remove(hpeqProfilesFolder() / "Velmora Lab/Set 1/Alpha.json");
    const Dictionary before = eq->presetSettings();
    choose("Alpha");
    EXPECT_EQ(errorsShown(), 1u);
    EXPECT_EQ(eq->presetSettings(), before);
    EXPECT_TRUE(browser->footer()->commitDisabled());

    choose("Beta");
    // The preview has already read the file. The second error shows that commit reads it once more
    // and does not keep the previewed settings on trust.
    std::filesystem::remove(hpeqProfilesFolder() / "Velmora Lab/Set 1/Beta.json");
    browser->commit();
    EXPECT_EQ(errorsShown(), 2u);
    EXPECT_EQ(eq->nodeArchiveDictionary(), archive) << "the preview undone";
    EXPECT_TRUE(eq->presetGroup()->presets().empty());
    EXPECT_FALSE(eq->profileBrowserPresented());
}

TEST_F(HeadphoneEQBrowser, TheFirstProfileShownIsSelectedForTheKeyboard)
{
    eq->openProfileBrowser();
    EXPECT_FALSE(browser->selectFirstProfile()) << "nothing to select while loading";
    reads.back()(installedCatalogue());
    ASSERT_TRUE(browser->selectFirstProfile());
    EXPECT_TRUE(row("Velmora Lab")->isSelected()) << "with every row closed, the first row";
    EXPECT_TRUE(browser->footer()->commitDisabled());
    // The letter matches Velmora Lab, so its whole branch is visible. The provider comes first in
    // the list, but a profile is preferred over the rows above it, so Alpha is selected.
    browser->setSearchText("a");
    ASSERT_TRUE(browser->selectFirstProfile());
    EXPECT_TRUE(row("Alpha")->isSelected());
    EXPECT_EQ(firstBandGain(), Value(-3.0)) << "and previewed";
}

TEST_F(HeadphoneEQBrowser, LeftAndRightOpenAndCloseRowsAndLeftClimbsToTheParent)
{
    openWithInstalledProfiles();
    auto provider = row("Velmora Lab");
    // The returned row is the one the list should stand on next: the row itself when it opens,
    // closes or is already open.
    EXPECT_EQ(provider->qxListDiscloseWithExpand(true), provider);
    EXPECT_TRUE(provider->expanded());
    EXPECT_EQ(provider->qxListDiscloseWithExpand(true), provider) << "already open";
    auto set = row("Set 1");
    EXPECT_EQ(set->qxListDiscloseWithExpand(false), provider) << "closed already: up to the parent";
    // A profile has nothing to close, so left goes straight to its version row, even though that
    // row is closed.
    EXPECT_EQ(row("Alpha")->qxListDiscloseWithExpand(false), set);
    EXPECT_EQ(provider->qxListDiscloseWithExpand(false), provider);
    EXPECT_FALSE(provider->expanded());

}

// The browser's window: its search field bound to the browser, and the browser's key handler.
class HeadphoneEQBrowserKeys : public HeadphoneEQBrowser {
protected:
    void SetUp() override
    {
        HeadphoneEQBrowser::SetUp();
        // Registered first, because the field is made from its class name below.
        TNQXHPEQSearchField::registerClass();
        // The value key ties the field to the browser's searchText, once the browser is set as its
        // model.
        Dictionary info {{"nsClass", Value(QXClass("TNQXHPEQSearchField"))}, {"qxValueKey", "searchText"}, {"qxIsEditable", true}, {"qxEditable", true}};
        field = vlObjectFromInfo<TNQXHPEQSearchField>(QXInfo::infoWithDictionary(Value(std::move(info))), "TNQXHPEQSearchField").value();
        field->setFrame(CGRectMake(10, 10, 200, 24));
        field->vlHelper().setModel(browser);
        window->contentView()->addSubview(field);
        handler = makeHPEQBrowserKeyHandler(browser);
        // Comes last, so each key test starts in an open visit with its rows loaded and the
        // handler in place.
        openWithInstalledProfiles();
    }
    void TearDown() override
    {
        // The window is closed before the base class runs the remaining work until idle.
        window->close();
        HeadphoneEQBrowser::TearDown();
    }
    // The characters are passed both as typed and as without modifiers. The tests use key code 3
    // for F and 53 for Escape.
    platform::appkit::Event key(uint16_t code, const char* characters = "", platform::appkit::EventModifierFlags flags = 0) const
    {
        return platform::appkit::Event::keyEvent(platform::appkit::EventType::KeyDown, {}, flags, 0, window->windowNumber(), characters, characters, false, code);
    }
    // True means that the handler used the key; false lets it pass on to the window.
    bool press(const platform::appkit::Event& event) { return handler(event, *window); }

    std::shared_ptr<platform::appkit::Window> window = platform::appkit::Window::create(CGRectMake(0, 0, 410, 400));
    std::shared_ptr<TNQXHPEQSearchField> field;
    std::function<bool(const platform::appkit::Event&, platform::appkit::Window&)> handler;
};

TEST_F(HeadphoneEQBrowserKeys, CommandFPutsTheCaretInTheSearchField)
{
    EXPECT_FALSE(field->isEditing());
    EXPECT_FALSE(press(key(3, "f", platform::appkit::kEventModifierFlagCommand | platform::appkit::kEventModifierFlagShift)))
        << "Command alone";
    EXPECT_FALSE(press(key(3, "f")));
    // An upper case F with Command as the only modifier is accepted, so it is the Shift flag that
    // refuses the first press and not the letter's case.
    EXPECT_TRUE(press(key(3, "F", platform::appkit::kEventModifierFlagCommand)));
    EXPECT_TRUE(field->isEditing());
}

TEST_F(HeadphoneEQBrowserKeys, EscapeEmptiesTheSearchFirstAndThenEndsTheVisit)
{
    ASSERT_TRUE(focusHPEQSearchField(*window));
    field->currentEditor()->insertText("alp");
    // Set by hand, so that the browser and the field hold the same text before Escape is pressed.
    browser->setSearchText("alp");
    EXPECT_FALSE(field->vlSetViewValue(Value("other"))) << "the model's echo never overwrites what is typed";
    EXPECT_EQ(field->currentEditor()->string(), "alp");

    choose("Alpha");
    EXPECT_TRUE(press(key(53)));
    EXPECT_EQ(browser->searchText(), "");
    EXPECT_EQ(field->currentEditor()->string(), "");
    EXPECT_FALSE(browser->didFinish()) << "the first Escape only empties the search";
    // With a modifier held, Escape is passed on and the visit stays open.
    EXPECT_FALSE(press(key(53, "", platform::appkit::kEventModifierFlagOption)));
    // The search is empty now, so this press ends the visit. Alpha is still chosen, but Escape
    // cancels and keeps no preset.
    EXPECT_TRUE(press(key(53)));
    EXPECT_TRUE(browser->didFinish());
    EXPECT_FALSE(eq->profileBrowserPresented());
    EXPECT_TRUE(eq->presetGroup()->presets().empty()) << "cancelled, not kept";
}

TEST_F(HeadphoneEQBrowserKeys, TheFieldsEscapeEmptiesOnlyAFieldWithText)
{
    ASSERT_TRUE(focusHPEQSearchField(*window));
    // Calls the field's own command, not the window's key handler, so the two ways to handle
    // Escape are tested apart.
    EXPECT_FALSE(field->fieldEditorDoCommand(*field->currentEditor(), "cancelOperation:")) << "an empty field leaves Escape to the window";
    field->currentEditor()->insertText("be");
    EXPECT_TRUE(field->fieldEditorDoCommand(*field->currentEditor(), "cancelOperation:"));
    EXPECT_EQ(field->currentEditor()->string(), "");
    EXPECT_EQ(browser->searchText(), "") << "the empty text reaches the browser at once";
    EXPECT_FALSE(browser->didFinish());
}

TEST_F(HeadphoneEQBrowserKeys, AHandlerWhoseBrowserWentPassesEveryKeyOn)
{
    // The browser is a temporary and goes at the end of this statement, provided that the handler
    // does not own it. Both keys would otherwise be used, as the tests above show.
    auto orphan = makeHPEQBrowserKeyHandler(std::make_shared<TNQXHPEQBrowserModel>());
    EXPECT_FALSE(orphan(key(53), *window));
    EXPECT_FALSE(orphan(key(3, "f", platform::appkit::kEventModifierFlagCommand), *window));
}

} // namespace

// TNQXSourceRowMarkupTests: one source row's markup: the accessibility element around the drop target, the header's
// nine cells in the order the header layout addresses them with the keys that show each, the collapsed height of 40,
// the expansion built once, on first opening; the header controls' keys and help; the row's drop taking the effects of
// a list drag or the decoded items, refused without effects, and copying as the cursor said.
#include "TNQXSourceRowMarkup.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/AppKit/Pasteboard.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"

#include "QXBuilderRenderer.h"
#include "QXListDropImport.h"
#include "QXListDropSession.h"
#include "QXMarkupDisclosureView.h"
#include "QXMarkupLabel.h"
#include "QXMarkupPrinter.h"
#include "QXModelBase.h"
#include "QXView.h"
#include "SourceImage.h"
#include "SourceList.h"
#include "SourceRowsTesting.h"
#include "TNAppModelSource.h"
#include "TNDropPayloads.h"
#include "TNEffectKinds.h"
#include "TNEffectModel.h"
#include "TNQXSourceEffectDropTargetView.h"
#include "TNQXSourceHeaderLayoutView.h"
#include "TNQXContextMenuBuilderActionButtonView.h"
#include "TNQXListView.h"
#include "VolumeController.h"
#include "TNQXSourceRowControls.h"

using namespace sourcerows;
using platform::appkit::DraggingInfo;
using platform::appkit::Pasteboard;
using platform::appkit::PasteboardItem;
using platform::observation::AnyValue;

namespace {

// Text is printed with its quotes, so a string value reads "\"name\"" in an expectation while a
// boolean reads "false". The unquoted word absent therefore cannot be mistaken for a string
// attribute of that value.
std::string keyText(const QXMarkupNode& node, const char* key)
{
    const MarkupValue* value = node.attributes.find(key);
    return value ? QXMarkupPrinter::valueText(*value) : "absent";
}

// Every key of the subtree with its value, so a cell can be recognised by what it binds.
std::string subtreeText(const QXMarkupNode& node)
{
    return QXMarkupPrinter::nodeText(node);
}

// Searches depth first and tests a node before its children, so the outermost match on the first
// matching branch wins. The result points into the tree passed in, which must outlive it; null
// means that nothing matched.
const QXMarkupNode* findNode(const QXMarkupNode& node, const std::function<bool(const QXMarkupNode&)>& matches)
{
    if (matches(node))
        return &node;
    for (const QXMarkupNode& child : node.children)
        if (const QXMarkupNode* found = findNode(child, matches))
            return found;
    return nullptr;
}

// A substring test, since the printed class name carries quotes. A class whose name merely
// contains className matches too, so pass the full name.
bool hasClass(const QXMarkupNode& node, const char* className)
{
    return keyText(node, "nsClass").find(className) != std::string::npos;
}

// Collects views of T and of classes derived from it, hidden ones included. The result shares
// ownership, so the views must themselves be held by shared pointers for shared_from_this to work.
template<class T>
std::vector<std::shared_ptr<T>> viewsOf(platform::appkit::View& root)
{
    std::vector<std::shared_ptr<T>> found;
    vlForViewAndSubviews(root, [&](platform::appkit::View& view) {
        if (auto* typed = dynamic_cast<T*>(&view))
            found.push_back(std::static_pointer_cast<T>(typed->shared_from_this()));
    });
    return found;
}

// The keys a row binds, answered as the test sets them.
class RowModel : public QXModelBase {
public:
    // The getters run when a key is asked for, so a change to expanded reaches the bound views
    // after modelChanged(). One getter captures this, so the model has to stay at its address
    // while it is in use.
    RowModel()
    {
        setRegisteringClass("RowModel");
        registerKey("name", [] { return AnyValue(std::string("Music")); });
        registerKey("contentExpandedVisible", [this] { return AnyValue(expanded); });
        registerKey("volumeVisible", [] { return AnyValue(true); });
        registerKey("showDisclosure", [] { return AnyValue(true); });
    }
    bool expanded = false;
};

// Shows a row in a window as a list would, and clears the shared state the tests touch: the
// expansion sections, the drag session and the main source list. Without that, one test's sources
// or sections would carry over into the next.
class SourceRow : public ::testing::Test {
protected:
    ~SourceRow() override
    {
        // A test may have installed a function that refers to its own local counter. That local is
        // gone by now, so the function is replaced before anything can build another row.
        TNQXSourceRowMarkup::expansionSections() = [] { return std::vector<QXMarkupNode>{}; };
        QXListDropSession::shared().resetForTesting();
        window->close();
        SourceList::main()->removeAllSubModels();
        // Drains work queued by closing the window and removing the sources while the world still
        // exists.
        world.runUntilIdle();
    }

    // Builds the current markup body in a host of the given width and 40 points high, then binds,
    // places and lays it out. The expansion sections and the model's sources have to be set up
    // before the call.
    std::shared_ptr<QXView> show(const std::shared_ptr<QXModelBase>& model, double width = 400)
    {
        const QXMarkupNode host = QXMarkupNode::frameHost(width, 40, true,
            {QXMarkupNode::stack("vstack", "top", std::nullopt, "y", {}, {TNQXSourceRowMarkup::body()}).stretch(QXMarkupAxis::x)});
        auto made = QXBuilderRenderer::viewFromMarkup(platform::foundation::Value(host.compileInfo()));
        // A fatal assertion cannot be used here, because the function returns a value.
        EXPECT_TRUE(made.ok());
        auto view = std::dynamic_pointer_cast<QXView>(made.value());
        view->setFrame(CGRectMake(0, 0, width, 40));
        // As a list shows a row: bound first, then placed.
        vlAttachViewsToModel(*view, model);
        window->contentView()->addSubview(view);
        view->vlLayoutFlexNow();
        world.runUntilIdle();
        return view;
    }

    platform::testing::World world;
    std::shared_ptr<platform::appkit::Window> window = platform::appkit::Window::create(CGRectMake(0, 0, 600, 300));
};

// Puts a plain text item ahead of the effects, so a list of one effect gives two items and an
// empty list still gives one. That tells a pasteboard without effects apart from an empty one.
std::shared_ptr<Pasteboard> effectsPasteboard(const TNEffectList& effects)
{
    auto pasteboard = Pasteboard::withName("SourceRowMarkupTests");
    // The pasteboard is found by the same name on each call, so what an earlier call wrote must go
    // first.
    pasteboard->clearContents();
    std::vector<PasteboardItem> items;
    PasteboardItem text;
    text.setString("public.utf8-plain-text", "no effect");
    items.push_back(text);
    for (const auto& effect : effects) {
        PasteboardItem item;
        item.setData(kEffectContentType, effect->encodeForDrop().value());
        items.push_back(item);
    }
    (void)pasteboard->writeItems(std::move(items));
    return pasteboard;
}

} // namespace

TEST_F(SourceRow, TheRowIsOneElementAroundTheDropTargetAndTheHeaderHasItsNineCellsInOrder)
{
    const QXMarkupNode row = TNQXSourceRowMarkup::body();
    EXPECT_EQ(row.generatedNameStem, "accessibilityElement");
    EXPECT_EQ(keyText(row, "axChildren"), "\"contain\"");
    EXPECT_EQ(keyText(row, "axIsIgnored"), "false");
    EXPECT_EQ(keyText(row, "axTitleKeyPath"), "\"name\"");
    EXPECT_EQ(keyText(row, "qxDoubleClickKey"), "\"doubleClick\"");
    // For the value and help keys it is enough that a binding exists; the key path itself is left
    // open.
    EXPECT_NE(keyText(row, "axValueKeyPath"), "absent");
    EXPECT_NE(keyText(row, "axHelpKeyPath"), "absent");

    const QXMarkupNode* target = findNode(row, [](const auto& node) { return hasClass(node, "TNQXSourceEffectDropTargetView"); });
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->generatedNameStem, "dropDestination");
    EXPECT_EQ(keyText(*target, kQXDropDestinationTypeIdentifiersKey), "[\"com.velmora.tonara.effect\"]");
    EXPECT_EQ(keyText(*target, "qxStylesKeyPath"), "\"rowBackgroundStyles\"");
    EXPECT_EQ(keyText(*target, kQXDropDestinationTargetedBindingKey), "absent") << "the row face keeps the flag";

    const QXMarkupNode* header = findNode(row, [](const auto& node) { return hasClass(node, "TNQXSourceHeaderLayoutView"); });
    ASSERT_NE(header, nullptr);
    ASSERT_EQ(header->children.size(), 9u);
    // Each cell by what only it binds.
    const char* const marks[] = {"faveVisible", "TNQXSourceMeterView", "iconImage", "\"name\"", "volumeVisible",
        "showBoost", "alertVisible", "deviceMenuVisible", "removeExclusionVisible"};
    // Checks all 81 pairs of cell and mark: cell 4 must contain the quoted name and none of the
    // other eight marks. Swapped cells fail, and so does a cell that starts to use another's mark.
    // The quotes around name keep longer strings that contain the word from matching.
    for (size_t cell = 0; cell < 9; ++cell) {
        SCOPED_TRACE(cell + 1);
        for (size_t other = 0; other < 9; ++other)
            EXPECT_EQ(subtreeText(header->children[cell]).find(marks[other]) != std::string::npos, other == cell)
                << marks[other];
    }
    EXPECT_NE(subtreeText(header->children[8]).find("showDisclosure"), std::string::npos) << "the disclosure over it";
    EXPECT_NE(subtreeText(header->children[8]).find("stopExcludingHelp"), std::string::npos);
    EXPECT_NE(subtreeText(header->children[7]).find("TNQXCompactExpandingSlotView"), std::string::npos);
    EXPECT_NE(subtreeText(header->children[7]).find("TNQXPopupMenuHostView"), std::string::npos) << "the device button, a pop-up";
    EXPECT_NE(subtreeText(header->children[7]).find("controlsDisabled"), std::string::npos);
    EXPECT_EQ(keyText(header->children[3], "qxValueKey"), "\"deviceConnecting\"") << "the name greyed while the device connects";
    EXPECT_EQ(keyText(header->children[3], "qxDisabledOpacity"), "0.5d");

    const QXMarkupNode* meter = findNode(row, [](const auto& node) { return hasClass(node, "TNQXSourceMeterView"); });
    ASSERT_NE(meter, nullptr);
    // The parts are compared by position, so their order in the meter counts as well as their
    // names.
    ASSERT_EQ(meter->children.size(), 4u);
    const char* const names[] = {"\"fill\"", "\"clip\"", "\"disabled\"", "\"activityRing\""};
    for (size_t part = 0; part < 4; ++part)
        EXPECT_EQ(keyText(meter->children[part], "qxViewName"), names[part]);
}

TEST_F(SourceRow, TheHeaderControlsBindTheirKeysAndHelp)
{
    // A control's markup beside the strings expected somewhere in its printed text. Quoted entries
    // such as "\"muted\"" must match a whole string value, since plain muted could also be found
    // inside a longer key.
    struct Row {
        const char* control;
        QXMarkupNode node;
        std::vector<const char*> keys;
    };
    const Row rows[] = {
        {"mute button", TNQXSourceRowControls::muteButton(),
            {"muteMenuItems", "muteHelp", "muteDisabled", "muteDimmed", "\"muted\"", "muteVisualMuted", "muteUsesMicrophone",
                "muteSpeaker", "muteMic", "muteTimerActive", "muteTimerProgress"}},
        {"slider and readout", TNQXSourceRowControls::sliderAndReadout(),
            {"volumeRangeMax", "volumeLimit", "volumeStyles", "volumeDisabled", "volumeHelp", "volumeReadout",
                "volumeReadoutReset", "volumeReadoutDimmed", "qxFollowsAudioFade"}},
        {"boost", TNQXSourceRowControls::boostToggle(), {"\"boost\"", "boostHelp", "showBoost", "controlsDisabled", "Deraz Uzode"}},
        {"star", TNQXSourceRowControls::favoriteStar(), {"\"faved\"", "faveHelp", "faveVisible", "faveSlotEmpty", "sourceFavorite"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.control);
        const std::string text = subtreeText(row.node);
        // Looks through the whole subtree, so this proves that a key is used, not which attribute
        // uses it.
        for (const char* key : row.keys)
            EXPECT_NE(text.find(key), std::string::npos) << key;
    }
    EXPECT_EQ(keyText(TNQXSourceRowControls::volumeControls(), "qxShowOnKey"), "\"volumeVisible\"");
}

TEST_F(SourceRow, ACollapsedRowIsFortyPointsHighAndItsExpansionIsMadeOnceOnFirstOpening)
{
    int built = 0;
    // Installed before show(), because the sections are asked for while the row's markup is being
    // built.
    TNQXSourceRowMarkup::expansionSections() = [&built] {
        ++built;
        return std::vector<QXMarkupNode> {QXMarkupLabel::label("Effects").size(100, 30)};
    };
    // Turns off eager building, so that the expansion's views can be seen missing until the row is
    // opened.
    QXMarkupDisclosureView::setEagerContentForTesting(false);
    auto model = std::make_shared<RowModel>();
    auto view = show(model);
    EXPECT_EQ(built, 1) << "the sections are read once, when the row's markup is built";
    auto headers = viewsOf<TNQXSourceHeaderLayoutView>(*view);
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers.front()->frame().size.height, 40);
    auto disclosures = viewsOf<QXMarkupDisclosureView>(*view);
    std::shared_ptr<QXMarkupDisclosureView> expansion;
    // The row may hold other disclosures, so the expansion is recognised by its content still
    // being deferred; this has to be looked up before the first opening.
    for (const auto& disclosure : disclosures)
        if (disclosure->contentDeferred())
            expansion = disclosure;
    ASSERT_NE(expansion, nullptr) << "the expansion waits for its first opening";
    EXPECT_TRUE(expansion->subviews().empty());
    auto target = viewsOf<TNQXSourceEffectDropTargetView>(*view);
    ASSERT_EQ(target.size(), 1u);
    // The hide the first binding starts runs its course.
    world.advance(std::chrono::seconds(1));
    view->vlLayoutFlexNow();
    EXPECT_EQ(target.front()->frame().size.height, 40) << "collapsed, the row is its header";

    // Setting the field tells nobody; modelChanged() makes the bound views read the key again.
    model->expanded = true;
    model->modelChanged();
    view->vlLayoutFlexNow();
    world.runUntilIdle();
    ASSERT_FALSE(expansion->subviews().empty()) << "made on opening";
    // Kept across the closing and reopening, so the comparison at the end is of the same view
    // object, not of an equal one built anew.
    const auto made = expansion->subviews().front();
    model->expanded = false;
    model->modelChanged();
    world.runUntilIdle();
    model->expanded = true;
    model->modelChanged();
    world.runUntilIdle();
    EXPECT_EQ(expansion->subviews().front(), made) << "opened again, the same views";
}

TEST_F(SourceRow, TheRowsDropTakesTheDecodedEffectsAndCopiesAsTheCursorSaid)
{
    auto music = TNAppModelSource::create();
    music->setName("Music");
    music->setSourceImageBuilder([] { return SourceImage::empty(30); });
    SourceList::main()->addSubModel(music);
    // Starts from an empty list, so the counts below come from the drops alone.
    music->setEffects({});
    auto dragged = TNEffectModel::makeEffect(TNEffectDescriptor(kEqualizer10NodeUID));

    // The text item yields no effect, so the result is empty although the pasteboard holds an
    // item.
    EXPECT_EQ(TNQXSourceRowMarkup::effectsFromProviders(QXListDropImport::itemProviders(*effectsPasteboard({}))).size(), 0u);
    EXPECT_FALSE(TNQXSourceRowMarkup::acceptDrop(*music, QXListDropImport::itemProviders(*effectsPasteboard({})), true))
        << "no effect among the items: refused";
    EXPECT_TRUE(music->currentEffects().empty());

    // Binding the row to the source is what lets a drop on its target view reach that source's
    // effects.
    auto view = show(music);
    auto targets = viewsOf<TNQXSourceEffectDropTargetView>(*view);
    ASSERT_EQ(targets.size(), 1u);
    DraggingInfo drag;
    drag.draggingPasteboard = effectsPasteboard({dragged});
    // The drag offers both copy and move, so the answer of copy is the row's own choice.
    drag.draggingSourceOperationMask = platform::appkit::kDragOperationCopy | platform::appkit::kDragOperationMove;
    EXPECT_EQ(targets.front()->draggingEntered(drag), platform::appkit::kDragOperationCopy);
    EXPECT_TRUE(targets.front()->performDragOperation(drag));
    ASSERT_EQ(music->currentEffects().size(), 1u) << "the row's action took the one effect";
    // Compares objects, not contents: the effect was encoded to the pasteboard and decoded again,
    // so the row holds a new one.
    EXPECT_NE(music->currentEffects().front(), dragged) << "a copy";
    // The highlight flag must not outlast the drop.
    EXPECT_FALSE(music->rowFace()->effectDropActive);

    // The application's own list drag: the moving effects, not the pasteboard.
    auto radio = TNAppModelSource::create();
    SourceList::main()->addSubModel(radio);
    auto moving = TNEffectModel::makeEffect(TNEffectDescriptor(kBalanceNodeUID));
    radio->setEffects({moving});
    QXListDropSession::shared().beginLocalDrag(std::make_shared<TNQXListView>(), {moving}, radio);
    // No item providers are passed, so the effect can only come from the drag session. With false
    // as the last argument the very same object arrives, after the copy taken above.
    EXPECT_TRUE(TNQXSourceRowMarkup::acceptDrop(*music, {}, false));
    EXPECT_EQ(music->currentEffects().back(), moving) << "moved";
    QXListDropSession::shared().endLocalDrag();
}

TEST_F(SourceRow, PressingTheMuteButtonTogglesItsRowsSource)
{
    auto music = TNAppModelSource::create();
    music->setName("Music");
    music->setSourceImageBuilder([] { return SourceImage::empty(30); });
    SourceList::main()->addSubModel(music);
    auto view = show(music);
    auto buttons = viewsOf<TNQXContextMenuBuilderActionButtonView>(*view);
    // One button in the whole row, so front() below cannot pick another control.
    ASSERT_EQ(buttons.size(), 1u) << "the mute button";
    ASSERT_FALSE(music->volumeController()->muted());
    // The click names no source: the handler has to find it through the row the button sits in.
    // The world is then drained before the mute state is read, and a second press must lead back
    // to the start.
    buttons.front()->performClick(nullptr);
    world.runUntilIdle();
    EXPECT_TRUE(music->volumeController()->muted()) << "found its source from the pressed view";
    buttons.front()->performClick(nullptr);
    world.runUntilIdle();
    EXPECT_FALSE(music->volumeController()->muted());
}

// TNQXEffectEditorPopoverMarkupTests: the header's controls in order with the favourite star only for Audio Units
// and the source button only while the model says so, the editor host of at least 40 × 40 points between the header
// and the preset bar, the sheet and context menu, and the header's texts with their quotes and dashes exactly.
#include "TNQXEffectEditorPopoverMarkup.h"

#include "EffectRowCardsTesting.h"
#include "QXKeyValue.h"
#include "TNEffectKinds.h"
#include "TNQXEffectRowFace.h"

using effectrows::boundText;
using effectrows::builtWith;
using effectrows::findNode;
using effectrows::keyText;
using effectstesting::effect;

namespace {

// Builds the editor popover's markup for a model effect and checks the resulting node tree as
// data. All tests but the last run EditorPopover through builtWith, find nodes by an attribute's
// text and compare the other attributes they carry. Where a node merely names a key, the test
// reads that key from the effect or resolves it with boundText, so markup and model are checked
// against each other. Changes are made on the effect or its row face after the build, and the same
// built nodes are then read again.
class EffectEditorPopoverMarkup : public effectrows::EffectRowTest { };

// Gives the free function the markup() member through which builtWith receives a piece of markup
// here.
struct EditorPopover {
    std::vector<QXMarkupNode> markup() const { return effectEditorPopoverMarkup(); }
};

// The view names of the node's children, in order ("-" for a child without one).
std::vector<std::string> childNames(const QXMarkupNode& node)
{
    std::vector<std::string> names;
    for (const QXMarkupNode& child : node.children) {
        std::string name = "-";
        // The loop has no break, so the last known name found anywhere inside the child wins. A
        // child holding the pin toggle, the name and the processing switch comes out as
        // "processingSwitch", which is why names are compared on rows that hold a single known
        // view.
        for (const char* known : {"pinToggle", "favoriteToggle", "effectName", "sourceButton", "processingSwitch",
                 "effectNodeHost", "presetBar"})
            if (findNode(child, "qxViewName", std::string("\"") + known + "\""))
                name = known;
        names.push_back(name);
    }
    return names;
}

// Returns the parent of the node called `name`, not the node itself, so that its siblings can be
// listed. It is null when no descendant has the name. The pointer leads into the tree passed in,
// so that tree must outlive it.
const QXMarkupNode* withChild(const QXMarkupNode& node, const char* name)
{
    // The child's own attribute is compared here, not its subtree as in childNames. Attribute
    // values are kept as source text, so the quotes belong to the comparison.
    for (const QXMarkupNode& child : node.children)
        if (keyText(child, "qxViewName") == std::string("\"") + name + "\"")
            return &node;
    for (const QXMarkupNode& child : node.children)
        if (const QXMarkupNode* found = withChild(child, name))
            return found;
    return nullptr;
}

} // namespace

TEST_F(EffectEditorPopoverMarkup, TheHeaderTheEditorAndThePresetBarStandInOrderUnderTheRowFace)
{
    auto dehum = effect(kDehumNodeUID);
    const QXMarkupNode built = builtWith(EditorPopover {}, dehum);
    EXPECT_EQ(keyText(built, "qxFaceModel"), R"({"qxFaceModelKeyPath": "rowFace"})");
    EXPECT_EQ(keyText(built, "qxMenuItemsKeyPath"), "\"contextMenuItems\"");
    ASSERT_TRUE(findNode(built, "qxViewName", "\"presetBar\""));

    const QXMarkupNode* column = withChild(built, "effectNodeHost");
    ASSERT_TRUE(column);
    const std::vector<std::string> rows = childNames(*column);
    // Stops the test before rows[1] and rows[2] could be read past the end. The first row, the
    // header, holds several known names and is checked child by child below.
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[1], "effectNodeHost");
    EXPECT_EQ(rows[2], "presetBar");

    const QXMarkupNode* header = withChild(built, "pinToggle");
    ASSERT_TRUE(header);
    // The whole list is compared, so an added or missing control fails as well as a swapped one.
    // The "-" is the one header child that contains none of the known names.
    EXPECT_EQ(childNames(*header), (std::vector<std::string> {"pinToggle", "favoriteToggle", "effectName", "-",
                                       "sourceButton", "processingSwitch"}));

    const QXMarkupNode* host = findNode(built, "qxViewName", "\"effectNodeHost\"");
    ASSERT_TRUE(host);
    // The flex value is text too, so each minimum is looked for as a substring, space after the
    // colon included, and the other flex keys may change freely.
    const std::string flex = keyText(*host, "qxFlex");
    EXPECT_NE(flex.find("\"minx\": 40"), std::string::npos) << flex;
    EXPECT_NE(flex.find("\"miny\": 40"), std::string::npos) << flex;

    EXPECT_TRUE(findNode(built, "qxValueKey", "\"rowFace.presetManagerPresentedInPopover\"")) << "the preset manager's sheet";
}

TEST_F(EffectEditorPopoverMarkup, OnlyAnAudioUnitShowsTheStarAndOnlyAPinnedEditorOfASourceTheSourceButton)
{
    auto dehum = effect(kDehumNodeUID);
    const QXMarkupNode built = builtWith(EditorPopover {}, dehum);
    const QXMarkupNode* star = findNode(built, "qxViewName", "\"favoriteToggle\"");
    ASSERT_TRUE(star);
    EXPECT_EQ(keyText(*star, "qxShowOnKey"), "\"favoriteVisible\"");
    // Read by key, as the markup's bindings read them.
    auto shownBy = [](const std::shared_ptr<TNEffectModel>& model, const char* key) {
        // A missing or non-boolean value gives an empty optional, which equals neither true nor
        // false. A misspelt key therefore fails the checks below instead of passing as hidden.
        const auto value = QXValueForKeyPath(*model, key);
        return value && value->boolValue() ? *value->boolValue() : std::optional<bool>();
    };
    EXPECT_EQ(shownBy(dehum, "favoriteVisible"), false);
    EXPECT_EQ(shownBy(effect("aufx.TnTs.gain"), "favoriteVisible"), true);

    const QXMarkupNode* button = findNode(built, "qxViewName", "\"sourceButton\"");
    ASSERT_TRUE(button);
    EXPECT_EQ(keyText(*button, "qxShowOnKey"), "\"focusButtonVisible\"");
    EXPECT_EQ(keyText(*button, "tnClickDoesNotMakeKey"), "true");
    EXPECT_EQ(shownBy(dehum, "focusButtonVisible"), false) << "in no source";
    EXPECT_FALSE(QXValueForKeyPath(*dehum, "sourceModel.name")) << "no source to name";
    // From here one condition changes at a time: in a source but unpinned gives false, pinning
    // gives true, and editing the name gives false again. Each change of the result thus has a
    // single cause.
    auto source = hostWith({dehum});
    EXPECT_EQ(shownBy(dehum, "focusButtonVisible"), false) << "not pinned";
    dehum->rowFace().setPopoverPinned(true);
    EXPECT_EQ(shownBy(dehum, "focusButtonVisible"), true);
    dehum->rowFace().setEditingName(true);
    EXPECT_EQ(shownBy(dehum, "focusButtonVisible"), false) << "hidden while the name is edited";
}

TEST_F(EffectEditorPopoverMarkup, TheHeadersTextsFollowTheEffect)
{
    auto gain = effect(kDehumNodeUID);
    // The kind stays that of the first tests; the texts must take the name set on the model.
    gain->setName("Gain");
    EXPECT_EQ(effectEditorPinToolTip(*gain), "Pin \u201CGain\u201D");
    EXPECT_EQ(effectEditorFavoriteToolTip(*gain), "Favorite \u201CGain\u201D");
    EXPECT_EQ(effectEditorFavoriteHelp(*gain), "VO\u2014Space Bar to favorite");
    EXPECT_EQ(effectEditorSourceToolTip(*gain), "Highlight \u201CGain\u201D in \u201C\u201D in Tonara\u2019s main window")
        << "no source: its name empty";
    EXPECT_EQ(effectEditorSourceTitle(*gain), "Show \u201C\u201D in Tonara");

    const QXMarkupNode built = builtWith(EditorPopover {}, gain);
    // The pin is found by its accessibility title, which stays the same while its value and
    // tooltip change. boundText resolves against the effect at each call, so this one pointer
    // serves before and after pinning.
    const QXMarkupNode* pin = findNode(built, "axTitle", "\"Pin popover\"");
    ASSERT_TRUE(pin);
    EXPECT_EQ(boundText(*pin, "axValueKeyPath", gain), "Unpinned");
    gain->rowFace().setPopoverPinned(true);
    EXPECT_EQ(boundText(*pin, "axValueKeyPath", gain), "Pinned");
    EXPECT_EQ(boundText(*pin, "qxToolTipKeyPath", gain), "Unpin \u201CGain\u201D");

    gain->setFavorite(true);
    EXPECT_EQ(effectEditorFavoriteToolTip(*gain), "Unfavorite \u201CGain\u201D");
    EXPECT_EQ(effectEditorFavoriteHelp(*gain), "VO\u2014Space Bar to unfavorite");
    const QXMarkupNode* star = findNode(built, "axTitle", "\"Favorite\"");
    ASSERT_TRUE(star);
    // The binding must give the same text as the function called directly above, which shows that
    // the markup's key path leads to it.
    EXPECT_EQ(boundText(*star, "axHelpKeyPath", gain), "VO\u2014Space Bar to unfavorite");

    EXPECT_TRUE(findNode(built, "axTitle", "\"Effect name\""));
    const QXMarkupNode* processing = findNode(built, "axTitle", "\"Effect processing\"");
    ASSERT_TRUE(processing);
    EXPECT_EQ(boundText(*processing, "qxToolTipKeyPath", gain), "Turn the processing for \u201CGain\u201D off");
}

TEST_F(EffectEditorPopoverMarkup, TheEffectsEditorControllerIsBuiltFromThisMarkup)
{
    auto gain = effect(kDehumNodeUID);
    const std::vector<QXMarkupNode> content = TNEffectRowMarkupMakers::shared().editorPopover();
    ASSERT_EQ(content.size(), 1u) << "one group";
    // The face model sits on the first child inside the group, and at() throws if the group is
    // empty rather than reading beyond it.
    EXPECT_EQ(keyText(content[0].children.at(0), "qxFaceModel"), R"({"qxFaceModelKeyPath": "rowFace"})");
    (void)gain->popoverController();
}

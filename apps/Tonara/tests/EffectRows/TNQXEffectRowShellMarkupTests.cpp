// TNQXEffectRowShellMarkupTests: the switch giving way to the error badge, the name or the accessory in its place,
// the trailing control before the remove button, the card toggle and popover anchor only for effects with an editor,
// and the texts that follow the effect, with their quotes and dashes exactly.
#include "TNQXEffectRowShellMarkup.h"

#include "EffectRowCardsTesting.h"
#include "TNEffectKinds.h"

using effectrows::boundText;
using effectrows::builtWith;
using effectrows::findNode;
using effectrows::keyText;
using effectstesting::effect;
using platform::foundation::Value;

namespace {

class EffectRowShell : public effectrows::EffectRowTest { };

// The names the children of the card carry, in order, by what identifies each.
std::vector<std::string> cardParts(const QXMarkupNode& card)
{
    // The order of the tests matters where a child could match more than one. The switch, the
    // accessory and the trailing control are searched for with findNode, since their mark may sit
    // on a nested node, while the badge and the remove button must carry theirs on the child
    // itself.
    std::vector<std::string> parts;
    for (const QXMarkupNode& child : card.children) {
        // The same key name marks both switch and badge: the switch hides on nodeErrorVisible and
        // the badge shows on it, so one takes the other's place.
        if (findNode(child, "qxHideOnKey", "\"nodeErrorVisible\""))
            parts.push_back("switch");
        else if (keyText(child, "qxShowOnKey") == "\"nodeErrorVisible\"")
            parts.push_back("badge");
        else if (keyText(child, "axTitle") == "\"Remove\"")
            parts.push_back("remove");
        else if (findNode(child, "qxViewName", "\"accessory\""))
            parts.push_back("accessory");
        else if (findNode(child, "qxViewName", "\"trailing\""))
            parts.push_back("trailing");
        else if (keyText(child, "qxDenyHitTest") == "2")
            parts.push_back(findNode(child, "qxDisplayValueKey", "\"name\"") ? "name" : "spacer only");
        else
            parts.push_back("?");
    }
    // A child that matches nothing is listed as a question mark, so an unexpected part fails the
    // comparison of the lists instead of going unnoticed.
    return parts;
}

// The card: the stack 10 apart that holds the parts.
const QXMarkupNode* cardOf(const QXMarkupNode& node)
{
    // The card is recognised by the printed text of its gap, so another spacing, or a gap written
    // in another form, would no longer be found. The search goes depth first and returns the first
    // match, a pointer into the given tree that is good only as long as that tree is.
    const MarkupDictionary flex = node.flex();
    const MarkupValue* gap = flex.find("gap");
    if (gap && QXMarkupPrinter::valueText(*gap) == R"({"w": 10.0})")
        return &node;
    for (const QXMarkupNode& child : node.children)
        if (const QXMarkupNode* found = cardOf(child))
            return found;
    return nullptr;
}

QXMarkupNode named(const char* name)
{
    // The value prints with its quotes, which is why cardParts looks for the quoted name.
    return QXMarkupNode::drawView().attribute("qxViewName", Value(name));
}

} // namespace

TEST_F(EffectRowShell, TheCardHoldsItsPartsInOrderAndTheAccessoryReplacesTheName)
{
    auto dehum = effect(kDehumNodeUID);
    struct Row {
        const char* name;
        TNQXEffectRowShellMarkup shell;
        std::vector<std::string> parts;
    };
    // With an accessory the name is gone, but a part that denies hit testing stays behind as a
    // spacer, so the accessory row has five parts where the basic one has four.
    const Row rows[] = {
        {"the basic row", {}, {"switch", "badge", "name", "remove"}},
        {"a trailing control", {.trailing = named("trailing")}, {"switch", "badge", "name", "trailing", "remove"}},
        {"an accessory", {.titleAccessory = named("accessory")}, {"switch", "badge", "accessory", "spacer only", "remove"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The built tree is kept in a local because card points into it.
        const QXMarkupNode built = builtWith(row.shell, dehum);
        const QXMarkupNode* card = cardOf(built);
        ASSERT_TRUE(card) << QXMarkupPrinter::nodeText(built);
        EXPECT_EQ(cardParts(*card), row.parts);
    }
}

TEST_F(EffectRowShell, OnlyAnEffectWithAnEditorGetsTheCardToggleTheAnchorAndThePressAction)
{
    struct Row {
        const char* uid;
        bool editor;
    };
    for (const Row& row : {Row {kDehumNodeUID, true}, Row {kBalanceNodeUID, false}}) {
        SCOPED_TRACE(row.uid);
        auto made = effect(row.uid);
        // This checks the table against the effect kind first; if the kind gained or lost its
        // editor, the expectations below would be about the wrong case.
        ASSERT_EQ(made->hasPopover(), row.editor);
        const QXMarkupNode built = builtWith(TNQXBasicEffectRowMarkup {}, made);
        const QXMarkupNode* toggle = findNode(built, "nsClass", "@class(TNQXEffectCardToggleView)");
        const QXMarkupNode* anchor = findNode(built, "nsClass", "@class(QXMarkupPopoverAnchorView)");
        EXPECT_EQ(toggle != nullptr, row.editor);
        EXPECT_EQ(anchor != nullptr, row.editor);
        // A node without the key reads as "absent", so the search returns the root itself when the
        // root has no press action. Any other result, a deeper node or none, means that the root
        // has one.
        EXPECT_EQ(findNode(built, "axPressAction", "absent") != &built, row.editor) << "the row's press action";
        if (row.editor) {
            EXPECT_EQ(keyText(*anchor, "qxPopoverControllerKey"), "\"popoverController\"");
            EXPECT_EQ(keyText(*anchor, "axHelp"), "\"Opens the effect editor\"");
            EXPECT_EQ(keyText(*toggle, "tnReorderDragSurface"), "true");
            // The title is bound by key path, so it is resolved against the effect and compared
            // with the effect's current name inside curly quotes.
            EXPECT_EQ(boundText(*toggle, "axTitleKeyPath", made), "Edit \u201C" + made->name() + "\u201D");
        }
        EXPECT_EQ(keyText(built, "tnClickDoesNotMakeKey"), "true");
        EXPECT_EQ(keyText(built, "axTitleKeyPath"), "\"name\"") << "every row keeps its title";
    }
}

TEST_F(EffectRowShell, TheTextsFollowTheEffect)
{
    auto dehum = effect(kDehumNodeUID);
    // A fixed name keeps the expected texts independent of the name the effect kind starts with.
    dehum->setName("Dehum");
    dehum->setEnabled(true);
    // The text tells what a press would do, not the present state, so an enabled effect reads
    // "off" and a disabled one "on".
    EXPECT_EQ(effectProcessingTooltip(*dehum), "Turn the processing for \u201CDehum\u201D off");
    EXPECT_EQ(effectProcessingHint(*dehum), "VO\u2014Space Bar to toggle the processing off");
    dehum->setEnabled(false);
    EXPECT_EQ(effectProcessingTooltip(*dehum), "Turn the processing for \u201CDehum\u201D on");
    EXPECT_EQ(effectProcessingHint(*dehum), "VO\u2014Space Bar to toggle the processing on");

    EXPECT_EQ(effectErrorBadgeHelp(*dehum), "Opens Alerts for the effect error.");
    // With an error set, its message replaces the general wording; clearing it with null must
    // bring the general wording back.
    dehum->nodeErroredWithError(platform::Error {"test", 1, "the node failed"});
    EXPECT_EQ(effectErrorBadgeHelp(*dehum), "Opens Alerts: the node failed");
    dehum->setNodeError(nullptr);
    EXPECT_EQ(effectErrorBadgeHelp(*dehum), "Opens Alerts for the effect error.") << "the token has gone";

    EXPECT_EQ(effectReorderHelp(*dehum), "") << "in no source";
    auto second = effect(kBalanceNodeUID);
    // The order of the list gives the position: dehum is put in second of two, hence 2 of 2.
    auto host = hostWith({second, dehum});
    EXPECT_EQ(effectReorderHelp(*dehum), "Position 2 of 2. To move, press Option-Up Arrow or Option-Down Arrow.");

    const QXMarkupNode built = builtWith(TNQXBasicEffectRowMarkup {}, dehum);
    const QXMarkupNode* processing = findNode(built, "axTitle", "\"Effect processing\"");
    ASSERT_TRUE(processing);
    // The wording was pinned above, so here the bound keys are compared with the same functions.
    // This shows that the markup's key paths lead to those texts, with the effect disabled at this
    // point.
    EXPECT_EQ(boundText(*processing, "qxToolTipKeyPath", dehum), effectProcessingTooltip(*dehum));
    EXPECT_EQ(boundText(*processing, "axHelpKeyPath", dehum), effectProcessingHint(*dehum));
    EXPECT_EQ(keyText(*processing, "tnKeepsAttachedEditor"), "true");
    const QXMarkupNode* remove = findNode(built, "axTitle", "\"Remove\"");
    ASSERT_TRUE(remove);
    EXPECT_EQ(boundText(*remove, "qxToolTipKeyPath", dehum), "Remove \u201CDehum\u201D");
}

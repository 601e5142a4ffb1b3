// QXMarkupPopupMenusTests: pop-up and pull-down menus around their face, the menu content they carry, and the value
// face of a pop-up.
#include "QXMarkupNode.h"

#include <gtest/gtest.h>

#include "platform/AppKit/Event.h"
#include "platform/AppKit/View.h"

#include "MarkupTesting.h"
#include "PrimitivesTesting.h"
#include "QXInfo.h"
#include "QXMarkupPainter.h"
#include "QXMenuContent.h"

using namespace markup_testing;
using platform::foundation::Value;

namespace {

// Six texts, each followed by the key-path form of the same text. "axLabel" is not among them,
// which the test of the hidden face relies on.
const char* const kHostTexts[] = {"axTitle", "axTitleKeyPath", "axDescription", "axDescriptionKeyPath", "axValue",
    "axValueKeyPath", "axHelp", "axHelpKeyPath", "axRoleDescription", "axRoleDescriptionKeyPath", "qxToolTip",
    "qxToolTipKeyPath"};

// The closures of a menu hold this by reference, so it has to outlive the node and the content
// made from it.
struct Counts {
    int menus = 0;
    int keys = 0;
};

// A pop-up menu over `face` whose closures count their calls.
QXMarkupNode popup(const QXMarkupNode& face, Counts& counts, bool pullsDown = false, std::optional<CGPoint> offset = {},
    std::optional<std::string> presentedKey = {}, bool focusRing = false)
{
    // The `false` after the presented key is the flag for registering key equivalents. The key
    // closure counts first and compares afterwards, so its first call already returns true.
    return face.popupMenu(pullsDown, focusRing, offset, presentedKey, false,
        [&counts](const platform::appkit::Event&) { return ++counts.keys > 0; },
        [&counts] {
            // The menu closure counts the call and returns an empty pointer, since these tests ask
            // whether it ran and not what it built.
            ++counts.menus;
            return std::shared_ptr<MenuItemConvertible>();
        });
}

std::shared_ptr<QXMenuContent> contentOf(const QXMarkupNode& node)
{
    // A node without the attribute gives a null pointer, so callers have to check before they use
    // the content.
    const Value* held = node.attributes.find("qxMenuContent");
    return held ? held->objectAs<QXMenuContent>() : nullptr;
}

} // namespace

TEST(QXMarkupNode, PopupMenusStoreTheirOffset)
{
    struct Row {
        const char* name;
        bool pullsDown;
        std::optional<CGPoint> offset;
        std::string stored;
    };
    // A pop-up adds -16 and -12 to the offset, with zero taken for a missing one: (5, 3) becomes
    // (5 - 16, 3 - 12) = (-11, -9). A pull-down stores the offset unchanged, and (0, 0) when there
    // is none.
    const Row rows[] = {
        {"a pop-up without an offset", false, std::nullopt, R"({"x": -16.0, "y": -12.0})"},
        {"a pull-down without an offset", true, std::nullopt, R"({"x": 0.0, "y": 0.0})"},
        {"a pop-up moves a given offset", false, CGPoint{5, 3}, R"({"x": -11.0, "y": -9.0})"},
        {"a pull-down keeps it", true, CGPoint{5, 3}, R"({"x": 5.0, "y": 3.0})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Counts counts;
        const QXMarkupNode host = popup(leaf(), counts, row.pullsDown, row.offset);
        EXPECT_EQ(keyText(host, "qxPopupMenuOffset"), row.stored);
        // The key is written for a pop-up as well, with the value false, and is not left out.
        EXPECT_EQ(keyText(host, "qxPullsDown"), row.pullsDown ? "true" : "false");
    }
}

TEST(QXMarkupNode, APopupMenuHostIsTheOneControlAndItsFaceIsHidden)
{
    Counts counts;
    // The face has two texts that must reach the host and one, "axLabel", that must not.
    const QXMarkupNode face = leaf({{"axTitle", "Output"}, {"qxToolTip", "Where the sound goes"}, {"axLabel", "kept"}}, "zstack");
    const QXMarkupNode host = popup(face, counts);

    EXPECT_EQ(host.generatedNameStem, "popupMenu");
    EXPECT_EQ(keyText(host, "nsClass"), "@class(TNQXPopupMenuHostView)");
    // Two keys are checked in one comparison by joining their texts. A missing key reads "absent",
    // so it cannot pass for an empty string.
    EXPECT_EQ(keyText(host, "axTitle") + keyText(host, "qxToolTip"), "\"Output\"\"Where the sound goes\"");
    EXPECT_EQ(keyText(host, "axLabel"), "absent") << "only the twelve texts go to the host";
    EXPECT_EQ(keyText(host, "qxTitle"), "\"\"");
    EXPECT_EQ(keyText(host, "qxBackPainter") + keyText(host, "qxForePainter"),
        R"({"nsClass": @class(QXPainter)}{"nsClass": @class(QXPainter)})");
    // The host takes the keyboard focus and the tab stop, and the face inside gives both up, so
    // the pair counts as one control.
    EXPECT_EQ(keyText(host, "qxCanBecomeKeyView") + keyText(host, "qxTabStop"), "truetrue");
    EXPECT_EQ(keyText(host, "axIsIgnored") + keyText(host, "qxDisableOnNil"), "falsefalse");
    EXPECT_EQ(keyText(host, "qxRegisterKeyEquivalents"), "false") << "written, false included";
    // The presented key and the focus ring are left out when they are not asked for, unlike the
    // flags above, which are written even when false.
    EXPECT_EQ(keyText(host, "qxPopupMenuPresentedKey"), "absent");
    EXPECT_EQ(keyText(host, "qxDrawsFocusRing"), "absent");

    // The size is asserted first because the next line reads the child by index.
    ASSERT_EQ(host.children.size(), 1u);
    const QXMarkupNode& inside = host.children[0];
    // The texts are copied and not moved: the face keeps its own, and it is "axIsIgnored" that
    // keeps them from being read out twice.
    EXPECT_EQ(keyText(inside, "axTitle") + keyText(inside, "qxToolTip"), "\"Output\"\"Where the sound goes\"");
    EXPECT_EQ(keyText(inside, "axIsIgnored"), "true");
    EXPECT_EQ(keyText(inside, "qxCanBecomeKeyView") + keyText(inside, "qxTabStop"), "falsefalse");
    EXPECT_EQ(keyText(inside, "qxDenyHitTest"), "2");

    // Every one of the twelve texts is copied as it is.
    MarkupDictionary texts;
    // Each text names its own key, so a value copied under the wrong key would be noticed.
    for (const char* key : kHostTexts)
        texts.set(Value(key), Value(std::string("text of ") + key));
    const QXMarkupNode copied = popup(leaf(texts), counts);
    for (const char* key : kHostTexts) {
        SCOPED_TRACE(key);
        EXPECT_EQ(keyText(copied, key), "\"text of " + std::string(key) + "\"");
        EXPECT_EQ(keyText(copied.children[0], key), keyText(copied, key));
    }
}

TEST(QXMarkupNode, APopupMenuOverABareFaceHasOnlyTheBuildersKeys)
{
    Counts counts;
    // The optional arguments are given this time, so the presented key and the focus ring must
    // appear in the text below.
    const QXMarkupNode host = popup(leaf(), counts, true, std::nullopt, std::string("isMenuPresented"), true);
    MarkupDictionary rest = host.attributes;
    // The content is an object made for this menu and not plain data, so it is taken out before
    // the rest is compared as text.
    rest.remove(Value("qxMenuContent"));
    // The whole dictionary is compared, so any key the builder adds or drops fails the test. The
    // face was bare, and accordingly none of the twelve texts shows up.
    EXPECT_EQ(QXMarkupPrinter::dictionaryText(rest),
        R"({"axIsIgnored": false, "nsClass": @class(TNQXPopupMenuHostView), "qxBackPainter": {"nsClass": @class(QXPainter)}, )"
        R"("qxCanBecomeKeyView": true, "qxDisableOnNil": false, "qxDrawsFocusRing": true, )"
        R"("qxFlex": {"flow": "top", "hugx": true, "hugy": true}, "qxForePainter": {"nsClass": @class(QXPainter)}, )"
        R"("qxPopupMenuOffset": {"x": 0.0, "y": 0.0}, "qxPopupMenuPresentedKey": "isMenuPresented", "qxPullsDown": true, )"
        R"("qxRegisterKeyEquivalents": false, "qxTabStop": true, "qxTitle": ""})");
}

TEST(QXMarkupNode, EveryPopupMenuGetsAContentOfItsOwnThatWaitsToBeAsked)
{
    Counts counts;
    const QXMarkupNode first = popup(leaf(), counts);
    const QXMarkupNode second = popup(leaf(), counts);
    const auto content = contentOf(first);
    // The pointer is used from here on, so a missing content has to end the test at once.
    ASSERT_NE(content, nullptr);
    // Both menus were built from equal faces and the same counts, and still must not share a
    // content.
    EXPECT_NE(content, contentOf(second));
    EXPECT_EQ(counts.menus + counts.keys, 0) << "the builder never runs the closures";

    EXPECT_EQ(content->environmentView(), nullptr);
    EXPECT_EQ(content->environmentModel(), nullptr);
    EXPECT_EQ(content->lastBuild(), nullptr);
    // A new content has no environment yet, so it opens neither in a view nor on a model.
    EXPECT_FALSE(content->opensInView() || content->opensOnModel());
    (void)content->builder()();
    // The handler is checked before it is called, because calling an empty function object would
    // throw.
    ASSERT_TRUE(content->unhandledKeyEquivalent());
    EXPECT_TRUE(content->unhandledKeyEquivalent()(platform::appkit::Event{}));
    // Each closure was called once through the content, which shows that the content holds the
    // very closures given to the builder.
    EXPECT_EQ(counts.menus, 1);
    EXPECT_EQ(counts.keys, 1);

    // A null key closure must leave the content with an empty handler. The fifth argument is true
    // here, so the flag for key equivalents is seen in its other state as well.
    const QXMarkupNode withoutHandler = leaf().popupMenu(true, false, std::nullopt, std::nullopt, true, nullptr,
        [] { return std::shared_ptr<MenuItemConvertible>(); });
    EXPECT_FALSE(contentOf(withoutHandler)->unhandledKeyEquivalent());
    EXPECT_EQ(keyText(withoutHandler, "qxRegisterKeyEquivalents"), "true");

    // The environment is held weakly: the content keeps neither the view nor the model alive.
    auto view = platform::appkit::View::create();
    content->setEnvironmentView(view);
    EXPECT_EQ(content->environmentView(), view);
    // The test held the one strong reference it knows of; once it is dropped, the content must
    // report no view.
    view.reset();
    EXPECT_EQ(content->environmentView(), nullptr);
}

TEST(QXMarkupNode, AValueFaceShowsTheModelValueBesideItsChevron)
{
    struct Row {
        const char* name;
        std::string title;
        bool upDown;
        bool showChevron;
        std::string chevron;
        std::string axTitle;
    };
    // `upDown` chooses between the two symbols and matters only while the chevron is shown. An
    // empty title leaves "axTitle" out instead of storing an empty text.
    const Row rows[] = {
        {"up and down", "Accent colour", true, true, "\"chevron.up.chevron.down\"", "\"Accent colour\""},
        {"down, untitled", "", false, true, "\"chevron.down\"", "absent"},
        {"no chevron", "Icon", false, false, "none", "\"Icon\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QXMarkupNode face = QXMarkupNode::popupButtonFace(
            row.title, row.upDown, row.showChevron, QXMarkupPainter::rowControlBackground(), "accentColorName");
        // The face has a fixed height of 24, with or without a title or a chevron.
        EXPECT_NE(flexText(face).find(R"("sizey": 24.0)"), std::string::npos);
        EXPECT_EQ(keyText(face, "axTitle"), row.axTitle);
        // The title given to the builder goes to "axTitle" alone; "qxTitle" stays empty in all
        // three rows.
        EXPECT_EQ(keyText(face, "qxTitle") + keyText(face, "axIsIgnored") + keyText(face, "qxDisableOnNil"), "\"\"falsefalse");
        EXPECT_EQ(keyText(face, "qxDrawsFocusRing") + keyText(face, "qxTabStop"), "truetrue");
        // The face wraps one row, in which the value comes first and the chevron, if shown,
        // second. Reading with at() throws when a child is missing.
        const QXMarkupNode& row0 = face.children.at(0);
        EXPECT_EQ(keyText(row0.children.at(0), "qxValueKey"), "\"accentColorName\"");
        // Without a chevron the row has a single child, so the size is checked before the second
        // one is read, and "none" stands for its absence.
        const std::string chevron = row0.children.size() > 1
            ? painterKeyText(row0.children[1], "qxForePainter", "qxSymbolName")
            : "none";
        EXPECT_EQ(chevron, row.chevron);
    }
}

// QXMarkupListOptionsTests: the list the options find, reorderable rows, drops, selection, row highlights, insets and
// titles, on a list's node and on its compiled info alike.
#include "QXMarkupNode.h"

#include <gtest/gtest.h>

#include "platform/ObjectRuntime/ClassRegistry.h"

#include "MarkupTesting.h"
#include "PrimitivesTesting.h"
#include "QXMarkupLabel.h"
#include "QXMarkupNodeValue.h"
#include "QXMarkupPainter.h"

using namespace markup_testing;
using platform::foundation::Array;
using platform::foundation::Value;

namespace {

using Modifier = std::function<QXMarkupNode(const QXMarkupNode&)>;

// The list comes back inside a scroll node, under qxDocumentView, while embeddedList below gives
// the list node itself.
QXMarkupNode scrollingList(double itemHeight = 40)
{
    return QXMarkupNode::list("systemSources.rows", true, true, nullptr, nullptr, itemHeight, 0, 0, 0,
        [] { return std::vector {QXMarkupLabel::label("Speakers")}; });
}

QXMarkupNode embeddedList()
{
    return QXMarkupNode::list("subModel", false, false, nullptr, nullptr, 44, 8, 0, 0,
        [] { return std::vector {QXMarkupLabel::label("Reverb")}; });
}

// The list of a scroll node or the list node itself, as a node whatever form it is held in.
QXMarkupNode listOf(const QXMarkupNode& node)
{
    const Value* document = node.attributes.find("qxDocumentView");
    if (!document)
        return node;
    if (const QXMarkupNode* held = QXMarkupNodeValue::nodeIn(*document))
        return *held;
    // A compiled document is a plain dictionary; it is wrapped in a childless node so that the
    // same lookups work on it. A document of another kind gives an empty node, in which lookups
    // find nothing.
    return QXMarkupNode{document->dictionary() ? *document->dictionary() : MarkupDictionary{}, {}, "info"};
}

// The row template's attributes, whatever form it is held in.
MarkupDictionary templateOf(const QXMarkupNode& node)
{
    const QXMarkupNode list = listOf(node);   // Held: the template found below lives in it.
    const Value* held = list.attributes.find("qxListItemView");
    if (const QXMarkupNode* item = held ? QXMarkupNodeValue::nodeIn(*held) : nullptr)
        return item->attributes;
    return held && held->dictionary() ? *held->dictionary() : MarkupDictionary{};
}

std::string templateKey(const QXMarkupNode& node, const char* key)
{
    // The copy has to live as long as value, which points into it.
    const MarkupDictionary item = templateOf(node);
    const Value* value = item.find(key);
    return value ? QXMarkupPrinter::valueText(*value) : "absent";
}

bool hasSelectionHighlight(const MarkupDictionary& attributes)
{
    // A step that finds nothing gives null and the next one passes it on, so a missing painter, a
    // painter without the mark and a mark that is not Boolean all read as false.
    const Value* painter = attributes.find("qxBackPainter");
    const MarkupDictionary* dictionary = painter ? painter->dictionary() : nullptr;
    const Value* marked = dictionary ? dictionary->find("qxListSelectionHighlight") : nullptr;
    return marked && marked->isBoolean() && *marked->boolean();
}

// A bare list with just a class and a template held as a node, for rows other than the one list()
// builds.
QXMarkupNode withTemplate(const QXMarkupNode& item)
{
    return leaf({{"nsClass", cls("TNQXListView")}, {"qxListItemView", QXMarkupNodeValue::make(item)}}, "list");
}

// Returns a reference into the list passed in, so a temporary list is good only within the same
// expression. When the template is missing or does not have exactly one child, the static empty
// node is returned, which keeps the reference valid.
const QXMarkupNode& onlyChildOfTemplate(const QXMarkupNode& list)
{
    const Value* held = list.attributes.find("qxListItemView");
    static const QXMarkupNode none{{}, {}, "none"};
    const QXMarkupNode* item = held ? QXMarkupNodeValue::nodeIn(*held) : nullptr;
    return item && item->children.size() == 1 ? item->children.front() : none;
}

struct Named {
    const char* name;
    Modifier modifier;
};

// Every modifier that works through the list lookup.
std::vector<Named> listModifiers()
{
    return {
        {"configure", [](const QXMarkupNode& n) { return n.configureDocumentList(QXMarkupNode::listItemFocusFollowsSelection); }},
        {"first responder",
            [](const QXMarkupNode& n) { return n.configureDocumentList(QXMarkupNode::listItemSelectionFollowsFirstResponder); }},
        {"selectable", [](const QXMarkupNode& n) { return n.listItemSelectable(2); }},
        {"no default highlight", [](const QXMarkupNode& n) { return n.noDefaultRowHighlight(); }},
        {"context-menu highlight", [](const QXMarkupNode& n) { return n.listContextMenuRowHighlight(); }},
        {"content insets", [](const QXMarkupNode& n) { return n.listContentInsets(1, 2, 3, 4); }},
        {"drop context", [](const QXMarkupNode& n) { return n.scrollingListDropContext("devices"); }},
        {"reorderable", [](const QXMarkupNode& n) { return n.reorderableList(true, {"public.file-url"}); }},
        {"drop import", [](const QXMarkupNode& n) { return n.scrollingListDropImport({"com.apple.application"}, "apps"); }},
    };
}

} // namespace

TEST(QXMarkupListOptions, FindTheListOfADocumentOrTheListItselfAndLeaveAnyOtherNodeAlone)
{
    const QXMarkupNode scroll = scrollingList();
    const QXMarkupNode compiled{scroll.compileInfo(), {}, "scroll"};
    const QXMarkupNode flexDocument = QXMarkupNode::scroll(QXMarkupAxis::y, true, [] { return std::vector {leaf()}; });
    const QXMarkupNode label = QXMarkupLabel::label("Output");
    struct Row {
        const char* name;
        QXMarkupNode node;
        bool found;
    };
    // The list is found in a document held as a node or as a dictionary, or by the node's own
    // class. The last row has a scroll view's class and a document, but the document is the string
    // "list", so nothing is found.
    const Row rows[] = {
        {"a document node", scroll, true},
        {"a document dictionary", compiled, true},
        {"the node's own class", embeddedList(), true},
        {"a flex document", flexDocument, false},
        {"a label", label, false},
        {"a document of another kind", leaf({{"qxDocumentView", Value("list")}, {"nsClass", cls("TNQXScrollView")}}), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.node.hasListDocument(), row.found);
        for (const Named& modifier : listModifiers()) {
            SCOPED_TRACE(modifier.name);
            const QXMarkupNode changed = modifier.modifier(row.node);
            // Works in both directions: a node without a list must come back equal, and a node
            // with one must come back changed.
            EXPECT_EQ(changed == row.node, !row.found);
            // The scroll view itself is never the list.
            if (row.found && row.node.attributes.contains("qxDocumentView")) {
                // An empty Value takes the key out, so this compares the scroll node apart from
                // its document and shows that the rest was left alone.
                EXPECT_EQ(changed.attribute("qxDocumentView", Value()), row.node.attribute("qxDocumentView", Value()));
            }
        }
    }
}

TEST(QXMarkupListOptions, EachModifierChangesACompiledListAsItChangesItsNode)
{
    const QXMarkupNode scroll = scrollingList();
    const QXMarkupNode compiled{scroll.compileInfo(), {}, "scroll"};
    // The compiler's own passes (names, selected-row colours) differ by when they ran; the modifiers' keys do not.
    const char* listKeys[] = {"nsClass", "qxListDefaultRowHighlight", "qxContentInsets", "qxListDropContext",
        "qxListReorderable", "qxListDropAllowsCopy", "qxListDropTypeIdentifiers", "qxListDropImportToken"};
    const char* templateKeys[] = {"nsClass", "qxAccessibilityFocusFollowsSelection", "qxSelectionFollowsFirstResponder",
        "qxSelectable", "qxDragger", "qxListRowHost", "qxDefaultItemHeight"};
    for (const Named& modifier : listModifiers()) {
        SCOPED_TRACE(modifier.name);
        // Two routes to the same end: modify the node and then compile, or compile first and then
        // modify the dictionary. A modifier that handles just one form makes the texts below
        // differ.
        const QXMarkupNode fromNode{modifier.modifier(scroll).compileInfo(), {}, "scroll"};
        const QXMarkupNode fromInfo = modifier.modifier(compiled);
        for (const char* key : listKeys)
            EXPECT_EQ(keyText(listOf(fromInfo), key), keyText(listOf(fromNode), key)) << key;
        for (const char* key : templateKeys)
            EXPECT_EQ(templateKey(fromInfo, key), templateKey(fromNode, key)) << key;
        EXPECT_EQ(hasSelectionHighlight(templateOf(fromInfo)), hasSelectionHighlight(templateOf(fromNode)));
    }
}

TEST(QXMarkupListOptions, ARowHostIsMadeReorderableInPlace)
{
    // The template that list() builds is a row host, so reorderableList turns that very node into
    // the reorder row without adding a level; the next test covers the wrapping.
    const QXMarkupNode list = listOf(scrollingList(40).reorderableList(false, {}));
    const Value* held = list.attributes.find("qxListItemView");
    const QXMarkupNode* item = held ? QXMarkupNodeValue::nodeIn(*held) : nullptr;
    ASSERT_TRUE(item);
    // A second list built the same way and left unmodified gives the children and the values of
    // the keys that must be kept.
    const QXMarkupNode untouched = listOf(scrollingList(40));
    const QXMarkupNode* built = QXMarkupNodeValue::nodeIn(*untouched.attributes.find("qxListItemView"));
    ASSERT_TRUE(built);
    // The stem changes with the class, and qxViewName is the stem behind the prefix _qxswift_, so
    // the two have to stay in step.
    EXPECT_EQ(item->generatedNameStem, "listItem_reorder");
    EXPECT_EQ(item->children, built->children);
    EXPECT_EQ(keyText(*item, "nsClass"), "@class(QXListReorderRowView)");
    EXPECT_EQ(keyText(*item, "qxViewName"), R"("_qxswift_listItem_reorder")");
    EXPECT_EQ(keyText(*item, "qxSelectable"), "2");
    EXPECT_EQ(keyText(*item, "qxDragger"), "{\"nsClass\": @class(QXListReorderDragger)}");
    for (const char* kept : {"qxDefaultItemHeight", "qxBackPainter", "qxFlex", "qxListRowHost"})
        EXPECT_EQ(keyText(*item, kept), keyText(*built, kept)) << kept;
    EXPECT_EQ(keyText(list, "qxListReorderable"), "true");
    // A false copy flag is written out and not omitted, just as no identifiers still leaves an
    // empty array.
    EXPECT_EQ(keyText(list, "qxListDropAllowsCopy"), "false");
    EXPECT_EQ(keyText(list, "qxListDropTypeIdentifiers"), "[]");
}

TEST(QXMarkupListOptions, AnyOtherTemplateIsWrappedAndOnlyASelectionHighlightMovesToTheWrapper)
{
    const MarkupValue highlight = QXMarkupNode::infoValue(QXMarkupPainter::make(QXMarkupPainter::listSelectionHighlight().attributes));
    const MarkupValue otherPainter = dict({{"nsClass", cls("QXPainter")}, {"qxCornerRadius", cg(4)}});
    struct Row {
        const char* name;
        MarkupDictionary templateAttributes;
        bool wrapperHighlight;
        const char* templatePainter;
    };
    // The mark inside the back painter decides the move: the highlight leaves the template and
    // appears on the wrapper, while a painter with only a corner radius stays on the row. In the
    // last row qxListRowHost is the integer 1, which does not count as true, so the template is
    // wrapped like the rest.
    const Row rows[] = {
        {"a selection highlight", {{"qxBackPainter", highlight}}, true, "absent"},
        {"another back painter", {{"qxBackPainter", otherPainter}}, false, R"({"nsClass": @class(QXPainter), "qxCornerRadius": 4.0})"},
        {"no back painter", {}, false, "absent"},
        {"a row host that is not the Boolean true", {{"qxListRowHost", integer(1)}}, false, "absent"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MarkupDictionary attributes = row.templateAttributes;
        attributes.set(Value("nsClass"), cls("QXListAccessibilityRowView"));
        const QXMarkupNode item{attributes, {leaf({}, "label")}, "row"};
        const QXMarkupNode list = withTemplate(item).reorderableList(false, {});
        const Value* held = list.attributes.find("qxListItemView");
        const QXMarkupNode* wrapper = held ? QXMarkupNodeValue::nodeIn(*held) : nullptr;
        ASSERT_TRUE(wrapper);
        EXPECT_EQ(wrapper->generatedNameStem, "listItem_reorder");
        EXPECT_EQ(hasSelectionHighlight(wrapper->attributes), row.wrapperHighlight);
        // The back painter, checked just above, is removed so that one text fits all rows. The
        // height is 36.0 because neither the list nor the template gives one here.
        EXPECT_EQ(attributesText(wrapper->attribute("qxBackPainter", Value())),
            R"({"nsClass": @class(QXListReorderRowView), "qxDefaultItemHeight": 36.0, )"
            R"("qxDragger": {"nsClass": @class(QXListReorderDragger)}, "qxFlex": {"flow": "top", )"
            R"("stretch": {"x": 1, "y": 1}}, "qxListRowHost": true, "qxSelectable": 2, )"
            R"("qxViewName": "_qxswift_listItem_reorder"})");
        const QXMarkupNode& wrapped = onlyChildOfTemplate(list);
        EXPECT_EQ(keyText(wrapped, "qxBackPainter"), row.templatePainter);
        EXPECT_EQ(wrapped.children, item.children);
        EXPECT_EQ(keyText(wrapped, "nsClass"), "@class(QXListAccessibilityRowView)");
    }
    // Compiled, the template becomes the wrapper's only child view.
    MarkupDictionary info{{"nsClass", cls("QXListAccessibilityRowView")}, {"qxBackPainter", highlight},
        {"qxViewName", Value("_qxswift_listItem_0_0")}};
    MarkupDictionary list{{"nsClass", cls("TNQXListView")}, {"qxListItemView", dict(info)}};
    // Called on the compiled list directly; it edits the dictionary in place, so list is read
    // again afterwards for the wrapper.
    QXMarkupNode::makeListItemReorderable(list);
    const MarkupDictionary* wrapper = list.find("qxListItemView")->dictionary();
    ASSERT_TRUE(wrapper);
    EXPECT_TRUE(hasSelectionHighlight(*wrapper));
    // info is now turned into the expected child: the highlight has moved up, the fallback height
    // 36 was filled in, and the class and view name stay as they were.
    info.remove(Value("qxBackPainter"));
    info.set(Value("qxDefaultItemHeight"), cg(36));
    EXPECT_EQ(QXMarkupPrinter::valueText(*wrapper->find("qxChildViews")), QXMarkupPrinter::valueText(Value(Array{dict(info)})));
    EXPECT_EQ(QXMarkupPrinter::valueText(*wrapper->find("nsClass")), "@class(QXListReorderRowView)");
}

TEST(QXMarkupListOptions, TheReorderRowHeightComesFromTheTemplateTheListOrTheFallback)
{
    struct Row {
        const char* name;
        MarkupDictionary list;
        MarkupDictionary item;
        const char* wrapperHeight;
        const char* templateHeight;
    };
    // The wrapper takes the template's height, else the list's, else 36, and passes over a value
    // of another kind. So 62 beats 24, an integer 24 in the list falls through to 36, and "tall"
    // gives way to 24. The template's own entry is filled in only when absent, which is why "tall"
    // stays there.
    const Row rows[] = {
        {"neither: the fallback", {}, {}, "36.0", "36.0"},
        {"the list's item height", {{"qxItemHeight", cg(24)}}, {}, "24.0", "24.0"},
        {"the list's height as a double", {{"qxItemHeight", Value(22.0)}}, {}, "22.0", "22.0"},
        {"the list's height of another kind", {{"qxItemHeight", integer(24)}}, {}, "36.0", "36.0"},
        {"the template's own over the list's", {{"qxItemHeight", cg(24)}}, {{"qxDefaultItemHeight", cg(62)}}, "62.0", "62.0"},
        {"the template's of another kind stays", {{"qxItemHeight", cg(24)}}, {{"qxDefaultItemHeight", Value("tall")}},
            "24.0", R"("tall")"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MarkupDictionary list = row.list;
        list.set(Value("nsClass"), cls("TNQXListView"));
        list.set(Value("qxListItemView"), QXMarkupNodeValue::make(leaf(row.item, "row")));
        QXMarkupNode::makeListItemReorderable(list);
        const QXMarkupNode node = leaf(list, "list");
        const QXMarkupNode* wrapper = QXMarkupNodeValue::nodeIn(*list.find("qxListItemView"));
        EXPECT_EQ(keyText(*wrapper, "qxDefaultItemHeight"), row.wrapperHeight);
        EXPECT_EQ(keyText(onlyChildOfTemplate(node), "qxDefaultItemHeight"), row.templateHeight);
    }
}

TEST(QXMarkupListOptions, ReorderingTwiceLeavesTheTemplateAsTheFirstTimeAndAddsNoIdentifierTwice)
{
    const std::vector<std::string> types {"public.file-url", "com.apple.application"};
    // One template that is edited in place and one that gets wrapped; a second call must recognise
    // the result of either.
    for (const QXMarkupNode& built : {scrollingList(), withTemplate(leaf({}, "row"))}) {
        const QXMarkupNode once = built.reorderableList(true, types);
        const QXMarkupNode twice = once.reorderableList(false, {"public.file-url", "public.folder"});
        // Compares the whole templates, so a second wrapper or a changed key would show.
        EXPECT_EQ(listOf(twice).attributes.find("qxListItemView")->operator==(*listOf(once).attributes.find("qxListItemView")),
            true);
        EXPECT_EQ(keyText(listOf(twice), "qxListReorderable"), "true");
        // The flag follows the latest call, true then false, while the identifiers add up:
        // public.file-url is already there, so public.folder is all the second call appends.
        EXPECT_EQ(keyText(listOf(twice), "qxListDropAllowsCopy"), "false");
        EXPECT_EQ(keyText(listOf(twice), "qxListDropTypeIdentifiers"),
            R"(["public.file-url", "com.apple.application", "public.folder"])");
    }
    // A subclass of the reorder row is not the reorder row: it is wrapped.
    auto subclass = platform::runtime::ClassRegistry::declareClass("ListOptionsTestsReorderRow", "QXListReorderRowView");
    const QXMarkupNode subclassed = withTemplate(leaf({{"nsClass", Value(subclass)}}, "row"));
    EXPECT_EQ(keyText(onlyChildOfTemplate(subclassed.reorderableList(false, {})), "nsClass"),
        "@class(ListOptionsTestsReorderRow)");
}

TEST(QXMarkupListOptions, DropTypeIdentifiersAreStoredOnceInTheOrderFirstGiven)
{
    struct Row {
        const char* name;
        MarkupDictionary list;
        std::vector<std::string> given;
        const char* stored;
    };
    // Identifiers already stored come first, then new ones in the order given: public.url in the
    // list, with public.folder and public.url in the call, makes public.url, public.folder. An
    // array holding the integer 1 is thrown away whole, and an empty call still creates the key.
    const Row rows[] = {
        {"twice in one call", {}, {"public.folder", "public.file-url", "public.folder"}, R"(["public.folder", "public.file-url"])"},
        {"after what is there", {{"qxListDropTypeIdentifiers", Value(Array{Value("public.url")})}}, {"public.folder", "public.url"},
            R"(["public.url", "public.folder"])"},
        {"nothing given still writes the list", {}, {}, "[]"},
        {"a list holding another kind starts afresh", {{"qxListDropTypeIdentifiers", Value(Array{integer(1)})}}, {"public.url"},
            R"(["public.url"])"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MarkupDictionary list = row.list;
        QXMarkupNode::addListDropTypeIdentifiers(list, row.given);
        EXPECT_EQ(QXMarkupPrinter::valueText(*list.find("qxListDropTypeIdentifiers")), row.stored);
    }
    const QXMarkupNode imported = scrollingList().scrollingListDropImport({"com.apple.application"}, "exclusions");
    EXPECT_EQ(keyText(listOf(imported), "qxListDropImportToken"), R"("exclusions")");
    EXPECT_EQ(keyText(listOf(imported), "qxListDropTypeIdentifiers"), R"(["com.apple.application"])");
    EXPECT_EQ(keyText(listOf(scrollingList().scrollingListDropContext("applications")), "qxListDropContext"),
        R"("applications")");
}

TEST(QXMarkupListOptions, RowHighlightsSwitchTheDefaultColoursAndTheBackPainter)
{
    const QXMarkupNode otherPainter = withTemplate(leaf({{"qxBackPainter", dict({{"nsClass", cls("QXPainter")}})}}, "row"));
    const QXMarkupNode noTemplate = leaf({{"nsClass", cls("TNQXListView")}}, "list");
    const MarkupValue contextMenu = QXMarkupNode::infoValue(QXMarkupPainter::make(QXMarkupPainter::listContextMenuHighlight().attributes));
    struct Row {
        const char* name;
        QXMarkupNode built;
        const char* defaultHighlight;
        std::string backPainter;
    };
    // Switching the default off removes only a back painter that is the selection highlight;
    // another painter stays. The context-menu highlight replaces whichever painter is there and
    // sets the default to true, so the two calls are not mirror images.
    const Row rows[] = {
        {"off over the selection highlight", scrollingList().noDefaultRowHighlight(), "false", "absent"},
        {"off over another painter", otherPainter.noDefaultRowHighlight(), "false", R"({"nsClass": @class(QXPainter)})"},
        {"off without a template", noTemplate.noDefaultRowHighlight(), "false", "absent"},
        {"the context-menu highlight", scrollingList().listContextMenuRowHighlight(), "true",
            QXMarkupPrinter::valueText(contextMenu)},
        {"the context-menu highlight over another painter", otherPainter.listContextMenuRowHighlight(), "true",
            QXMarkupPrinter::valueText(contextMenu)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(keyText(listOf(row.built), "qxListDefaultRowHighlight"), row.defaultHighlight);
        EXPECT_EQ(templateKey(row.built, "qxBackPainter"), row.backPainter);
    }
    // Without a template there is no painter to remove, and no template may be made up just to
    // carry the change.
    EXPECT_EQ(noTemplate.noDefaultRowHighlight().attributes.contains("qxListItemView"), false);
    // The context-menu highlight is the selection highlight with an outline while the menu is open.
    const QXMarkupPainter menu = QXMarkupPainter::listContextMenuHighlight();
    // An empty Value under contextMenu takes that entry out, and what is left must equal the
    // selection highlight key for key.
    EXPECT_EQ(QXMarkupPrinter::dictionaryText(menu.setting(Value(), "contextMenu").attributes),
        QXMarkupPrinter::dictionaryText(QXMarkupPainter::listSelectionHighlight().attributes));
    EXPECT_EQ(QXMarkupPrinter::valueText(*menu.attributes.find("contextMenu")),
        R"({"qxFrameColor": {"+": "AccentColor"}, "qxStrokeWidth": 2.0})");
}

TEST(QXMarkupListOptions, TemplateFlagsChangeOnlyAListWithATemplate)
{
    const QXMarkupNode noTemplate = leaf({{"nsClass", cls("TNQXListView")}}, "list");
    // Whole nodes are compared: with no template, the call may not leave so much as an empty one
    // behind.
    EXPECT_EQ(noTemplate.listItemSelectable(1), noTemplate);
    EXPECT_EQ(noTemplate.configureDocumentList(QXMarkupNode::listItemFocusFollowsSelection), noTemplate);
    // Each call starts from the node the one before returned, so a flag lost while the template is
    // rewritten would show here.
    const QXMarkupNode flagged = scrollingList()
                                     .configureDocumentList(QXMarkupNode::listItemFocusFollowsSelection)
                                     .configureDocumentList(QXMarkupNode::listItemSelectionFollowsFirstResponder)
                                     .listItemSelectable(1);
    EXPECT_EQ(templateKey(flagged, "qxAccessibilityFocusFollowsSelection"), "true");
    EXPECT_EQ(templateKey(flagged, "qxSelectionFollowsFirstResponder"), "true");
    EXPECT_EQ(templateKey(flagged, "qxSelectable"), "1");
}

TEST(QXMarkupListOptions, ContentInsetsAddUpOnAListAndPadADocumentThatIsNone)
{
    const QXMarkupNode flexDocument = QXMarkupNode::scroll(QXMarkupAxis::y, true, [] { return std::vector {parent()}; });
    const QXMarkupNode list = scrollingList();
    // The arguments run top, left, bottom, right and add to what is stored: top 10 + 0, left 0 +
    // 4, bottom 10 + 2, right 0 + 6.
    const QXMarkupNode twice = list.documentContentInsets(10, 0, 10, 0).documentContentInsets(0, 4, 2, 6);
    EXPECT_EQ(keyText(listOf(twice), "qxContentInsets"), R"({"b": 12.0, "l": 4.0, "r": 6.0, "t": 10.0})");
    // A list keeps its insets under qxContentInsets and gets no qxFlex; a document that is no list
    // gets padding instead, as checked below.
    EXPECT_EQ(flexText(listOf(twice)), "absent");
    // Insets of zero write nothing, not even a key with zeros, so the node stays equal.
    EXPECT_EQ(list.documentContentInsets(0, 0, 0, 0), list);
    EXPECT_EQ(flexDocument.documentContentInsets(0, 0, 0, 0), flexDocument);
    const QXMarkupNode padded = flexDocument.documentContentInsets(1, 2, 3, 4);
    // padding() takes the sides in another order, left, top, right, bottom, so insets 1, 2, 3, 4
    // correspond to 2, 1, 4, 3.
    EXPECT_EQ(listOf(padded), listOf(flexDocument).padding(2, 1, 4, 3, 0, 0));
    EXPECT_EQ(keyText(listOf(padded), "qxContentInsets"), "absent");
    const QXMarkupNode label = QXMarkupLabel::label("Output");
    EXPECT_EQ(label.documentContentInsets(1, 2, 3, 4), label);
}

TEST(QXMarkupListOptions, TitlesGoToTheListAScrollNodeHoldsElseToTheNodeItself)
{
    // The key path and axIsIgnored false belong together on the list, and the scroll node itself
    // stays without the title.
    const QXMarkupNode scroll = scrollingList().scrollingListTitledByKey(Value("sectionTitle"));
    EXPECT_EQ(keyText(scroll, "axTitleKeyPath"), "absent");
    EXPECT_EQ(keyText(listOf(scroll), "axTitleKeyPath"), R"("sectionTitle")");
    EXPECT_EQ(keyText(listOf(scroll), "axIsIgnored"), "false");
    const QXMarkupNode label = QXMarkupLabel::label("Output").scrollingListTitledByKey(Value("title"));
    EXPECT_EQ(keyText(label, "axTitleKeyPath"), R"("title")");
    EXPECT_EQ(keyText(label, "axIsIgnored"), "false");
    // An empty Value removes the key path again.
    EXPECT_EQ(keyText(label.scrollingListTitledByKey(Value()), "axTitleKeyPath"), "absent");

    struct Row {
        const char* name;
        std::vector<QXMarkupNode> content;
        const char* stem;
    };
    // A single node keeps its own stem and takes the title itself; two nodes or none are first put
    // in a group, so there is one node to title in all three cases.
    const Row rows[] = {
        {"one node as it is", {leaf({}, "card")}, "card"},
        {"several in a stack", {leaf(), leaf()}, "group"},
        {"none in a stack", {}, "group"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QXMarkupNode titled = QXMarkupNode::accessibilityTitledContent("Reverb", [&] { return row.content; });
        EXPECT_EQ(titled.generatedNameStem, row.stem);
        EXPECT_EQ(keyText(titled, "axTitle"), R"("Reverb")");
        EXPECT_EQ(keyText(titled, "axIsIgnored"), "false");
    }
    // The content is one scroll node, so the title passes through it to the list it holds, as with
    // the key path above.
    const QXMarkupNode titledList = QXMarkupNode::accessibilityTitledContent("Effects", [] { return std::vector {scrollingList()}; });
    EXPECT_EQ(keyText(titledList, "axTitle"), "absent");
    EXPECT_EQ(keyText(listOf(titledList), "axTitle"), R"("Effects")");
}

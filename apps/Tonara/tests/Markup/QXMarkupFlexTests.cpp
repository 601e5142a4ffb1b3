// QXMarkupFlexTests: the sizing modifiers with their exact value types, the stretch test, background layers and content forms.
#include "QXMarkupNode.h"

#include <functional>

#include <gtest/gtest.h>

#include "MarkupTesting.h"
#include "QXMarkup.h"

using namespace markup_testing;
using platform::foundation::Array;
using platform::foundation::Value;

namespace {

// The least that the content forms of QXMarkup need in the last test: an object whose markup()
// returns nodes. It lets a test pass any number of them.
struct Body {
    std::vector<QXMarkupNode> nodes;
    std::vector<QXMarkupNode> markup() const { return nodes; }
};

} // namespace

// Each edit is checked by the whole printed layout, so a stray key fails as surely as a wrong
// value. The text also shows the type: lengths print as 20.0, flags for stretch as 0 or 1.
TEST(QXMarkupNode, SizingEditsWriteTheirKeysWithTheirValueTypes)
{
    using Edit = std::function<QXMarkupNode(const QXMarkupNode&)>;
    struct Row {
        const char* name;
        // Empty means a leaf with no layout at all, which differs from an empty dictionary. The
        // value need not be a dictionary, so a malformed layout can be tried as well.
        std::optional<MarkupValue> flex;
        Edit edit;
        std::string after;
    };
    // Growth gives each axis without a size a basis of 0 and lists it in _qxGrowBasis: with sizex
    // 30 set, only y is listed. A second growth finds both sizes set, yet must keep the list from
    // the first. Fitting likewise keeps a set width of 40 and writes "content" only on an open
    // axis.
    const Row rows[] = {
        {"a width stops hugging along x", dict({{"hugx", true}, {"hugy", true}}),
            [](const QXMarkupNode& n) { return n.size(20, std::nullopt); },
            R"({"hugx": false, "hugy": true, "sizex": 20.0, "stretch": {"x": 0}})"},
        {"no lengths still write the layout, and no stretch", std::nullopt,
            [](const QXMarkupNode& n) { return n.size(std::nullopt, std::nullopt); }, "{}"},
        {"a later stretch wins over a size", std::nullopt,
            [](const QXMarkupNode& n) { return n.size(20, 12).stretch(QXMarkupAxis::x); },
            R"({"hugx": false, "hugy": false, "sizex": 20.0, "sizey": 12.0, "stretch": {"x": 1, "y": 0}})"},
        {"a stretch over no axes still writes its dictionary", std::nullopt,
            [](const QXMarkupNode& n) { return n.stretch(QXMarkupAxis(0)); }, R"({"stretch": {}})"},
        {"growth starts from a zero basis on open axes", dict({}), [](const QXMarkupNode& n) { return n.grow(1); },
            R"({"_qxGrowBasis": ["x", "y"], "grow": 1.0, "sizex": 0, "sizey": 0, "stretch": {"x": 0}})"},
        {"growth keeps a size that is set", dict({{"sizex", cg(30)}}), [](const QXMarkupNode& n) { return n.grow(1); },
            R"({"_qxGrowBasis": ["y"], "grow": 1.0, "sizex": 30.0, "sizey": 0, "stretch": {"x": 0}})"},
        {"a second growth leaves the basis as it was", std::nullopt,
            [](const QXMarkupNode& n) { return n.grow(1).grow(2); },
            R"({"_qxGrowBasis": ["x", "y"], "grow": 2.0, "sizex": 0, "sizey": 0, "stretch": {"x": 0}})"},
        {"a basis that is not a list of axis names starts again", dict({{"_qxGrowBasis", Value(Array{integer(1)})}}),
            [](const QXMarkupNode& n) { return n.grow(1); },
            R"({"_qxGrowBasis": ["x", "y"], "grow": 1.0, "sizex": 0, "sizey": 0, "stretch": {"x": 0}})"},
        {"growth clears the horizontal stretch only", dict({{"stretch", dict({{"y", integer(1)}, {"x", integer(1)}})}}),
            [](const QXMarkupNode& n) { return n.grow(1); },
            R"({"_qxGrowBasis": ["x", "y"], "grow": 1.0, "sizex": 0, "sizey": 0, "stretch": {"x": 0, "y": 1}})"},
        {"fitting keeps a set width", dict({{"sizex", cg(40)}, {"stretch", dict({{"x", integer(1)}})}}),
            [](const QXMarkupNode& n) { return n.fitContent(true, false); },
            R"({"hugx": false, "sizex": 40.0, "stretch": {"x": 0}})"},
        {"fitting sizes open axes to their content", std::nullopt,
            [](const QXMarkupNode& n) { return n.fitContent(true, true); },
            R"({"hugx": false, "hugy": false, "sizex": "content", "sizey": "content", "stretch": {"x": 0, "y": 0}})"},
        {"fitting along no axis still writes the stretch", std::nullopt,
            [](const QXMarkupNode& n) { return n.fitContent(false, false); }, R"({"stretch": {}})"},
        {"no height of its own", dict({{"sizey", cg(20)}, {"hugy", true}}),
            [](const QXMarkupNode& n) {
                // flexNoHeight changes the dictionary it is given, so the row takes the node's
                // layout, edits that and puts it back with withFlex.
                MarkupDictionary flex = n.flex();
                QXMarkupNode::flexNoHeight(flex);
                return n.withFlex(flex);
            },
            R"({"hugy": false, "sizey": "none", "stretch": {"y": 0}})"},
        {"minimum lengths", std::nullopt, [](const QXMarkupNode& n) { return n.minWidth(80).minHeight(24); },
            R"({"minx": 80.0, "miny": 24.0})"},
        {"a minimum width of the content", dict({{"minx", cg(80)}}),
            [](const QXMarkupNode& n) { return n.minWidthFitsContent(); }, R"({"minx": "content"})"},
        {"flow, offset, anchor and a custom layout", MarkupValue("not a layout"),
            [](const QXMarkupNode& n) {
                // The starting layout here is plain text, so these edits must replace it with a
                // fresh dictionary instead of failing on it.
                return n.flexFlow("left").flexOffset(2, -1).flexAnchor(QXMarkupAnchor::FillX).customLayout(true);
            },
            R"({"anchor": "fillx", "custom": true, "flow": "left", "offset": {"x": 2.0, "y": -1.0}})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QXMarkupNode node = row.flex ? leafWithFlex(*row.flex) : leaf();
        QXMarkupNode after = row.edit(node);
        EXPECT_EQ(flexText(after), row.after);
        // The edits work on the node itself: it keeps its name and is not wrapped in a frame.
        EXPECT_EQ(after.generatedNameStem, "draw");
    }
}

// The names are stored as text, so the spelling matters: fillx and filly are all lower case while
// topLeft and the like are not.
TEST(QXMarkupNode, NamesEveryAnchor)
{
    const std::pair<QXMarkupAnchor, const char*> rows[] = {
        {QXMarkupAnchor::TopLeft, "topLeft"}, {QXMarkupAnchor::Top, "top"}, {QXMarkupAnchor::TopRight, "topRight"},
        {QXMarkupAnchor::Left, "left"}, {QXMarkupAnchor::Center, "center"}, {QXMarkupAnchor::Right, "right"},
        {QXMarkupAnchor::BottomLeft, "bottomLeft"}, {QXMarkupAnchor::Bottom, "bottom"},
        {QXMarkupAnchor::BottomRight, "bottomRight"}, {QXMarkupAnchor::FillX, "fillx"},
        {QXMarkupAnchor::FillY, "filly"}, {QXMarkupAnchor::Fill, "fill"},
    };
    for (const auto& [anchor, name] : rows) {
        SCOPED_TRACE(name);
        EXPECT_EQ(flexText(leaf().flexAnchor(anchor)), std::string(R"({"anchor": ")") + name + "\"}");
    }
}

// With an alignment, size wraps the node in a frame, so the outer node is no longer the one it was
// called on.
TEST(QXMarkupNode, SizingWithAnAlignmentFramesTheSizedNode)
{
    using Position = QXMarkupAlignment::Position;
    QXMarkupNode framed = leaf().size(std::nullopt, std::nullopt, QXMarkupAlignment{Position::End, Position::Centre});
    EXPECT_EQ(framed.generatedNameStem, "frame");
    // No lengths were given, so the frame hugs its content on both axes.
    EXPECT_EQ(flexText(framed), R"({"flow": "top", "hugx": true, "hugy": true})");
    ASSERT_EQ(framed.children.size(), 1u);
    // The alignment moves to the child as numbers: End becomes 1.0 and Centre 0.0. The child is
    // anchored in the frame and must not stretch, or there would be no room left to align it in.
    EXPECT_EQ(flexText(framed.children[0]),
        R"({"align": {"x": 1.0, "y": 0.0}, "anchored": true, "stretch": {"x": 0, "y": 0}})");
}

// Growth and stretch are judged differently: growth counts only along the parent's flow axis, a
// stretch counts on its own axis whatever the flow.
TEST(QXMarkupNode, TellsWhetherAChildStretchesAlongAnAxis)
{
    // An overlay has no flow axis, so growth counts on neither axis there.
    const std::optional<std::string_view> row = "x", column = "y", overlay = std::nullopt;
    struct Row {
        const char* name;
        MarkupDictionary attributes;
        const char* axis;
        std::optional<std::string_view> flowAxis;
        bool stretches;
    };
    const MarkupDictionary grows{{"qxFlex", dict({{"grow", cg(1)}})}};
    // The value is 2 to show that anything above zero counts as a stretch, not just 1.
    const MarkupDictionary stretchesY{{"qxFlex", dict({{"stretch", dict({{"y", integer(2)}})}})}};
    // Only positive numbers count. A Boolean true and the text "1" are refused although they could
    // be read as 1, and so are 0 and -1. A stretch that is not a dictionary, or no layout at all,
    // means no stretch and not an error.
    const Row rows[] = {
        {"growth along the flow", grows, "x", row, true},
        {"growth across the flow", grows, "y", row, false},
        {"growth in an overlay, x", grows, "x", overlay, false},
        {"growth in an overlay, y", grows, "y", overlay, false},
        {"a stretch in a row", stretchesY, "y", row, true},
        {"a stretch in a column", stretchesY, "y", column, true},
        {"a stretch in an overlay", stretchesY, "y", overlay, true},
        {"no stretch on the other axis", stretchesY, "x", overlay, false},
        {"a zero growth", {{"qxFlex", dict({{"grow", cg(0)}})}}, "x", row, false},
        {"a Boolean growth", {{"qxFlex", dict({{"grow", true}})}}, "x", row, false},
        {"a text stretch", {{"qxFlex", dict({{"stretch", dict({{"x", "1"}})}})}}, "x", row, false},
        {"a negative stretch", {{"qxFlex", dict({{"stretch", dict({{"x", integer(-1)}})}})}}, "x", row, false},
        {"a stretch that is not a dictionary", {{"qxFlex", dict({{"stretch", integer(1)}})}}, "x", row, false},
        {"no layout", {}, "x", row, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(QXMarkupNode::stretchesAlong(r.attributes, r.axis, r.flowAxis), r.stretches);
    }
}

// A background layer fills its parent, so whatever placed or sized the original node must not come
// along.
TEST(QXMarkupNode, ABackgroundLayerKeepsOnlyItsOwnLayoutKeys)
{
    struct Row {
        const char* name;
        MarkupValue flex;
        std::string after;
    };
    // Flow, gap, insets, custom and baseline are the five keys that stay. Margins, align and grow
    // go, and the layer's own values replace the rest: a sizex of 20 becomes "none" and an
    // anchored of false becomes true. The integer 3 in place of a layout counts as an empty one.
    const Row rows[] = {
        {"placement keys are dropped",
            dict({{"flow", "left"}, {"sizex", cg(20)},
                {"margins", dict({{"l", cg(4)}, {"t", cg(0)}, {"r", cg(4)}, {"b", cg(0)}})}, {"align", dict({{"x", cg(1)}})}}),
            R"({"anchored": true, "flow": "left", "sizex": "none", "sizey": "none", "stretch": {"x": 1, "y": 1}})"},
        {"all five own keys stay",
            dict({{"gap", dict({{"w", cg(2)}})}, {"insets", dict({{"l", cg(1)}})}, {"custom", true}, {"baseline", true},
                {"grow", cg(1)}, {"anchored", false}}),
            R"({"anchored": true, "baseline": true, "custom": true, "gap": {"w": 2.0}, "insets": {"l": 1.0}, )"
            R"("sizex": "none", "sizey": "none", "stretch": {"x": 1, "y": 1}})"},
        {"a layout that is not a dictionary", MarkupValue(integer(3)),
            R"({"anchored": true, "sizex": "none", "sizey": "none", "stretch": {"x": 1, "y": 1}})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The back painter is added so that the checks below can tell whether the layer filters
        // layout keys only.
        QXMarkupNode node = parentWithFlex(row.flex).attribute("qxBackPainter", dict({{"qxCornerRadius", cg(6)}}));
        QXMarkupNode layer = node.backgroundLayer(QXMarkupNode::ownLayoutKeys());
        EXPECT_EQ(flexText(layer), row.after);
        // Everything outside the layout passes through: the children, the name and the painter
        // with its one key.
        EXPECT_EQ(layer.children, node.children);
        EXPECT_EQ(layer.generatedNameStem, node.generatedNameStem);
        EXPECT_EQ(layer.attributes.find("qxBackPainter")->dictionary()->size(), 1u);
    }
}

// A modifier needs a single node. Content that yields one is modified directly, and content that
// yields several is first stacked in a group.
TEST(QXMarkup, AContentFormAppliesItsModifierToTheContentsOneNode)
{
    // The two have different names, so the name of the result tells whether the node itself or a
    // group around it was modified.
    const QXMarkupNode glyph = leaf({}, "symbol"), title = leaf({}, "label");
    struct Row {
        const char* name;
        QXMarkupNode modified;
        std::string stem;
        size_t children;
        std::string flex;
    };
    // The group starts out flowing from the top, with a gap of 0 and hugging both axes, and the
    // modifier then applies to it. A width of 24 therefore turns off hugx and leaves hugy true.
    // Padding becomes insets, since the group is a container without a painter.
    const Row rows[] = {
        {"a size over one node", QXMarkup::size(Body{{glyph}}, 24, 24), "symbol", 0,
            R"({"hugx": false, "hugy": false, "sizex": 24.0, "sizey": 24.0, "stretch": {"x": 0, "y": 0}})"},
        {"a size over two nodes", QXMarkup::size(Body{{glyph, title}}, 24, std::nullopt), "group", 2,
            R"({"flow": "top", "gap": {"h": 0.0}, "hugx": false, "hugy": true, "sizex": 24.0, "stretch": {"x": 0}})"},
        {"a stretch over a list of two", QXMarkup::stretch(std::vector{glyph, title}, QXMarkupAxis::x), "group", 2,
            R"({"flow": "top", "gap": {"h": 0.0}, "hugx": false, "hugy": true, "stretch": {"x": 1}})"},
        {"padding over two nodes insets their stack", QXMarkup::padding(Body{{glyph, title}}, 2, 0, 0, 0, 0, 0), "group", 2,
            R"({"flow": "top", "gap": {"h": 0.0}, "hugx": true, "hugy": true, )"
            R"("insets": {"b": 0.0, "l": 2.0, "r": 0.0, "t": 0.0}})"},
        {"a layout edit over two nodes", QXMarkup::editFlex(Body{{glyph, title}}, [](MarkupDictionary& flex) {
             // The edit runs on the group's layout, not on the nodes inside it. It adds just the
             // zero stretch for y, and both hug flags stay true, unlike after a size or a stretch.
             QXMarkupNode::flexClearStretch(flex, QXMarkupAxis::y);
         }),
            "group", 2, R"({"flow": "top", "gap": {"h": 0.0}, "hugx": true, "hugy": true, "stretch": {"y": 0}})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.modified.generatedNameStem, row.stem);
        EXPECT_EQ(row.modified.children.size(), row.children);
        EXPECT_EQ(flexText(row.modified), row.flex);
    }
}

// QXFlexLayoutTests: the "qxFlex" keys one by one and in the combinations the markup relies on, printed as
// frames; the needs-layout marks and the animated next layout.
#include "QXFlexLayout.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/Foundation/Array.h"
#include "platform/Foundation/Dictionary.h"

#include <gtest/gtest.h>

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// A leaf of a fixed-advance text: `text` points wide on one line, wrapped in lines of `line` points.
struct Content {
    double width = 0;
    double height = 0;
    // Left empty for a node without text. A row on baselines then centres that node instead of
    // lining it up.
    std::optional<double> baseline;
    // While this is off, the height is the same for every width.
    bool wraps = false;
};

// Stands in for a view: it answers the layout's questions from fixed content and keeps what the
// layout tells it. Just the last frame and spring are kept, while placements counts the calls.
class Owner final : public QXFlexLayoutOwner {
public:
    Owner(std::string name, Content content)
        : name(std::move(name))
        , content(content)
    {
    }
    double contentWidthForHeight(double) override { return content.width; }
    double contentHeightForWidth(double width) override
    {
        // The text stays on one line when it does not wrap, when the width is open or not
        // positive, and when the text fits.
        if (!content.wraps || !std::isfinite(width) || width <= 0 || width >= content.width)
            return content.height;
        return std::ceil(content.width / width) * content.height;
    }
    std::optional<double> contentBaseline(double) override { return content.baseline; }
    void flexLayoutPlace(QXFlexLayout&, CGRect frame, const std::optional<QXSpring>& given) override
    {
        ++placements;
        placed = frame;
        // Also written when no spring is given, so a layout without animation clears the spring of
        // an earlier one. The animation test depends on that.
        spring = given;
    }
    void flexLayoutSpecifiedSize(CGSize size) override { specified = size; }

    std::string name;
    Content content;
    // Zero tells a node that was never placed from one placed in an empty frame.
    int placements = 0;
    CGRect placed = CGRectZero;
    std::optional<QXSpring> spring;
    CGSize specified = CGSizeZero;
};

// A tree of named nodes to lay out.
struct Node {
    std::string name;
    Dictionary flex;
    Content content;
    std::vector<Node> children;
};

// Holds the layout tree together with its owners. The layout is given plain pointers to the
// owners, so both are kept in one value for the length of a test.
struct Built {
    std::shared_ptr<QXFlexLayout> layout;
    // Held by pointer so that an owner's address stays the same while the vector grows during the
    // build and when the whole value is returned.
    std::vector<std::unique_ptr<Owner>> owners; // Parents first.
};

// Adds the node's owner before going down into its children, which gives the parents-first order.
// Tests find owners by that index: for a root with leaves a and b, owners[0] is the root, [1] is a
// and [2] is b.
std::shared_ptr<QXFlexLayout> build(const Node& node, Built& built)
{
    auto layout = QXFlexLayout::create(Value(node.flex));
    built.owners.push_back(std::make_unique<Owner>(node.name, node.content));
    layout->setOwner(built.owners.back().get());
    for (const auto& child : node.children)
        layout->addChild(build(child, built));
    return layout;
}

Built build(const Node& root)
{
    Built built;
    built.layout = build(root, built);
    return built;
}

std::string number(double value)
{
    // The format drops trailing zeros, so 10 prints as "10" and a half as "2.5", which keeps the
    // expected strings short.
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// "name=x,y,w,h" of every node placed, parents first; hidden nodes are never placed.
std::string frames(const Built& built)
{
    std::string text;
    for (const auto& owner : built.owners) {
        if (owner->placements == 0)
            continue;
        if (!text.empty())
            text += " ";
        const CGRect f = owner->placed;
        text += owner->name + "=" + number(f.origin.x) + "," + number(f.origin.y) + "," + number(f.size.width)
            + "," + number(f.size.height);
    }
    return text;
}

// Measured in `available`, then laid out at the origin in the size measured.
std::string laidOut(const Node& root, CGSize available)
{
    // The root is laid out in the size it measured, not in the space available, so the first frame
    // in each expected string is also the result of measure().
    auto built = build(root);
    const CGSize size = built.layout->measure(available);
    built.layout->layoutInBounds(CGRectMake(0, 0, size.width, size.height));
    return frames(built);
}

// A length without a limit. Measuring with it asks for the natural size.
const double kOpen = QXFlexLayout::kOpen;

Node leaf(std::string name, double width, double height, Dictionary flex = {})
{
    // Naming just width and height leaves the content without a baseline and not wrapping. Rows
    // that need either build their Node by hand.
    return Node {std::move(name), std::move(flex), Content {width, height}, {}};
}

Value edges(double l, double t, double r, double b)
{
    return Value(Dictionary {{"l", l}, {"t", t}, {"r", r}, {"b", b}});
}

// Serves keys with different ranges. For "align", -1 is the start, 0 the middle and 1 the end; for
// "stretch", 1 takes the length offered and 0 does not; for "offset" the numbers are points and
// may be negative.
Value axes(double x, double y)
{
    return Value(Dictionary {{"x", x}, {"y", y}});
}

// One case: the tree, the space it is measured in, and the frames expected as one string.
struct Row {
    const char* name;
    Node root;
    CGSize available;
    const char* frames;
};

void check(const Row* rows, size_t count)
{
    for (size_t index = 0; index < count; ++index) {
        const Row& row = rows[index];
        SCOPED_TRACE(row.name);
        // Comparing the whole string also checks which nodes were placed. A hidden child that got
        // a frame, or a missing one, fails the row just as a wrong number does.
        EXPECT_EQ(laidOut(row.root, row.available), row.frames);
    }
}

} // namespace

// The leaf cases measure a single node, mostly in open space, where a length not fixed by a key
// falls back to the content. Cases about taking the length offered need a finite space instead:
// with "hugx" off the same leaf is 90 wide in 90 points but 30 wide in open space.
TEST(QXFlexLayout, EachKeyAlone)
{
    // Some of the sums: a 10 wide child in a 20 wide column starts at (20 - 10) / 2 = 5. Three
    // children of 10 with a gap of 4 make 3 * 10 + 2 * 4 = 38, as gaps stand just between
    // children. Insets of 2 and 4 around 10 make the node 16 wide, while margins of 1 and 3 add to
    // the child's room and make 14. An offset changes neither the parent's size nor the next
    // child's place. The custom node is measured from its own content, and its child does not
    // appear since it is never placed.
    const Row rows[] = {
        {"a leaf hugs its content by default", leaf("a", 30, 12), {kOpen, kOpen}, "a=0,0,30,12"},
        {"fixed sizes stand over the content", leaf("a", 30, 12, {{"sizex", 40}, {"sizey", 10}}),
            {kOpen, kOpen}, "a=0,0,40,10"},
        {"-2 is the content's width", leaf("a", 30, 12, {{"sizex", -2}, {"sizey", 8}}), {kOpen, kOpen},
            "a=0,0,30,8"},
        {"\"content\" is the content's length", leaf("a", 30, 12, {{"sizey", "content"}, {"sizex", 5}}),
            {kOpen, kOpen}, "a=0,0,5,12"},
        {"another negative size is not fixed", leaf("a", 30, 12, {{"sizex", -1}}), {kOpen, kOpen},
            "a=0,0,30,12"},
        {"a size of the wrong kind counts as absent", leaf("a", 30, 12, {{"sizex", "wide"}}), {kOpen, kOpen},
            "a=0,0,30,12"},
        {"not hugging, not stretching: what is offered", leaf("a", 30, 12, {{"hugx", false}}), {90, kOpen},
            "a=0,0,90,12"},
        {"not hugging in open space: the content", leaf("a", 30, 12, {{"hugx", false}}), {kOpen, kOpen},
            "a=0,0,30,12"},
        {"stretch takes the length offered", leaf("a", 30, 12, {{"stretch", axes(1, 0)}}), {90, 40},
            "a=0,0,90,12"},
        {"\"none\" takes the length offered", leaf("a", 30, 12, {{"sizey", "none"}}), {90, 40},
            "a=0,0,30,40"},
        {"a column by default, children centred across",
            Node {"root", {}, {}, {leaf("a", 10, 10), leaf("b", 20, 5)}}, {kOpen, kOpen},
            "root=0,0,20,15 a=5,0,10,10 b=0,10,20,5"},
        {"\"left\" is a row", Node {"root", {{"flow", "left"}}, {}, {leaf("a", 10, 10), leaf("b", 20, 5)}},
            {kOpen, kOpen}, "root=0,0,30,10 a=0,0,10,10 b=10,2.5,20,5"},
        {"flow 5 is a row", Node {"root", {{"flow", 5}}, {}, {leaf("a", 10, 10), leaf("b", 20, 5)}},
            {kOpen, kOpen}, "root=0,0,30,10 a=0,0,10,10 b=10,2.5,20,5"},
        {"flow 6 is a column", Node {"root", {{"flow", 6}}, {}, {leaf("a", 10, 10), leaf("b", 20, 5)}},
            {kOpen, kOpen}, "root=0,0,20,15 a=5,0,10,10 b=0,10,20,5"},
        {"\"top\" is a column", Node {"root", {{"flow", "top"}}, {}, {leaf("a", 10, 10), leaf("b", 20, 5)}},
            {kOpen, kOpen}, "root=0,0,20,15 a=5,0,10,10 b=0,10,20,5"},
        {"a row's gap is \"w\"",
            Node {"root", {{"flow", "left"}, {"gap", Dictionary {{"w", 4}, {"h", 9}}}}, {},
                {leaf("a", 10, 10), leaf("b", 10, 10), leaf("c", 10, 10)}},
            {kOpen, kOpen}, "root=0,0,38,10 a=0,0,10,10 b=14,0,10,10 c=28,0,10,10"},
        {"a column's gap is \"h\"",
            Node {"root", {{"gap", Dictionary {{"w", 9}, {"h", 3}}}}, {},
                {leaf("a", 10, 10), leaf("b", 10, 10)}},
            {kOpen, kOpen}, "root=0,0,10,23 a=0,0,10,10 b=0,13,10,10"},
        {"align across: start and end",
            Node {"root", {{"sizex", 50}}, {},
                {leaf("a", 10, 10, {{"align", axes(-1, 0)}}), leaf("b", 10, 10, {{"align", axes(1, 0)}})}},
            {kOpen, kOpen}, "root=0,0,50,20 a=0,0,10,10 b=40,10,10,10"},
        {"insets are inside the node",
            Node {"root", {{"insets", edges(2, 3, 4, 5)}}, {}, {leaf("a", 10, 10)}}, {kOpen, kOpen},
            "root=0,0,16,18 a=2,3,10,10"},
        {"margins are outside the child",
            Node {"root", {}, {}, {leaf("a", 10, 10, {{"margins", edges(1, 2, 3, 4)}})}}, {kOpen, kOpen},
            "root=0,0,14,16 a=1,2,10,10"},
        {"offset moves a placed child",
            Node {"root", {{"flow", "left"}}, {},
                {leaf("a", 10, 10, {{"offset", axes(3, -2)}}), leaf("b", 10, 10)}},
            {kOpen, kOpen}, "root=0,0,20,10 a=3,-2,10,10 b=10,0,10,10"},
        {"minx", leaf("a", 10, 10, {{"minx", 50}}), {kOpen, kOpen}, "a=0,0,50,10"},
        {"miny", leaf("a", 10, 10, {{"miny", 30}}), {kOpen, kOpen}, "a=0,0,10,30"},
        {"minx \"content\" over a smaller fixed size", leaf("a", 20, 10, {{"minx", "content"}, {"sizex", 5}}),
            {kOpen, kOpen}, "a=0,0,20,10"},
        {"maxx", leaf("a", 30, 10, {{"maxx", 12}}), {kOpen, kOpen}, "a=0,0,12,10"},
        {"a node that places its own children lays none out",
            Node {"root", {{"custom", true}}, {40, 20}, {leaf("a", 10, 10)}}, {kOpen, kOpen},
            "root=0,0,40,20"},
    };
    check(rows, std::size(rows));
}

// Children that grow share what is left after fixed lengths, gaps and margins. In the row of 50
// with a gap of 4, the first child takes 3 + 10 + 3 = 16, leaving 30 for the second, which starts
// at 16 + 4 = 20. Limits apply to the share: of 60 points each child would get 30, but the first
// has a maximum of 10 and a minimum of 20, the minimum wins, and the 10 points it gives up are not
// shared out again.
TEST(QXFlexLayout, CombinationsTheMarkupReliesOn)
{
    // The grow basis is a list of axes. With it, the first leaf starts from its "sizex" of 0
    // instead of its content's 30, and the other from its content's 10. The 90 points left are
    // halved, which gives 0 + 45 and 10 + 45 = 55.
    const Array basisX {Value("x")};
    // A wrapping label is measured at the width it will really get. In the row of 50 the glyph
    // leaves 30, so 100 points of text need 4 lines and the row is 40 high, with the glyph centred
    // at (40 - 16) / 2 = 12. In the column it has all 50, so 2 lines and 16 + 20 = 36. Where the
    // column's height is fixed at 60, the label takes the remaining 44 whatever its text needs.
    const Row rows[] = {
        {"hugging against stretch: the stretching child is measured naturally, then fills",
            Node {"root", {}, {}, {leaf("a", 50, 10), leaf("b", 20, 10, {{"stretch", axes(1, 0)}})}},
            {kOpen, kOpen}, "root=0,0,50,20 a=0,0,50,10 b=0,10,50,10"},
        {"hugging against stretch: a wider stretching child widens the container",
            Node {"root", {}, {}, {leaf("a", 50, 10), leaf("b", 80, 10, {{"stretch", axes(1, 0)}})}},
            {kOpen, kOpen}, "root=0,0,80,20 a=15,0,50,10 b=0,10,80,10"},
        {"a stretching child of a sized container takes its length",
            Node {"root", {{"sizex", 100}}, {}, {leaf("a", 20, 10, {{"stretch", axes(1, 0)}})}},
            {kOpen, kOpen}, "root=0,0,100,10 a=0,0,100,10"},
        {"grow with a zero basis against grow from the content",
            Node {"root", {{"flow", "left"}, {"sizex", 100}}, {},
                {leaf("a", 30, 10, {{"grow", 1}, {"sizex", 0}, {"_qxGrowBasis", basisX}}),
                    leaf("b", 10, 10, {{"grow", 1}})}},
            {kOpen, kOpen}, "root=0,0,100,10 a=0,0,45,10 b=45,0,55,10"},
        {"grow factors share in proportion",
            Node {"root", {{"flow", "left"}, {"sizex", 90}}, {},
                {leaf("a", 0, 10, {{"grow", 2}, {"sizex", 0}}),
                    leaf("b", 0, 10, {{"grow", 1}, {"sizex", 0}})}},
            {kOpen, kOpen}, "root=0,0,90,10 a=0,0,60,10 b=60,0,30,10"},
        {"growth never shrinks below the basis",
            Node {"root", {{"flow", "left"}, {"sizex", 20}}, {}, {leaf("a", 30, 10, {{"grow", 1}})}},
            {kOpen, kOpen}, "root=0,0,20,10 a=0,0,30,10"},
        {"a zero size across a growing child is no size",
            Node {"root", {{"flow", "left"}, {"sizex", 50}}, {},
                {leaf("a", 10, 12, {{"grow", 1}, {"sizex", 0}, {"sizey", 0}})}},
            {kOpen, kOpen}, "root=0,0,50,12 a=0,0,50,12"},
        {"stretching along the flow grows by one",
            Node {"root", {{"flow", "left"}, {"sizex", 50}}, {},
                {leaf("a", 10, 10), leaf("b", 10, 10, {{"stretch", axes(1, 0)}})}},
            {kOpen, kOpen}, "root=0,0,50,10 a=0,0,10,10 b=10,0,40,10"},
        {"the gap and margins come out of the room shared",
            Node {"root", {{"flow", "left"}, {"sizex", 50}, {"gap", Dictionary {{"w", 4}}}}, {},
                {leaf("a", 10, 10, {{"margins", edges(3, 0, 3, 0)}}), leaf("b", 0, 10, {{"grow", 1}})}},
            {kOpen, kOpen}, "root=0,0,50,10 a=3,0,10,10 b=20,0,30,10"},
        {"anchored children over the area inside the insets",
            Node {"root", {{"sizex", 100}, {"sizey", 50}, {"insets", edges(5, 5, 5, 5)}}, {},
                {leaf("a", 20, 10), leaf("b", 10, 10, {{"anchor", "bottomRight"}}),
                    leaf("c", 10, 10, {{"anchored", true}, {"anchor", "fill"}}),
                    leaf("d", 10, 10, {{"anchored", true}, {"align", axes(-1, 1)}}),
                    leaf("e", 10, 10, {{"anchored", true}, {"anchor", "fillx"}, {"align", axes(1, 1)}})}},
            {kOpen, kOpen},
            "root=0,0,100,50 a=40,5,20,10 b=85,35,10,10 c=5,5,90,40 d=5,35,10,10 e=5,35,90,10"},
        {"a frame hugs its anchored child",
            Node {"root", {{"hugx", true}, {"hugy", true}}, {},
                {leaf("a", 30, 20,
                    {{"anchored", true}, {"align", axes(-1, -1)}, {"margins", edges(2, 2, 2, 2)}})}},
            {kOpen, kOpen}, "root=0,0,34,24 a=2,2,30,20"},
        {"a background layer fills its container and adds nothing to it",
            Node {"root", {{"flow", "left"}}, {},
                {leaf("a", 40, 10),
                    leaf("bg", 90, 90,
                        {{"anchored", true}, {"stretch", axes(1, 1)}, {"sizex", "none"},
                            {"sizey", "none"}})}},
            {kOpen, kOpen}, "root=0,0,40,10 a=0,0,40,10 bg=0,0,40,10"},
        {"insets against margins: both count, insets inside",
            Node {"root", {{"flow", "left"}, {"insets", edges(4, 4, 4, 4)}}, {},
                {leaf("a", 10, 10, {{"margins", edges(2, 2, 2, 2)}}), leaf("b", 10, 14)}},
            {kOpen, kOpen}, "root=0,0,32,22 a=6,6,10,10 b=18,4,10,14"},
        {"content height for the width given: a wrapping label in a narrow column",
            Node {"root", {{"sizex", 40}}, {},
                {Node {"a", {{"stretch", axes(1, 0)}}, {100, 10, {}, true}, {}}}},
            {kOpen, kOpen}, "root=0,0,40,30 a=0,0,40,30"},
        {"a wrapping label without a height of its own in a row: the row as high as its text wrapped",
            Node {"root", {{"flow", "left"}, {"sizex", 50}}, {},
                {leaf("glyph", 20, 16, {{"sizex", 20}, {"sizey", 16}}),
                    Node {"label",
                        {{"grow", 1}, {"sizex", 0}, {"_qxGrowBasis", basisX}, {"sizey", "none"}, {"hugy", false}},
                        {100, 10, {}, true}, {}}}},
            {kOpen, kOpen}, "root=0,0,50,40 glyph=0,12,20,16 label=20,0,30,40"},
        {"a wrapping label without a height of its own in a column: the column as high as its text wrapped",
            Node {"root", {{"flow", "top"}, {"sizex", 50}}, {},
                {leaf("title", 50, 16, {{"sizey", 16}}),
                    Node {"label", {{"sizex", 50}, {"sizey", "none"}, {"hugy", false}}, {100, 10, {}, true}, {}}}},
            {kOpen, kOpen}, "root=0,0,50,36 title=0,0,50,16 label=0,16,50,20"},
        {"a child without a height in a column of a fixed height takes the room left",
            Node {"root", {{"flow", "top"}, {"sizex", 50}, {"sizey", 60}}, {},
                {leaf("title", 50, 16, {{"sizey", 16}}),
                    Node {"label", {{"sizex", 50}, {"sizey", "none"}, {"hugy", false}}, {100, 10, {}, true}, {}}}},
            {kOpen, kOpen}, "root=0,0,50,60 title=0,0,50,16 label=0,16,50,44"},
        {"a child without a height in a row of a fixed height takes the row's",
            Node {"root", {{"flow", "left"}, {"sizex", 50}, {"sizey", 60}}, {},
                {Node {"label", {{"grow", 1}, {"sizex", 0}, {"sizey", "none"}}, {100, 10, {}, true}, {}}}},
            {kOpen, kOpen}, "root=0,0,50,60 label=0,0,50,60"},
        {"a child without a width in a column is as wide as its content, then what it is given",
            Node {"root", {}, {}, {leaf("a", 30, 10), leaf("b", 50, 10, {{"sizex", "none"}})}},
            {kOpen, kOpen}, "root=0,0,50,20 a=10,0,30,10 b=0,10,50,10"},
        {"content sizes: a container hugs its children's content",
            Node {"root", {{"flow", "left"}}, {},
                {Node {"col", {}, {}, {leaf("a", 10, 10), leaf("b", 30, 10)}}, leaf("c", 5, 5)}},
            {kOpen, kOpen}, "root=0,0,35,20 col=0,0,30,20 a=10,0,10,10 b=0,10,30,10 c=30,7.5,5,5"},
        {"hidden children take no room and no gap",
            Node {"root", {{"flow", "left"}, {"gap", Dictionary {{"w", 4}}}}, {},
                {leaf("a", 10, 10), leaf("b", 10, 10, {{"hidden", true}}), leaf("c", 10, 10)}},
            {kOpen, kOpen}, "root=0,0,24,10 a=0,0,10,10 c=14,0,10,10"},
        {"both flows nested",
            Node {"root", {{"flow", "left"}, {"sizex", 100}}, {},
                {Node {"col", {{"flow", "top"}, {"gap", Dictionary {{"h", 2}}}}, {},
                     {leaf("a", 10, 10), leaf("b", 10, 10)}},
                    leaf("c", 0, 22, {{"grow", 1}})}},
            {kOpen, kOpen}, "root=0,0,100,22 col=0,0,10,22 a=0,0,10,10 b=0,12,10,10 c=10,0,90,22"},
        {"minimum sizes stand against sharing and win over a maximum",
            Node {"root", {{"flow", "left"}, {"sizex", 60}}, {},
                {leaf("a", 0, 10, {{"grow", 1}, {"sizex", 0}, {"maxx", 10}, {"minx", 20}}),
                    leaf("b", 0, 10, {{"grow", 1}, {"sizex", 0}, {"minx", 5}})}},
            {kOpen, kOpen}, "root=0,0,60,10 a=0,0,20,10 b=20,0,30,10"},
        {"a row on baselines",
            Node {"root", {{"flow", "left"}, {"baseline", true}}, {},
                {Node {"a", {}, {20, 20, 15}, {}}, Node {"b", {}, {10, 10, 8}, {}}, leaf("c", 10, 4)}},
            {kOpen, kOpen}, "root=0,0,40,20 a=0,0,20,20 b=20,7,10,10 c=30,8,10,4"},
        {"the same row without baselines centres",
            Node {"root", {{"flow", "left"}}, {},
                {Node {"a", {}, {20, 20, 15}, {}}, Node {"b", {}, {10, 10, 8}, {}}}},
            {kOpen, kOpen}, "root=0,0,30,20 a=0,0,20,20 b=20,5,10,10"},
    };
    // Anchored children stay out of the flow and are placed in the area inside the insets: in a
    // 100 by 50 node with insets of 5 that area ends at 95 and 45, so a 10 by 10 child at the
    // bottom right starts at 85, 35. On baselines, the deepest one sets the line: 15 for the first
    // child puts the second, whose own is 8, at y 7. The third has none and is centred at (20 - 4)
    // / 2 = 8.
    check(rows, std::size(rows));
}

TEST(QXFlexLayout, MinSizeAndTheSpecifiedSize)
{
    // The width of 30 is fixed by the root's key, and the height is the column's sum, 10 + 12 =
    // 22.
    auto built = build(Node {"root", {{"sizex", 30}}, {},
        {leaf("a", 10, 10, {{"stretch", axes(1, 0)}}),
            leaf("b", 0, 10, {{"grow", 1}, {"sizex", 0}, {"sizey", 12}})}});
    EXPECT_TRUE(CGSizeEqualToSize(built.layout->minSize(), CGSizeMake(30, 22)));
    built.layout->publishSpecifiedSize();
    // The root fixes its width alone; -1 stands for an axis the markup left open.
    EXPECT_TRUE(CGSizeEqualToSize(built.owners[0]->specified, CGSizeMake(30, -1)));
    // The grow edit's 0 is a basis, not a size the markup fixed.
    EXPECT_TRUE(CGSizeEqualToSize(built.layout->children()[1]->specifiedSize(), CGSizeMake(-1, 12)));

    auto pinned = build(leaf("a", 30, 12));
    // A length set this way replaces the content's own on that axis, so the height becomes 50
    // while the width stays 30. Setting -1 takes it away again and the content's 12 returns.
    pinned.layout->setMeasuredLength(QXFlexAxis::Vertical, 50);
    EXPECT_TRUE(CGSizeEqualToSize(pinned.layout->measure({kOpen, kOpen}), CGSizeMake(30, 50)));
    pinned.layout->setMeasuredLength(QXFlexAxis::Vertical, -1);
    EXPECT_TRUE(CGSizeEqualToSize(pinned.layout->measure({kOpen, kOpen}), CGSizeMake(30, 12)));
}

TEST(QXFlexLayout, ANodeLaidOutAgainUnmarkedOnlyMoves)
{
    // The leaf sits two levels down, so the marks have a middle node to pass through. Its owner is
    // the third one built.
    auto built = build(
        Node {"root", {{"flow", "left"}}, {}, {Node {"row", {{"flow", "left"}}, {}, {leaf("a", 10, 10)}}}});
    auto& root = *built.layout;
    auto& row = *root.children()[0];
    auto& leafNode = *row.children()[0];
    Owner& leafOwner = *built.owners[2];
    root.layoutInBounds(CGRectMake(0, 0, 50, 10));
    EXPECT_FALSE(root.needsLayout());
    EXPECT_FALSE(leafNode.needsLayout());
    ASSERT_EQ(leafOwner.placements, 1);

    // The content changed, nobody said so: the same bounds place nothing again.
    leafOwner.content.width = 30;
    root.layoutInBounds(CGRectMake(0, 0, 50, 10));
    EXPECT_EQ(leafOwner.placements, 1);

    // A mark climbs to the root. Without that, the root would look unmarked and, given the same
    // bounds, would never come down to the leaf.
    leafNode.markNeedsLayout();
    EXPECT_TRUE(root.needsLayout());
    EXPECT_TRUE(row.needsLayout());
    root.layoutInBounds(CGRectMake(0, 0, 50, 10));
    // The leaf's new 30 also widens the row around it, which hugs its content; the root keeps the
    // 50 it was given.
    EXPECT_EQ(frames(built), "root=0,0,50,10 row=0,0,30,10 a=0,0,30,10");

    // Marks downwards as well, unlike the mark above. Clearing is for one node alone: the leaf
    // becomes unmarked and its parent stays marked.
    root.forceMarkNeedsLayout();
    EXPECT_TRUE(leafNode.needsLayout());
    leafNode.clearNeedsLayout();
    EXPECT_FALSE(leafNode.needsLayout());
    EXPECT_TRUE(row.needsLayout());

    // A node hidden or shown marks the way up.
    root.layoutInBounds(CGRectMake(0, 0, 50, 10));
    // The layout just before cleared the marks, so the root's mark can come from this call alone.
    leafNode.setHidden(true);
    EXPECT_TRUE(root.needsLayout());
}

// Watches b, the third owner, since a change in the width of a pushes it along. The first layout
// runs without animation and gives the nodes frames to start from.
TEST(QXFlexLayout, TheNextLayoutAnimatesOnceWithTheSpringAsked)
{
    auto built = build(Node {"root", {{"flow", "left"}}, {}, {leaf("a", 10, 10), leaf("b", 10, 10)}});
    auto& root = *built.layout;
    root.layoutInBounds(CGRectMake(0, 0, 20, 10));
    EXPECT_FALSE(built.owners[2]->spring);

    const QXSpring slow = QXSpringMake(1, 1);
    struct Case {
        const char* name;
        std::optional<QXSpring> asked;
        QXSpring given;
    };
    const Case cases[] = {
        {"the default spring", std::nullopt, QXFlexLayout::defaultSpring()}, {"a spring given", slow, slow}};
    // Each round widens the root by 5 and a with it, so b moves from 10 to 15 and then to 20 while
    // its own width stays 10.
    double width = 20;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        root.setAnimateNextLayout(true, row.asked);
        width += 5;
        built.owners[1]->content.width = width - 10; // Pushes b along.
        // The content was changed behind the layout's back, so the node has to be marked by hand.
        root.children()[0]->markNeedsLayout();
        root.layoutInBounds(CGRectMake(0, 0, width, 10));
        // Asserted, because the next line reads the optional's value.
        ASSERT_TRUE(built.owners[2]->spring);
        EXPECT_EQ(*built.owners[2]->spring, row.given);
        // One layout uses the request up, so each round has to ask again.
        EXPECT_FALSE(root.animatesNextLayout());
    }
    EXPECT_EQ(QXFlexLayout::defaultSpring(), QXSpringMake(0.25, 0.9));

    // The same kind of change without asking: b moves to 5, and its owner's spring, still set from
    // the last round, must be overwritten with none.
    built.owners[1]->content.width = 5;
    root.children()[0]->markNeedsLayout();
    root.layoutInBounds(CGRectMake(0, 0, 15, 10));
    EXPECT_FALSE(built.owners[2]->spring);
}

TEST(QXFlexLayout, ACustomNodeIsMeasuredAsALeafAndLeavesItsChildrenToItsOwner)
{
    // Answers with its own content size and records what it is handed for placing the children. A
    // spring is present just when that pass is animated.
    struct CustomOwner : QXFlexLayoutOwner {
        double contentWidthForHeight(double) override { return 30; }
        double contentHeightForWidth(double) override { return 12; }
        void flexLayoutCustomChildren(QXFlexLayout&, CGRect inner, const std::optional<QXSpring>& given) override
        {
            ++passes;
            handed = inner;
            spring = given;
        }
        int passes = 0;
        CGRect handed = CGRectZero;
        std::optional<QXSpring> spring;
    };
    Built built = build(Node{"box", Dictionary{{"flow", "left"}}, {}, {Node{"child", Dictionary{{"sizex", 80}, {"sizey", 50}}, {}, {}}}});
    CustomOwner owner;
    // Takes the place of the owner that build() gave the root. The child keeps its own, owners[1],
    // whose count shows whether the layout placed it.
    built.layout->setOwner(&owner);
    built.layout->setCustom(true);
    EXPECT_TRUE(built.layout->style().custom);

    // There is room for the child's 80 by 50, so a result of 30 by 12 shows that the child was not
    // asked.
    const CGSize measured = built.layout->measure(CGSizeMake(200, 200));
    EXPECT_DOUBLE_EQ(measured.width, 30) << "its owner's content, not the child's";
    EXPECT_DOUBLE_EQ(measured.height, 12);
    built.layout->layoutInBounds(CGRectMake(5, 5, 40, 20));
    EXPECT_EQ(owner.passes, 1);
    // The node lies at 5, 5, but the rectangle handed over starts at 0, 0: children are placed in
    // the node's own coordinates.
    EXPECT_TRUE(CGRectEqualToRect(owner.handed, CGRectMake(0, 0, 40, 20))) << "its own bounds";
    EXPECT_FALSE(owner.spring);
    EXPECT_EQ(built.owners[1]->placements, 0) << "the child is the owner's to place";

    built.layout->layoutInBounds(CGRectMake(5, 5, 40, 20));
    EXPECT_EQ(owner.passes, 1) << "the same bounds unmarked: only moved";
    built.layout->setAnimateNextLayout(true);
    // The bounds are the same as before, so without a mark the owner would not be called a second
    // time.
    built.layout->forceMarkNeedsLayout();
    built.layout->layoutInBounds(CGRectMake(5, 5, 40, 20));
    EXPECT_EQ(owner.passes, 2);
    EXPECT_TRUE(owner.spring) << "an animated layout glides";
    // Nothing is marked by hand here and the bounds stay the same, yet the child is placed.
    // Switching custom off must therefore count as a change that needs a layout.
    built.layout->setCustom(false);
    built.layout->layoutInBounds(CGRectMake(5, 5, 40, 20));
    EXPECT_EQ(built.owners[1]->placements, 1) << "no longer custom: the layout places the child";
}

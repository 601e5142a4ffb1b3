// OutputGroupsWindowMarkup: the window's root, its split children, the list templates, the New Group button's content,
// the empty state, the sidebar and the detail column.
#include "OutputGroupsWindowMarkup.h"

#include <string>

#include "OutputGroupsDetailMarkup.h"
#include "OutputGroupsMarkupBindings.h"
#include "QXClasses.h"
#include "QXMarkupAlignment.h"
#include "QXMarkupColor.h"
#include "QXMarkupLabel.h"
#include "QXMarkupPainter.h"
#include "QXWidgetMarkup.h"
#include "TNQXHSplitView.h"
#include "TNQXMaterialContainerView.h"
#include "TNQXOutputGroupChipView.h"
#include "TNQXOutputGroupsModel.h"
#include "TNQXRowControlMarkup.h"
#include "platform/CoreGraphics/FontWeights.h"

using platform::foundation::Value;

namespace {

// Builds the window's node tree from the outside in: the root holds a split, the split holds the
// sidebar and the detail column, and those hold the lists, buttons and texts. The builders work on
// node values and hand back changed copies, so a result that is not returned or assigned is lost.
// Buttons look up the model from the view they were clicked in, at the click. What the detail
// column shows follows the model's "hasGroup" key, with no rebuilding of the tree.
constexpr uint64_t kWrapByWords = 0;
constexpr uint64_t kTruncateTail = 4;

// Passed to boundText as a function, so the remove button's spoken label is read from the model
// instead of being fixed when the markup is built.
std::string displayedRemoveGroupLabel(const TNQXOutputGroupsModel& model)
{
    return model.removeGroupLabel();
}

// The texts built here take their colour by catalogue name and are centred vertically; callers
// choose the horizontal side, the line breaking, the size and the weight.
QXMarkupNode text(const std::string& words, const std::string& colour, QXMarkupHAlign hAlign, uint64_t lineBreakMode,
    double size, double weight)
{
    return QXMarkupLabel::textStyle(QXMarkupLabel::label(words), QXMarkupColor::catalog(colour), hAlign, QXMarkupVAlign::Centre,
        lineBreakMode, std::nullopt, size, weight);
}

// The gap of a vertical stack goes under "h"; the horizontal stacks below put theirs under "w".
QXMarkupNode vstack(double gap, std::vector<QXMarkupNode> nodes)
{
    return QXMarkupNode::stack("vstack", "top", MarkupDictionary{{"h", markupCGFloat(gap)}}, "y", {}, std::move(nodes));
}

// Edits a copy of the node's flex and returns a new node. For a width of 740 it sets "minx" to
// 740, "hugx" to false and the x entry of "stretch" to 1, so the node may be wider than its
// content.
QXMarkupNode withMinimumWidth(const QXMarkupNode& node, double width)
{
    MarkupDictionary flex = node.flex();
    flex.set(Value("minx"), markupCGFloat(width));
    flex.set(Value("hugx"), false);
    MarkupDictionary stretch;
    // A stretch dictionary already held is copied first, so an entry for the y axis survives;
    // starting from an empty one would drop it.
    if (const Value* held = flex.find("stretch"); held && held->isDictionary())
        stretch = *held->dictionary();
    stretch.set(Value("x"), markupInteger(1));
    flex.set(Value("stretch"), Value(std::move(stretch)));
    return node.withFlex(std::move(flex));
}

// Rows come from the model's "groupItems". Growing by 1 takes the height that the divider and the
// footer leave, which keeps those two at the sidebar's bottom.
QXMarkupNode groupList()
{
    return QXMarkupNode::list("groupItems", true, true, QXClass("TNQXSourceListView"), QXClass("QXListAccessibilityRowView"), 24,
        0, 0, 0, [] { return outputGroupsGroupItemTemplate(); })
        .padding(10, 40, 10, 10, 0, 0)
        .grow(1)
        .stretch(QXMarkupAxis::x)
        .accessibilityTitleText("Output Groups");
}

QXMarkupNode sidebarDivider()
{
    return QXMarkupNode::drawView()
        .selectableBackground(QXMarkupColor::catalog("content", 18), std::nullopt, 0)
        .size(std::nullopt, 1)
        .stretch(QXMarkupAxis::x)
        .attribute("axIsIgnored", true);
}

QXMarkupNode newGroupButton()
{
    // Hugging on x keeps the clickable area to the content: a 20-point chip, the 4-point gap and
    // an 80-point title, 104 points in all.
    return QXMarkupNode::stack("hstack", "left", MarkupDictionary{{"w", markupCGFloat(4)}}, "x", {}, newGroupButtonContent())
        .hug(QXMarkupAxis::x)
        .button([](const auto& view) {
            // Without an enclosing model the click does nothing.
            if (auto model = enclosingModelOf<TNQXOutputGroupsModel>(view))
                createGroupFromNewGroupButton(*model);
        })
        .axTitle("New Group")
        .attribute("axHelp", Value("Creates a new output group"));
}

// While the model's "removeGroupDisabled" holds, the button is disabled and drawn at half opacity.
// The chip shows just a symbol, so the bound label is what names the button to accessibility.
QXMarkupNode removeGroupButton()
{
    return outputGroupChip("minus")
        .button([](const auto& view) {
            if (auto model = enclosingModelOf<TNQXOutputGroupsModel>(view))
                model->deleteSelectedGroup();
        })
        .attribute("qxDisableOnKey", Value("removeGroupDisabled"))
        .attribute("qxDisabledOpacity", markupCGFloat(0.5))
        .accessibilityTitleText(boundText<TNQXOutputGroupsModel>(displayedRemoveGroupLabel));
}

QXMarkupNode sidebarFooter()
{
    // The spacer takes the free width, which pushes New Group to the left end and remove to the
    // right.
    return QXMarkupNode::stack("hstack", "left", std::nullopt, "x", {}, {newGroupButton(), QXMarkupNode::spacer(), removeGroupButton()})
        .size(std::nullopt, 40)
        .padding(10, 0, 10, 0, 0, 0)
        .stretch(QXMarkupAxis::x);
}

QXMarkupNode titleRow()
{
    return text("Output Groups", "content", QXMarkupHAlign::Centre, kTruncateTail, 13, platform::graphics::kFontWeightBold)
        .size(std::nullopt, 22)
        .paddingUniform(6)
        .stretch(QXMarkupAxis::x)
        .attribute("axIsIgnored", true);
}

// The header, the empty state and the member list are built together; "hasGroup" shows the first
// and last and hides the middle one, so the two states exclude each other. A child added here
// without a condition on that key would appear in both.
QXMarkupNode detailBody()
{
    QXMarkupNode emptyState = TNQXRowControlMarkup::makePixelCenteredMarkup(false, vstack(8, outputGroupsEmptyState()))
                                  .grow(1)
                                  .stretch(QXMarkupAxis::both)
                                  .hideOnKey("hasGroup");
    std::vector<QXMarkupNode> children{
        outputGroupHeaderRow().showOnKey("hasGroup"),
        emptyState,
        outputGroupMemberListPanel().grow(1).stretch(QXMarkupAxis::both).showOnKey("hasGroup"),
    };
    return vstack(16, std::move(children))
        .align("x", -1)
        .paddingUniform(16)
        .padding(16, 0, 16, 16, 0, 0)
        .grow(1)
        .stretch(QXMarkupAxis::both)
        .accessibilityElement(QXMarkupAccessibilityChildren::Contain)
        .attribute("axTitleKeyPath", Value("axGroupDetailsLabel"));
}

} // namespace

QXMarkupNode outputGroupsWindowContent()
{
    QXMarkupNode root = QXMarkupNode::zstack(QXMarkupAlignment::centre(), [] {
        // The children come from outputGroupsSplitChildren in the order the split lays them out,
        // so the width limits of 240 to 420 apply to the first, the sidebar.
        std::vector<QXMarkupNode> split
            = QXMarkupNodeHSplit(kOutputGroupsSidebarWidthKey, 240, 240, 420, 480, outputGroupsSplitChildren());
        // Growing gives the split view a length of 0 to grow from, which an overlay would keep: it stretches instead.
        for (QXMarkupNode& node : split) {
            MarkupDictionary flex = node.flex();
            for (const char* key : {"sizex", "sizey", "_qxGrowBasis"})
                flex.remove(Value(key));
            // withFlex returns a new node, so it is assigned back through the loop's reference;
            // editing the local dictionary alone would change nothing.
            node = node.withFlex(std::move(flex));
        }
        return split;
    });
    // At the minimum width of 740 the detail's 480 leaves the sidebar at most 260; it can reach
    // its limit of 420 only once the window is at least 900 wide.
    root = withMinimumWidth(root.size(std::nullopt, 332), 740);
    return root.stretch(QXMarkupAxis::both).resizable(QXMarkupAxis::both);
}

std::vector<QXMarkupNode> outputGroupsSplitChildren()
{
    // Registered before the class is named through QXClass below, so that the name can be resolved
    // when the view is made.
    TNQXRegisterMaterialContainerView();
    // The material container gets a single plain view as its child, and the sidebar's stack sits
    // inside that view, stretched to fill it.
    QXMarkupNode sidebarView = QXMarkupNode::view();
    sidebarView.children = {outputGroupsSidebarContent()};
    sidebarView = sidebarView.stretch(QXMarkupAxis::both);
    QXMarkupNode sidebar;
    sidebar.attributes = QXMarkupNode::infoAttributes({});
    sidebar.attributes.set(Value("nsClass"), Value(QXClass("TNQXMaterialContainerView")));
    sidebar.generatedNameStem = "materialBackground";
    sidebar.children = {sidebarView};
    sidebar = QXMarkupNodeMaterial(sidebar, "thick", "behindWindow", "followsWindow").stretch(QXMarkupAxis::both);

    QXMarkupNode detail = QXMarkupNode::stack("vstack", "top", MarkupDictionary{{"h", markupCGFloat(0)}}, "y", {},
        outputGroupsDetailContent())
                              .selectableBackground(QXMarkupColor::catalog("windowBackground"), std::nullopt, 0)
                              .grow(1)
                              .stretch(QXMarkupAxis::y);
    return {sidebar, detail};
}

std::vector<QXMarkupNode> outputGroupsGroupItemTemplate()
{
    return QXMarkupNode::vstackBlock([] { return std::vector<QXMarkupNode>{outputGroupRow()}; });
}

std::vector<QXMarkupNode> outputGroupsMemberItemTemplate()
{
    return QXMarkupNode::vstackBlock([] { return std::vector<QXMarkupNode>{outputGroupMemberRow()}; });
}

std::vector<QXMarkupNode> newGroupButtonContent()
{
    // The size is fixed at 80 by 20, so longer words would be cut at the tail instead of widening
    // the button.
    QXMarkupNode title = text("New Group", "content", QXMarkupHAlign::Leading, kTruncateTail, 13, platform::graphics::kFontWeightRegular)
                             .size(80, 20)
                             .attribute("qxFocusRingIgnored", true);
    return {outputGroupChip("plus"), title};
}

std::vector<QXMarkupNode> outputGroupsEmptyState()
{
    QXMarkupNode title = text("No Output Groups Yet", "secondaryContent", QXMarkupHAlign::Centre, kTruncateTail, 17,
        platform::graphics::kFontWeightBold)
                             .size(200, 24);
    // The weight is given by tags inside the string. They take effect through inlineMarkup() on
    // the node below; without that call the tags would be plain text.
    const std::string hintText = std::string("Create your first output group by clicking ")
        + "<boldWeight:{\"qxFontWeight\":\"bold\"}>" + "\u2018New Group\u2019" + "</boldWeight>" + ".";
    // The width is fixed at 200 and the height left open, since the number of wrapped lines
    // decides it.
    QXMarkupNode hint = text(hintText, "secondaryContent", QXMarkupHAlign::Centre, kWrapByWords, 13,
        platform::graphics::kFontWeightRegular)
                            .inlineMarkup()
                            .size(200, std::nullopt);
    return {title, QXWidgetMarkup::wrappingLabel(hint, true)};
}

QXMarkupNode outputGroupsSidebarContent()
{
    return vstack(0, {groupList(), sidebarDivider(), sidebarFooter()})
        .align("x", -1)
        .stretch(QXMarkupAxis::both)
        .accessibilityElement(QXMarkupAccessibilityChildren::Contain)
        .axTitle("Sidebar");
}

std::vector<QXMarkupNode> outputGroupsDetailContent()
{
    return {titleRow(), detailBody()};
}

// Naming, selecting and opening the name field belong to the model's createGroup, so other callers
// of that method get the same result.
void createGroupFromNewGroupButton(TNQXOutputGroupsModel& model)
{
    model.createGroup();
}

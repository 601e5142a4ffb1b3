// QXRepeatedChildrenTests: a container's item template made into one child per model of its list, in either shape
// of markup: each bound to its own item, kept while its item stays, let go with it, laid out by the host.
#include "QXRepeatedChildren.h"

#include <gtest/gtest.h>

#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Dictionary.h"

#include "QXClasses.h"
#include "QXElement.h"
#include "QXFlexHostView.h"
#include "QXInfo.h"
#include "QXModelBase.h"
#include "QXView.h"

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::observation::AnyValue;

namespace {

// One item of the list. Its title can be read but not written, as the key is registered with a
// getter alone.
class ShortcutItem : public QXModelBase {
public:
    explicit ShortcutItem(std::string title)
        : m_title(std::move(title))
    {
        setRegisteringClass("ShortcutItem");
        registerKey("title", [this] { return AnyValue(m_title); });
    }
    std::string m_title;
};

// The window's model: its rows under "rows", and a title of its own that no row may show.
class ShortcutsModel : public QXModelBase {
public:
    ShortcutsModel()
    {
        setRegisteringClass("ShortcutsModel");
        registerKey("rows", [this] { return AnyValue(m_rows); });
        registerKey("title", [] { return AnyValue(std::string("window")); });
        // A key that exists but holds a number, for the case where the items key leads to
        // something other than a list.
        registerKey("count", [] { return AnyValue(3); });
    }
    std::vector<std::shared_ptr<QXModelBase>> m_rows;
};

// The info is taken by value, so adding the class leaves the caller's dictionary as it was.
Value classed(const char* cls, Dictionary info)
{
    info.set(Value("nsClass"), Value(QXClass(cls)));
    return Value(std::move(info));
}

// A row 20 points high showing its item's title.
Dictionary rowTemplate()
{
    return Dictionary {{"qxViewName", "row"}, {"qxValueKey", "title"}, {"qxFlex", Dictionary {{"sizey", 20}, {"stretch", Dictionary {{"x", 1}}}}}};
}

// A column 4 points apart whose first child is its own heading, then the rows of `templateKeys`.
Dictionary column(Dictionary templateKeys)
{
    Dictionary info {{"qxViewName", "column"},
        {"qxFlex", Dictionary {{"flow", "top"}, {"gap", Dictionary {{"h", 4}}}, {"stretch", Dictionary {{"x", 1}}}}},
        {"qxChildren", Array {classed("QXView", {{"qxViewName", "heading"}, {"qxFlex", Dictionary {{"sizey", 10}}}})}}};
    // The template keys are laid over the column's own, so both shapes of markup, and the faulty
    // ones, are tried in the same container with the same heading.
    for (const auto& entry : templateKeys)
        info.set(entry.key, entry.value);
    return info;
}

struct Shape {
    const char* name;
    Dictionary keys;
};

// The same list key and row template, once flat in the container's info and once nested in a
// provider. The test runs the same steps on both and expects the same rows.
const Shape kShapes[] = {
    {"finalised markup", {{"qxItemsKey", "rows"}, {"qxItemView", Value(rowTemplate())}}},
    {"compiled markup", {{"qxChildProvider", Dictionary {{"itemsKeyPath", "rows"}, {"itemView", Value(rowTemplate())}}}}},
};

class RepeatedChildren : public ::testing::Test {
protected:
    void make(const Dictionary& templateKeys)
    {
        auto made = vlObjectFromInfo<QXFlexHostView>(QXInfo::infoWithDictionary(classed("QXFlexHostView",
                                                         {{"qxFlex", Dictionary {{"flow", "top"}}},
                                                             {"qxChildren", Array {classed("QXView", column(templateKeys))}}})),
            "QXView");
        ASSERT_TRUE(made.ok()) << made.error().message;
        host = made.value();
        // A fixed frame gives the layout its space: the column stretches across the width of 100
        // and takes its height from what it holds.
        host->setFrame(CGRectMake(0, 0, 100, 200));
        container = vlSubviewWithName(*host, "column");
        ASSERT_NE(container, nullptr);
    }
    std::shared_ptr<ShortcutItem> item(const std::string& title)
    {
        auto made = std::make_shared<ShortcutItem>(title);
        // The fixture keeps each item alive after it has left the model's list. A row that then
        // has no model was really unbound, and did not just outlive its item.
        items.push_back(made);
        return made;
    }
    // Replacing the list is not noticed by itself; modelChanged makes the container compare it
    // with the rows it has.
    void show(std::vector<std::shared_ptr<QXModelBase>> rows)
    {
        model->m_rows = std::move(rows);
        model->modelChanged();
    }
    // Each child after the heading: its title and its top, from the container's top.
    std::vector<std::string> rows() const
    {
        std::vector<std::string> shown;
        const auto children = container->vlChildren();
        // Starts at 1 because child 0 is the container's own heading. A row that shows no string
        // comes out as "?", so a missing binding fails the comparison instead of being skipped.
        for (size_t index = 1; index < children.size(); ++index) {
            const auto value = children[index]->vlViewValue();
            shown.push_back((value && value->string() ? *value->string() : std::string("?")) + "@"
                + std::to_string(int(children[index]->vlFrame().origin.y)));
        }
        return shown;
    }

    platform::testing::World world;
    std::shared_ptr<ShortcutsModel> model = std::make_shared<ShortcutsModel>();
    std::vector<std::shared_ptr<ShortcutItem>> items;
    std::shared_ptr<QXFlexHostView> host;
    std::shared_ptr<QXView> container;
};

} // namespace

TEST_F(RepeatedChildren, EachItemGetsAChildBoundToItAfterTheContainersOwnAndTheListIsFollowed)
{
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        model = std::make_shared<ShortcutsModel>();
        make(shape.keys);
        auto up = item("Volume Up");
        auto down = item("Volume Down");
        auto mute = item("Toggle Mute");
        // The list is filled before the tree is attached, so no change needs to be told; attaching
        // makes the first rows.
        model->m_rows = {up, down};
        vlAttachViewsToModel(*host, model);
        ASSERT_NE(container->vlRepeatedChildren(), nullptr);
        // The heading is 10 high and the gap 4, so the first row starts at 14 and the second at 14
        // + 20 + 4 = 38.
        EXPECT_EQ(rows(), (std::vector<std::string> {"Volume Up@14", "Volume Down@38"}))
            << "bound to their items, not to the window's model, and stacked below the heading";
        EXPECT_EQ(container->vlChildren().front()->vlName(), "heading");
        EXPECT_EQ(container->frame().size.height, 10 + 4 + 20 + 4 + 20);

        // Child 2 is the row of "Volume Down", after the heading and "Volume Up". Only the first
        // item is then replaced, so this very view must still be there.
        const auto kept = container->vlChildren()[2];
        show({mute, down});
        EXPECT_EQ(rows(), (std::vector<std::string> {"Toggle Mute@14", "Volume Down@38"}));
        EXPECT_EQ(container->vlChildren()[2], kept) << "the row of an item that stays is kept";

        // Holding the row of "Toggle Mute" here keeps the view alive after the container drops it,
        // so that its superview and model can be looked at.
        const auto gone = container->vlChildren()[1];
        show({down});
        EXPECT_EQ(rows(), (std::vector<std::string> {"Volume Down@14"}));
        EXPECT_EQ(gone->superview(), nullptr);
        EXPECT_EQ(gone->vlHelper().model(), nullptr) << "a row let go no longer hears its item";
        EXPECT_EQ(container->frame().size.height, 10 + 4 + 20);

        // Bound again as a whole, the tree leaves each row with its item.
        vlAttachViewsToModel(*host, model);
        EXPECT_EQ(container->vlChildren()[1]->vlHelper().model(), down);
        show({});
        EXPECT_TRUE(rows().empty());
        // With no rows left the height is the heading's alone, without a trailing gap.
        EXPECT_EQ(container->frame().size.height, 10);
    }
}

// A list that cannot be read or a row that cannot be made is no failure of the container: it is
// still made and laid out, with its heading as the only child.
TEST_F(RepeatedChildren, WhatIsNoListOfModelsShowsNoItems)
{
    const struct {
        const char* name;
        Dictionary keys;
    } cases[] = {
        {"a key that holds no models", {{"qxItemsKey", "count"}, {"qxItemView", Value(rowTemplate())}}},
        {"a key the model lacks", {{"qxItemsKey", "missing"}, {"qxItemView", Value(rowTemplate())}}},
        {"no key at all", {{"qxItemView", Value(rowTemplate())}}},
        {"a template the runtime cannot make",
            {{"qxItemsKey", "rows"}, {"qxItemView", Value([] {
                  Dictionary unknown = rowTemplate();
                  // Only the class is changed, on a copy of the good template, so nothing else can
                  // be the reason that no row appears.
                  unknown.set(Value("qxClass"), Value("NoSuchRowClass"));
                  return unknown;
              }())}}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        make(each.keys);
        // Only the last case reads this list, as the others name another key or none. It holds a
        // real item and a null one, and neither may give a row.
        model->m_rows = {item("Volume Up"), nullptr};
        vlAttachViewsToModel(*host, model);
        EXPECT_TRUE(rows().empty());
        EXPECT_EQ(container->frame().size.height, 10);
    }

    // A provider without a template is no repeated container.
    make({{"qxChildProvider", Dictionary {{"itemsKeyPath", "rows"}}}});
    EXPECT_EQ(container->vlRepeatedChildren(), nullptr);
    EXPECT_FALSE(container->vlBindsItsChildren());
}

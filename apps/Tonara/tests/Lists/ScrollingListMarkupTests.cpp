// ScrollingListMarkupTests: a scrolling list made from markup inside a flex host, as compiled markup gives it (the
// list under "qxDocumentView") and as finalised markup does (a child of role "document"): the scroll view laid out
// with its siblings, the list its document from the top, bound to a model's "subModels" with one row per sub-model
// bound to it, following the model's changes.
#include <memory>
#include <string>

#include "platform/Foundation/Array.h"

#include "ListTesting.h"
#include "QXFlexHostView.h"
#include "QXKeyValue.h"
#include "QXListScrollView.h"
#include "QXView.h"

#include <gtest/gtest.h>

using listtesting::Dictionary;
using listtesting::Row;
using listtesting::Value;
using platform::foundation::Array;

namespace {

Value node(const char* cls, Dictionary info)
{
    info.set(Value("nsClass"), Value(QXClass(cls)));
    return Value(std::move(info));
}

// Rows 20 points high, each a row view holding a view bound to its row's uid.
Dictionary listDocument()
{
    return Dictionary{{"nsClass", Value(QXClass("TNQXListView"))}, {"qxViewName", "list"}, {"qxValueKey", "subModels"},
        {"qxItemHeight", 20}, {"qxInterItemHeight", 2},
        {"qxListItemView",
            node("QXListAccessibilityRowView",
                {{"qxChildViews", Array{node("QXDrawView", {{"qxViewName", "cell"}, {"qxValueKey", "uid"}})}}})}};
}

// A 300 × 200 host: a 30-point header, the scroll view taking the rest but a 20-point footer.
Dictionary host(Dictionary scroll)
{
    scroll.set(Value("nsClass"), Value(QXClass("QXListScrollView")));
    scroll.set(Value("qxFlex"),
        Value(Dictionary{{"sizex", "content"}, {"sizey", "content"}, {"hugx", false}, {"hugy", false},
            {"stretch", Dictionary{{"x", 1}, {"y", 1}}}}));
    auto bar = [](const char* name, double height) {
        return node("QXDrawView", {{"qxViewName", name}, {"qxFlex", Dictionary{{"sizey", height}, {"stretch", Dictionary{{"x", 1}}}}}});
    };
    return Dictionary{{"nsClass", Value(QXClass("QXFlexHostView"))},
        {"qxChildren", Array{bar("header", 30), Value(std::move(scroll)), bar("footer", 20)}}};
}

struct Shape {
    const char* name;
    Dictionary scroll;
};

} // namespace

TEST(ScrollingListMarkup, TheListIsTheScrollViewsDocumentLaidOutAndShowsARowPerSubModelFollowingTheModel)
{
    Dictionary finalised{{"qxRole", "document"}};
    for (const auto& [key, value] : listDocument())
        finalised.set(key, value);
    const Shape shapes[] = {
        {"compiled", Dictionary{{"qxDocumentView", Value(listDocument())}}},
        {"finalised", Dictionary{{"qxChildren", Array{Value(std::move(finalised))}}}},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        listtesting::ListWorld world(200, 300);
        TNQXListView::registerClasses();
        auto made = vlObjectFromInfo<QXFlexHostView>(QXInfo::infoWithDictionary(Value(host(shape.scroll))), "QXView");
        ASSERT_TRUE(made.ok()) << made.error().message;
        auto root = *made;
        world.window->contentView()->addSubview(root);
        root->setFrame(CGRectMake(0, 0, 300, 200));

        auto scroll = std::dynamic_pointer_cast<QXListScrollView>(root->subviews().at(1));
        ASSERT_TRUE(scroll);
        auto list = std::dynamic_pointer_cast<TNQXListView>(scroll->documentView());
        ASSERT_TRUE(list);
        EXPECT_EQ(vlSubviewWithName(*root, "list"), list);
        EXPECT_EQ(scroll->frame().size.width, 300) << "across the host";
        EXPECT_EQ(scroll->frame().size.height, 150) << "what the header and the footer leave";
        EXPECT_EQ(vlSubviewWithName(*root, "footer")->vlFrame().origin.y, 180);

        auto model = std::make_shared<QXModelTree>();
        for (const char* uid : {"a", "b", "c"})
            model->addSubModel(Row::make(uid));
        vlAttachViewsToModel(*root, model);
        ASSERT_TRUE(list->items());
        ASSERT_EQ(list->items()->size(), 3u);
        EXPECT_EQ(list->vlHelper().model(), model);
        auto first = list->rowViewForKey("a");
        ASSERT_TRUE(first);
        EXPECT_EQ(first->frame().origin.y, 0) << "a short list starts at the top of its scroll view";
        const CGRect inScroll = first->convertRectToView(first->bounds(), scroll.get());
        EXPECT_EQ(scroll->isFlipped() ? CGRectGetMinY(inScroll) : CGRectGetMaxY(scroll->bounds()) - CGRectGetMaxY(inScroll), 0);
        auto cell = std::dynamic_pointer_cast<QXView>(first->subviews().at(0));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->vlHelper().model(), model->subModels().front()) << "a row is bound to its own sub-model";
        EXPECT_EQ(cell->vlViewValue(), Value("a"));
        EXPECT_EQ(first->frame().size.width, 300);

        model->addSubModel(Row::make("d"));
        model->removeSubModel(model->subModels().front());
        model->modelChanged();
        ASSERT_EQ(list->items()->size(), 3u);
        EXPECT_EQ(list->rowViewForKey("a"), nullptr);
        ASSERT_TRUE(list->rowViewForKey("d"));

        // The tree bound again (as a window refreshes its content's model) leaves the rows with their own.
        vlAttachViewsToModel(*root, model);
        auto again = std::dynamic_pointer_cast<QXView>(list->rowViewForKey("d")->subviews().at(0));
        ASSERT_TRUE(again);
        EXPECT_EQ(again->vlHelper().model(), model->subModels().back());
        root->removeFromSuperview();
    }
}

TEST(ScrollingListMarkup, ADocumentThatIsNoViewIsRefused)
{
    listtesting::ListWorld world;
    TNQXListView::registerClasses();
    auto made = vlObjectFromInfo<QXFlexHostView>(
        QXInfo::infoWithDictionary(Value(host(Dictionary{{"qxDocumentView", node("QXPainter", {})}}))), "QXView");
    ASSERT_FALSE(made.ok());
    EXPECT_NE(made.error().message.find("qxDocumentView"), std::string::npos) << made.error().message;
}

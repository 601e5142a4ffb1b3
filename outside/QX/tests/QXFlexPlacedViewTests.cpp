// QXFlexPlacedViewTests: markup children that are no QX views (a scroll view and its document, as the application
// has them): made from their infos, laid out with their QX siblings, and walked through to the markup views they
// hold; faces handed down to the views below the one that binds them.
#include "QXView.h"

#include <gtest/gtest.h>

#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/Dictionary.h"

#include "QXClasses.h"
#include "QXElement.h"
#include "QXFlexHostView.h"
#include "QXInfo.h"
#include "QXKeyValue.h"
#include "QXModelTree.h"

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::observation::AnyValue;

namespace {

// A plain view holding one markup view made from its info's "testContent", laid out by its own "qxFlex", with no
// width of its own (as a scroll view's document takes the width it is given) and the height of its content.
class Pane : public platform::appkit::View, public QXInfoReceiving, public QXFlexLayoutOwner, public QXFlexPlacedView {
public:
    Pane() : View(CGRectZero) { }
    std::string className() const override { return "QXTestPane"; }
    platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override
    {
        vlFlexLayout()->setStyle(QXFlexStyle::fromValue(info->objectForKey("qxFlex")));
        if (auto contentInfo = info->childInfoForKey("testContent")) {
            auto made = vlObjectFromInfo<QXView>(contentInfo, "QXView");
            if (!made)
                return made.error();
            content = *made;
            addSubview(content);
        }
        return {};
    }
    const std::shared_ptr<QXFlexLayout>& vlFlexLayout() override
    {
        if (!m_layout) {
            m_layout = QXFlexLayout::create();
            m_layout->setOwner(this);
        }
        return m_layout;
    }
    std::vector<std::shared_ptr<QXView>> vlMarkupChildren() const override
    {
        return content ? std::vector<std::shared_ptr<QXView>>{content} : std::vector<std::shared_ptr<QXView>>{};
    }
    bool vlIsFlexHidden() const override { return isHidden(); }
    double contentWidthForHeight(double) override { return -1; }
    double contentHeightForWidth(double) override { return 30; }
    void flexLayoutPlace(QXFlexLayout&, CGRect frame, const std::optional<QXSpring>&) override { setFrame(frame); }

    std::shared_ptr<QXView> content;

private:
    std::shared_ptr<QXFlexLayout> m_layout;
};

// Made from markup, but no view at all.
class Stranger : public QXInfoReceiving {
public:
    platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>&) override { return {}; }
};

class Level : public QXModelTree {
public:
    Level()
    {
        setRegisteringClass("Level");
        registerKey("level", [this] { return AnyValue(level); });
    }
    double level = 0;
};

// A model with a face of its own under "meter".
class Channel : public Level {
public:
    Channel()
    {
        setRegisteringClass("Channel");
        registerKey("meter", [this] { return AnyValue(meter); });
    }
    std::shared_ptr<Level> meter = std::make_shared<Level>();
};

Value node(const char* cls, Dictionary info)
{
    info.set(Value("nsClass"), Value(QXClass(cls)));
    return Value(std::move(info));
}

class FlexPlaced : public ::testing::Test {
protected:
    FlexPlaced()
    {
        QXRegisterInfoClass("QXTestPane", [] { return std::make_shared<Pane>(); });
        QXRegisterInfoClass("QXTestStranger", [] { return std::make_shared<Stranger>(); });
        QXRegisterKeyPathOwner<Level>();
    }
    platform::Result<std::shared_ptr<QXFlexHostView>> make(Array children)
    {
        return vlObjectFromInfo<QXFlexHostView>(
            QXInfo::infoWithDictionary(node("QXFlexHostView", {{"qxChildren", std::move(children)}})), "QXView");
    }

    platform::testing::World world;
};

Dictionary bar(const char* name, double height)
{
    return Dictionary{{"qxViewName", name}, {"qxFlex", Dictionary{{"sizey", height}, {"stretch", Dictionary{{"x", 1}}}}}};
}

} // namespace

TEST_F(FlexPlaced, APaneIsLaidOutWithItsSiblingsAndItsContentIsBoundAndFound)
{
    auto made = make(Array{node("QXDrawView", bar("header", 20)),
        node("QXTestPane",
            {{"qxFlex", Dictionary{{"sizex", "content"}, {"sizey", "content"}, {"stretch", Dictionary{{"x", 1}}}}},
                {"testContent", node("QXDrawView", {{"qxViewName", "inside"}, {"qxValueKey", "level"}})}}),
        node("QXDrawView", bar("footer", 10))});
    ASSERT_TRUE(made.ok()) << made.error().message;
    auto host = *made;
    host->setFrame(CGRectMake(0, 0, 200, 100));
    ASSERT_EQ(host->subviews().size(), 3u);
    auto pane = std::dynamic_pointer_cast<Pane>(host->subviews()[1]);
    ASSERT_TRUE(pane);
    // A "content" width the content has none of stretches as an open one would; the height is the content's.
    EXPECT_TRUE(CGRectEqualToRect(pane->frame(), CGRectMake(0, 20, 200, 30)));
    EXPECT_EQ(vlSubviewWithName(*host, "footer")->vlFrame().origin.y, 50) << "the pane's room is kept";

    auto channel = std::make_shared<Channel>();
    channel->level = 0.25;
    vlAttachViewsToModel(*host, channel);
    ASSERT_EQ(vlSubviewWithName(*host, "inside"), pane->content);
    EXPECT_EQ(pane->content->vlHelper().model(), channel);
    EXPECT_EQ(pane->content->vlViewValue(), Value(0.25));
    EXPECT_EQ(pane->content->vlParent(), host);

    pane->setHidden(true);
    host->vlSyncFlexChildren();
    host->vlTriggerLayout();
    EXPECT_EQ(vlSubviewWithName(*host, "footer")->vlFrame().origin.y, 20) << "a hidden pane takes no room";
}

TEST_F(FlexPlaced, AChildThatIsNoViewIsRefusedNamingItsPlace)
{
    auto made = make(Array{node("QXDrawView", bar("header", 20)), node("QXTestStranger", {})});
    ASSERT_FALSE(made.ok());
    EXPECT_NE(made.error().message.find("qxChildren.1"), std::string::npos) << made.error().message;
}

TEST_F(FlexPlaced, AFaceAViewBindsIsTheModelOfTheViewsBelowIt)
{
    auto made = make(Array{node("QXDrawView",
        {{"qxViewName", "face"}, {"qxFaceModel", Dictionary{{"qxFaceModelKeyPath", "meter"}}},
            {"qxChildren", Array{node("QXDrawView", {{"qxViewName", "needle"}, {"qxValueKey", "level"}})}}})});
    ASSERT_TRUE(made.ok()) << made.error().message;
    auto host = *made;
    auto channel = std::make_shared<Channel>();
    channel->level = 0.25;
    channel->meter->level = 0.75;
    vlAttachViewsToModel(*host, channel);
    auto needle = vlSubviewWithName(*host, "needle");
    EXPECT_EQ(vlSubviewWithName(*host, "face")->vlHelper().model(), channel->meter);
    EXPECT_EQ(needle->vlHelper().model(), channel->meter);
    EXPECT_EQ(needle->vlHelper().baseModel(), channel) << "the tree's model stays its base";
    EXPECT_EQ(needle->vlViewValue(), Value(0.75));
}

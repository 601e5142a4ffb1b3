// DrawViewTests: a node draw view shows its model again on arriving in a window, and takes the window's
// styles, else those above its markup parent, else the appearance's.
#include "PXDrawView.h"

#include "platform/AppKit/Screen.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/Dictionary.h"

#include "QXClasses.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXModelTree.h"
#include "QXWindow.h"

#include <gtest/gtest.h>

using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::observation::AnyValue;

namespace {

// A model with one read-only key: writing through the key is refused. Setting the member directly
// tells no one, so a test decides itself when modelChanged is called.
class Level : public QXModelTree {
public:
    Level()
    {
        setRegisteringClass("Level");
        registerKey(
            "level", [this] { return AnyValue(level); }, [](const AnyValue&) { return false; });
    }
    double level = 0;
};

class DrawViewTest : public ::testing::Test {
protected:
    DrawViewTest()
    {
        PXDrawView::registerInfoClass();
        auto made = vlObjectFromInfo<PXDrawView>(
            QXInfo::infoWithDictionary(Value(Dictionary {{"nsClass", Value(QXClass("PXDrawView"))}, {"qxValueKey", "level"}})),
            "QXView");
        platform::check(made.ok(), "a draw view");
        view = made.value();
        vlAttachViewsToModel(*view, model);
    }
    ~DrawViewTest() override
    {
        // Appearance styles are global and would otherwise colour the next test's results.
        QXInfo::setAppearanceStyles({});
        window->close();
        world.runUntilIdle();
        platform::appkit::Screen::setScene(nullptr);
    }

    // Answers -1 when the view has no value or one that is not a number, so a shown 0 really comes
    // from the model.
    double shown() const { return view->vlViewValue().value_or(Value()).doubleValue().value_or(-1); }

    // Declared first, so it is built before the model, view and window and destroyed after them.
    platform::testing::World world;
    std::shared_ptr<Level> model = std::make_shared<Level>();
    std::shared_ptr<PXDrawView> view;
    std::shared_ptr<QXWindow> window = platform::appkit::Window::create<QXWindow>(CGRectMake(0, 0, 200, 100));
};

TEST_F(DrawViewTest, ArrivingInAWindowShowsTheModelAgain)
{
    EXPECT_EQ(shown(), 0);
    model->level = 0.7;   // changed without a word
    EXPECT_EQ(shown(), 0);
    window->contentView()->addSubview(view);
    // The 0.7 set silently appears now because arriving in the window makes the view read its
    // model again; no modelChanged was needed.
    EXPECT_EQ(shown(), 0.7);
    model->level = 0.2;
    model->modelChanged();
    EXPECT_EQ(shown(), 0.2);
}

TEST_F(DrawViewTest, StylesComeFromTheWindowThenTheParentThenTheAppearance)
{
    QXInfo::setAppearanceStyles({"dark"});
    EXPECT_EQ(view->vlParentStyles(), std::vector<std::string> {"dark"});

    window->contentView()->addSubview(view);
    window->setWindowStyles({"popover"});
    EXPECT_EQ(view->vlParentStyles(), std::vector<std::string> {"popover"});
    window->setWindowStyles({});
    // An empty window list counts as no styles, so the search goes on; the content view supplies
    // none and the appearance's "dark" answers.
    EXPECT_EQ(view->vlParentStyles(), std::vector<std::string> {"dark"});
}

}   // namespace

// QXOnStyleTests: a view that uses the on style draws its painters' "on" variants while its value is on: a true or
// non-zero value, or the segment value of its own or of the segment it is the content of; content that binds no
// value is on with its parent, and a model change redraws the view in the other style.
#include <memory>
#include <string>

#include "platform/CoreGraphics/Bitmap.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/Dictionary.h"

#include "QXClasses.h"
#include "QXDrawView.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXKeyValue.h"
#include "QXModelTree.h"

#include <gtest/gtest.h>

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::graphics::Pixel;
using platform::observation::AnyValue;

namespace {

constexpr Pixel kOff{0, 255, 0, 255};
constexpr Pixel kOn{255, 0, 0, 255};

// Holds a switch, a level and a chosen tab, each writable.
class Settings : public QXModelTree {
public:
    Settings()
    {
        setRegisteringClass("Settings");
        registerKey("isOn", [this] { return AnyValue(isOn); }, [this](const AnyValue& value) { return take(value, isOn); });
        registerKey("level", [this] { return AnyValue(level); }, [this](const AnyValue& value) { return take(value, level); });
        registerKey("tab", [this] { return AnyValue(tab); }, [this](const AnyValue& value) { return take(value, tab); });
    }
    bool isOn = false;
    int level = 0;
    std::string tab = "general";

private:
    template<class T>
    static bool take(const AnyValue& value, T& into)
    {
        const auto* held = value.get<T>();
        if (held)
            into = *held;
        return held != nullptr;
    }
};

// Green, or red in its "on" style.
Value switchingPainter()
{
    return Value(Dictionary{{"qxFillColor", "#00FF00"}, {"on", Dictionary{{"qxFillColor", "#FF0000"}}}});
}

std::shared_ptr<QXDrawView> drawView(Dictionary info)
{
    info.set(Value("nsClass"), Value(QXClass("QXDrawView")));
    auto made = vlObjectFromInfo<QXDrawView>(QXInfo::infoWithDictionary(Value(std::move(info))), "QXView");
    platform::check(made.ok(), "a draw view");
    made.value()->setFrame(CGRectMake(0, 0, 10, 10));
    return made.value();
}

Pixel shown(const QXDrawView& view)
{
    auto bitmap = view.cacheDisplayInRect(view.bounds(), 1);
    platform::check(bitmap.ok(), "a drawing");
    return bitmap->pixel(5, 5);
}

} // namespace

TEST(QXOnStyle, ThePaintersTakeTheirOnStyleWhileTheBoundValueIsOn)
{
    platform::testing::World world;
    struct Row {
        const char* name;
        Dictionary info;
        std::function<void(Settings&)> set;
        bool on;
    };
    const Row rows[] = {
        {"a true switch", {{"qxValueKey", "isOn"}}, [](Settings& s) { s.isOn = true; }, true},
        {"a false switch", {{"qxValueKey", "isOn"}}, [](Settings&) { }, false},
        {"a non-zero level", {{"qxValueKey", "level"}}, [](Settings& s) { s.level = 2; }, true},
        {"a zero level", {{"qxValueKey", "level"}}, [](Settings&) { }, false},
        {"the chosen segment", {{"qxValueKey", "tab"}, {"qxSegmentValue", "audio"}}, [](Settings& s) { s.tab = "audio"; },
            true},
        {"another segment", {{"qxValueKey", "tab"}, {"qxSegmentValue", "audio"}}, [](Settings&) { }, false},
        {"a segment of numbers", {{"qxValueKey", "level"}, {"qxSegmentValue", 3}}, [](Settings& s) { s.level = 3; }, true},
        {"a display value without a binding", {{"qxDefaultDisplayValue", 1}}, [](Settings&) { }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto model = std::make_shared<Settings>();
        row.set(*model);
        for (bool uses : {true, false}) {
            Dictionary info = row.info;
            info.set(Value("qxUseOnStyle"), Value(uses));
            info.set(Value("qxBackPainter"), switchingPainter());
            auto view = drawView(info);
            vlAttachViewsToModel(*view, model);
            const bool expected = uses && row.on;
            EXPECT_EQ(view->vlHelper().isOn(), row.on);
            EXPECT_EQ(shown(*view), expected ? kOn : kOff) << (uses ? "uses the on style" : "does not use it");
        }
    }
}

TEST(QXOnStyle, AModelChangeRedrawsTheViewAndItsContentInTheOtherStyle)
{
    platform::testing::World world;
    auto model = std::make_shared<Settings>();
    // A toggle whose symbol binds nothing, and a tab whose title binds the chosen tab: each takes its state from the
    // control it belongs to.
    auto symbol = Dictionary{{"nsClass", Value(QXClass("QXDrawView"))}, {"qxUseOnStyle", true}, {"qxBackPainter", switchingPainter()}};
    auto title = symbol;
    title.set(Value("qxValueKey"), Value("tab"));
    auto toggle = drawView({{"qxValueKey", "isOn"}, {"qxChildren", Array{Value(symbol)}}});
    auto tab = drawView({{"qxValueKey", "tab"}, {"qxSegmentValue", "audio"}, {"qxChildren", Array{Value(title)}}});
    for (const auto& parent : {toggle, tab}) {
        vlAttachViewsToModel(*parent, model);
        ASSERT_EQ(parent->vlChildren().size(), 1u);
        parent->vlChildren().front()->setFrame(CGRectMake(0, 0, 10, 10));
    }
    auto symbolView = std::dynamic_pointer_cast<QXDrawView>(toggle->vlChildren().front());
    auto titleView = std::dynamic_pointer_cast<QXDrawView>(tab->vlChildren().front());
    ASSERT_TRUE(symbolView && titleView);
    EXPECT_EQ(shown(*symbolView), kOff);
    EXPECT_EQ(shown(*titleView), kOff);

    symbolView->vlSetNeedsDisplay(false);
    titleView->vlSetNeedsDisplay(false);
    model->isOn = true;
    model->tab = "audio";
    model->modelChanged();
    // The symbol's own value stayed none: the change of state alone marks it.
    EXPECT_TRUE(symbolView->vlNeedsDisplay());
    EXPECT_TRUE(titleView->vlNeedsDisplay());
    EXPECT_EQ(shown(*symbolView), kOn);
    EXPECT_EQ(shown(*titleView), kOn);
    EXPECT_EQ(symbolView->vlHelper().painterStyles().back(), "on");

    model->isOn = false;
    model->tab = "general";
    model->modelChanged();
    EXPECT_EQ(shown(*symbolView), kOff);
    EXPECT_EQ(shown(*titleView), kOff);
}

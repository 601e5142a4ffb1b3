// QXObjectFromInfoTests: objects made by the class an info names, bad markup refused naming its key, constraints applied.
#include "QXObjectFromInfo.h"

#include <gtest/gtest.h>

#include "platform/AppKit/View.h"

using platform::Result;
using platform::appkit::View;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Checks how objects and view frames come out of info dictionaries, mostly through tables of rows
// that each hold markup and the outcome expected. Small classes are registered by name;
// vlObjectFromInfo picks one from the info or falls back to a default, hands it the info through
// vlSetInfo and passes on any refusal. vlLoadConstraints is tried on a view inside a superview,
// since the frame is worked out from the superview's size. Failures come back as results, not
// exceptions, and the tests look in the message for the quoted path of the offending key. Tests
// that make objects must call registerClasses first.
class Widget : public QXInfoReceiving {
public:
    Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override
    {
        m_info = info;
        return {};
    }
    virtual std::string kind() const { return "widget"; }
    std::shared_ptr<QXInfo> m_info;
};

class Knob : public Widget {
public:
    // Refuses a step it cannot honour, after its base took the info.
    Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override
    {
        // The base goes first and its error is passed on unchanged. A Knob refused further down
        // has therefore already kept the info.
        if (auto base = Widget::vlSetInfo(info); !base)
            return base;
        // A missing key counts as 1 and passes; 0 is refused.
        if (info->floatForKey("qxSteps", 1) < 1)
            return platform::Error{QXInfoErrorDomain, 1, "bad markup at 'qxSteps': expected at least 1"};
        return {};
    }
    std::string kind() const override { return "knob"; }
};

// Can be registered and takes an info like the others, but is no Widget, so it serves as the class
// of the wrong kind.
class Unrelated : public QXInfoReceiving {
public:
    Result<void> vlSetInfo(const std::shared_ptr<QXInfo>&) override { return {}; }
};

// Each test that makes objects calls this itself, so none depends on another having run. The same
// names may therefore be registered more than once in a process.
void registerClasses()
{
    QXRegisterInfoClass("Widget", [] { return std::make_shared<Widget>(); });
    QXRegisterInfoClass("Knob", [] { return std::make_shared<Knob>(); });
    QXRegisterInfoClass("Unrelated", [] { return std::make_shared<Unrelated>(); });
}

} // namespace

TEST(QXObjectFromInfo, MakesTheNamedClassOrTheDefaultAndHandsItTheInfo)
{
    registerClasses();
    struct Row {
        const char* name;
        Dictionary info;
        const char* kind;
    };
    const Row rows[] = {
        {"no class named: the default", Dictionary{{"qxViewName", "plain"}}, "widget"},
        {"a subclass named", Dictionary{{"qxClass", "Knob"}, {"qxSteps", 4}}, "knob"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto info = QXInfo::infoWithDictionary(row.info);
        // The template argument is the type the caller needs; the string names the class to make
        // when the info has no 'qxClass'.
        auto made = vlObjectFromInfo<Widget>(info, "Widget");
        ASSERT_TRUE(made.ok()) << made.error().message;
        // kind() is virtual, so it tells the class really made although the pointer is to a
        // Widget.
        EXPECT_EQ((*made)->kind(), row.kind);
        // The pointers are compared: the object gets the very info that was passed in, not an
        // equal one.
        EXPECT_EQ((*made)->m_info, info);
    }
}

TEST(QXObjectFromInfo, RefusesBadMarkupNamingTheKey)
{
    registerClasses();
    struct Row {
        const char* name;
        Dictionary info;
        const char* mentions;
    };
    // A path joins keys and list positions with dots, so the bad 'qxFlex' in the first child is
    // reported as 'qxChildren.0.qxFlex'. The last row is refused by the Knob itself, and its own
    // message must come through.
    const Row rows[] = {
        {"an unknown class", Dictionary{{"qxClass", "Nope"}}, "'qxClass'"},
        {"a class that is not the kind asked for", Dictionary{{"qxClass", "Unrelated"}}, "'qxClass'"},
        {"a class name that is no text", Dictionary{{"qxClass", 3}}, "'qxClass'"},
        {"a key of the wrong kind", Dictionary{{"qxIntrinsicHeight", "tall"}}, "'qxIntrinsicHeight'"},
        {"a nested child's key", Dictionary{{"qxChildren", Array{Value(Dictionary{{"qxFlex", Array{}}})}}},
            "'qxChildren.0.qxFlex'"},
        {"what the object itself refuses", Dictionary{{"qxClass", "Knob"}, {"qxSteps", 0}}, "'qxSteps'"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto made = vlObjectFromInfo<Widget>(QXInfo::infoWithDictionary(row.info), "Widget");
        ASSERT_FALSE(made.ok());
        // The quotes are part of the text looked for, so a longer path that merely contains the
        // key does not match.
        EXPECT_NE(made.error().message.find(row.mentions), std::string::npos) << made.error().message;
    }
    // A null info is answered with an error as well.
    EXPECT_FALSE(vlObjectFromInfo<Widget>(nullptr, "Widget").ok());
}

TEST(QXObjectFromInfo, ConstraintsPinEdgesWithInsetsAndFixSizes)
{
    struct Row {
        const char* name;
        Dictionary constraints;
        bool flipped;
        CGRect expected;
    };
    // The superview is 200 × 100; the view starts at (10, 10), 50 × 20.
    const Row rows[] = {
        {"all four edges: fill, inset", Dictionary{{"top", 5}, {"left", 6}, {"bottom", 7}, {"right", 8}}, false,
            CGRectMake(6, 7, 186, 88)},
        {"left and right with a height, unflipped top", Dictionary{{"left", 0}, {"right", 0}, {"top", 10}, {"height", 30}},
            false, CGRectMake(0, 60, 200, 30)},
        {"the same, flipped", Dictionary{{"left", 0}, {"right", 0}, {"top", 10}, {"height", 30}}, true,
            CGRectMake(0, 10, 200, 30)},
        {"right edge keeps the width", Dictionary{{"right", 5}}, false, CGRectMake(145, 10, 50, 20)},
        {"insets larger than the superview give no negative size", Dictionary{{"left", 150}, {"right", 150}}, false,
            CGRectMake(150, 10, 0, 20)},
        {"nothing pinned", Dictionary{}, false, CGRectMake(10, 10, 50, 20)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto superview = View::create(CGRectMake(0, 0, 200, 100));
        // Set before the constraints are loaded, because it decides from which end the top and
        // bottom insets are measured.
        superview->setFlipped(row.flipped);
        auto view = View::create(CGRectMake(10, 10, 50, 20));
        // The view needs its superview by now: the insets are taken from that view's size.
        superview->addSubview(view);
        auto info = QXInfo::infoWithDictionary(Dictionary{{"qxConstraints", row.constraints}});
        auto loaded = vlLoadConstraints(*view, *info);
        ASSERT_TRUE(loaded.ok()) << loaded.error().message;
        // Read straight after the call, with no layout pass between: loading the constraints sets
        // the frame itself.
        CGRect frame = view->frame();
        EXPECT_EQ(frame.origin.x, row.expected.origin.x);
        EXPECT_EQ(frame.origin.y, row.expected.origin.y);
        EXPECT_EQ(frame.size.width, row.expected.size.width);
        EXPECT_EQ(frame.size.height, row.expected.size.height);
    }
}

TEST(QXObjectFromInfo, VisualFormatsPinningBothEdgesPlaceTheViewAsConstraintsDo)
{
    struct Row {
        const char* name;
        Value layout;
        CGRect expected;   // In a superview of 200 × 100, the view starting at (10, 10), 50 × 20.
        // Null means the layout is accepted; otherwise this is the path the message must name.
        const char* refusal;
    };
    // With insets 8 and 4.5 the width is 200 - 8 - 4.5 = 187.5, while y and height stay as they
    // were. A refused format is named by its position in the list, counted from 0, and a value
    // that is no list is named by the key alone.
    const Row rows[] = {
        {"both axes at no inset: the superview filled", Value(Array{Value("H:|-0-[self]-0-|"), Value("V:|-0-[self]-0-|")}),
            CGRectMake(0, 0, 200, 100), nullptr},
        {"one axis with insets, the other kept", Value(Array{Value("H:|-8-[self]-4.5-|")}), CGRectMake(8, 10, 187.5, 20), nullptr},
        {"insets left out are none", Value(Array{Value("V:|[self]|")}), CGRectMake(10, 0, 50, 100), nullptr},
        {"a format that does not pin both edges", Value(Array{Value("H:|-0-[self]")}), CGRectMake(10, 10, 50, 20),
            "'qxLayout.0'"},
        {"an inset of text", Value(Array{Value("V:|-0-[self]-0-|"), Value("H:|-x-[self]-0-|")}), CGRectMake(10, 10, 50, 20),
            "'qxLayout.1'"},
        {"not a list", Value("H:|-0-[self]-0-|"), CGRectMake(10, 10, 50, 20), "'qxLayout'"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto superview = View::create(CGRectMake(0, 0, 200, 100));
        auto view = View::create(CGRectMake(10, 10, 50, 20));
        superview->addSubview(view);
        auto loaded = vlLoadConstraints(*view, *QXInfo::infoWithDictionary(Dictionary{{"qxLayout", row.layout}}));
        if (row.refusal) {
            ASSERT_FALSE(loaded.ok());
            EXPECT_NE(loaded.error().message.find(row.refusal), std::string::npos) << loaded.error().message;
        } else {
            ASSERT_TRUE(loaded.ok()) << loaded.error().message;
        }
        // Checked for refusals too. In the row whose second format is bad the first is valid on
        // its own, yet the view must not have moved: the formats are applied together or not at
        // all.
        EXPECT_TRUE(CGRectEqualToRect(view->frame(), row.expected));
    }
}

TEST(QXObjectFromInfo, BadConstraintsAreRefusedAndTheFrameKept)
{
    struct Row {
        const char* name;
        // Held as a plain Value so that a row can give something that is not a dictionary.
        Value constraints;
        const char* mentions;
    };
    // Text is not turned into a number, so "0" is refused even though it reads as one. Negative
    // sizes and infinite insets are numbers but are refused too.
    const Row rows[] = {
        {"not a dictionary", Value(4), "'qxConstraints'"},
        {"an edge of text", Value(Dictionary{{"left", "0"}}), "'qxConstraints.left'"},
        {"a negative width", Value(Dictionary{{"width", -1}}), "'qxConstraints.width'"},
        {"an infinite inset", Value(Dictionary{{"top", std::numeric_limits<double>::infinity()}}), "'qxConstraints.top'"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto superview = View::create(CGRectMake(0, 0, 200, 100));
        auto view = View::create(CGRectMake(10, 10, 50, 20));
        superview->addSubview(view);
        // The info is a temporary that lives until the end of this statement; what is used
        // afterwards is the result and the view.
        auto loaded = vlLoadConstraints(*view, *QXInfo::infoWithDictionary(Dictionary{{"qxConstraints", row.constraints}}));
        ASSERT_FALSE(loaded.ok());
        EXPECT_NE(loaded.error().message.find(row.mentions), std::string::npos) << loaded.error().message;
        EXPECT_EQ(view->frame().origin.x, 10);
        EXPECT_EQ(view->frame().size.width, 50);
    }
}

// QXClassesTests: markup naming class descriptors makes objects of exactly those classes, and info values that are objects.
#include "QXCirclePainter.h"
#include "QXClasses.h"
#include "QXDrawView.h"
#include "QXObjectFromInfo.h"
#include "QXPainter.h"
#include "QXScriptContext.h"
#include "QXView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Number;
using platform::foundation::ObjectValue;
using platform::foundation::Value;
using platform::runtime::ClassRegistry;

namespace {

using DrawView = QXDrawView;   // The runtime's own, bound by the runtime.
// These add nothing to their base. They exist so that typeid can tell which maker produced a view.
class ContainerView : public DrawView { };
class ListView : public DrawView { };

// An object value without any content to compare, so two of them can differ only by identity.
struct Action : ObjectValue {
    std::string objectTypeName() const override { return "action"; }
};

// Binds test makers to the declared descriptors, as the views' own code will; QXDrawView's is the runtime's.
void bindViewMakers()
{
    // Several tests call this. Binding a name again is allowed and puts the new maker in place of
    // the earlier one.
    QXRegisterInfoClass("TNQXContainerView", [] { return std::make_shared<ContainerView>(); });
    QXRegisterInfoClass("TNQXListView", [] { return std::make_shared<ListView>(); });
}

// Uses EXPECT because ASSERT returns without a value and so works only in void functions. A
// missing class is reported by name and the test goes on.
Value classValue(const char* name)
{
    auto descriptor = QXClass(name);
    EXPECT_NE(descriptor, nullptr) << name;
    return Value(descriptor);
}

} // namespace

TEST(QXClasses, TheDeclaredClassesKeepTheSuperclassesTheMarkupReliesOn)
{
    struct Row {
        const char* cls;
        const char* superclass;
    };
    // The superclass in a row may also be a more distant ancestor, as the check accepts the whole
    // chain.
    const Row rows[] = {
        {"QXCirclePainter", "QXPainter"},
        {"TNQXHorizontalFlipSymbolPainter", "QXSystemSymbolPainter"},
        {"TNQXPopupMenuHostView", "QXBuilderActionButtonView"},
        {"TNQXPopupMenuView", "QXButtonView"},
        {"QXBuilderActionButtonView", "QXButtonView"},
        {"QXMarkupSheetHostView", "QXMarkupPresentationHostView"},
        {"MarkupFlexHostView", "QXFlexHostView"},
        {"TNQXContainerView", "QXDrawView"},
        {"QXEmbeddedListView", "TNQXListView"},
        {"TNQXSourceListView", "QXDrawView"},
        {"QXListScrollView", "QXScrollView"},
        {"TNOverlayScroller", "QXScroller"},
        {"QXListReorderRowView", "QXListItemView"},
        {"QXListReorderDragger", "QXListDragger"},
        {"TNQXFlexSpacerView", "QXFlexSpacerView"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cls);
        auto cls = QXClass(row.cls);
        auto superclass = QXClass(row.superclass);
        ASSERT_TRUE(cls && superclass);
        EXPECT_TRUE(cls->isSubclassOfClass(*superclass));
        // The reverse must fail. Besides catching a swapped pair, this rules out that both names
        // lead to one descriptor, since the two answers would then agree.
        EXPECT_FALSE(superclass->isSubclassOfClass(*cls));
    }
    // A name containing "List" does not make a list view: the reorder row descends from the list
    // item.
    EXPECT_FALSE(QXClass("QXListReorderRowView")->isSubclassOfClass(*QXClass("TNQXListView")));
    // Found by name, or declared again, it is the one descriptor.
    EXPECT_EQ(QXClass("QXDrawView"), ClassRegistry::lookUpClass("QXDrawView"));
    // The superclass given here differs from the declared one, yet the existing descriptor comes
    // back; a second declaration does not make another class.
    EXPECT_EQ(ClassRegistry::declareClass("QXDrawView", "NSObject"), QXClass("QXDrawView"));
    EXPECT_EQ(QXClass("QXNoSuchView"), nullptr);
}

TEST(QXClasses, CompiledMarkupNamingDescriptorsMakesViewsOfExactlyThoseClasses)
{
    // The list and container descriptors need makers before the markup is read; a descriptor alone
    // cannot produce a view.
    bindViewMakers();
    Value markup = Dictionary{
        {"nsClass", classValue("TNQXContainerView")},
        {"qxChildViews", Array{
            Value(Dictionary{{"nsClass", classValue("QXDrawView")}, {"qxViewName", "plain"}}),
            Value(Dictionary{{"nsClass", classValue("TNQXListView")}, {"qxViewName", "list"}}),
            // Our resources name the class by text: still made.
            Value(Dictionary{{"qxClass", "QXView"}, {"qxViewName", "named"}}),
        }},
    };
    auto root = QXInfo::infoWithKey("content", markup);
    auto made = vlObjectFromInfo<QXView>(root, "QXView");
    ASSERT_TRUE(made.ok()) << made.error().message;
    // Named first: typeid of an expression that calls would be evaluated, which clang warns of.
    const QXView& madeView = **made;
    // Compares the exact dynamic type. A cast to DrawView would also accept ContainerView and
    // ListView, which derive from it, and so would miss a wrong maker.
    EXPECT_EQ(typeid(madeView), typeid(ContainerView));
    auto children = (*made)->vlChildren();
    ASSERT_EQ(children.size(), 3u);
    const QXView& first = *children[0];
    const QXView& second = *children[1];
    const QXView& third = *children[2];
    EXPECT_EQ(typeid(first), typeid(DrawView));
    EXPECT_EQ(typeid(second), typeid(ListView));
    EXPECT_EQ(typeid(third), typeid(QXView));
    EXPECT_EQ(children[1]->vlName(), "list");
    // Each made view is kept under its key in the info it came from.
    EXPECT_EQ(root->childInfos().size(), 3u);
    // A child's key is the list's key, a dot and its index from zero, so "qxChildViews.1" is the
    // second view. The very same object is expected, not an equal one.
    EXPECT_EQ(root->objectForChildKey("qxChildViews.1"), children[1]);

    // Finalised markup's "qxChildren" comes first.
    auto finalised = vlObjectFromInfo<QXView>(QXInfo::infoWithDictionary(Dictionary{
        {"qxChildren", Array{Value(Dictionary{{"nsClass", classValue("TNQXListView")}})}},
        {"qxChildViews", Array{Value(Dictionary{}), Value(Dictionary{})}},
    }), "QXView");
    ASSERT_TRUE(finalised.ok()) << finalised.error().message;
    // One child, not three: when "qxChildren" is present the two entries of "qxChildViews" are
    // passed over, not appended.
    ASSERT_EQ((*finalised)->vlChildren().size(), 1u);
    const QXView& only = *(*finalised)->vlChildren()[0];
    EXPECT_EQ(typeid(only), typeid(ListView));
}

TEST(QXClasses, AClassThatCannotMakeTheObjectIsRefusedWithItsKeyPath)
{
    // The outer container has to be makeable, so that a refusal can come only from the child under
    // test.
    bindViewMakers();
    // Painters have makers once any painter markup was read; here they have
    // them whatever ran first in this process.
    QXRegisterPainterClasses();
    struct Row {
        const char* name;
        Value child;
        // Leads from the root to the offending key, with list positions as numbers. The quotes are
        // part of the expected text, so a path that is merely a piece of a longer one does not
        // match.
        const char* path;
        const char* says;
    };
    // Under nsClass only a descriptor is accepted, while qxClass takes a name; the second and
    // fourth rows fail for these different reasons. In the last row the fault lies two lists down,
    // so the path repeats "qxChildViews.0" before it names the colour key.
    const Row rows[] = {
        {"a descriptor without a maker", Value(Dictionary{{"nsClass", classValue("QXMarkupSheetHostView")}}),
            "'qxChildViews.0.nsClass'", "has no maker"},
        {"a class name under nsClass", Value(Dictionary{{"nsClass", "QXDrawView"}}), "'qxChildViews.0.nsClass'",
            "class descriptor"},
        {"a descriptor of a painter", Value(Dictionary{{"nsClass", classValue("QXPainter")}}), "'qxChildViews.0.nsClass'",
            "'QXPainter' is not a view"},
        {"an unknown class name", Value(Dictionary{{"qxClass", "NoSuchView"}}), "'qxChildViews.0.qxClass'", "no class"},
        {"bad markup deeper down",
            Value(Dictionary{{"qxChildViews", Array{Value(Dictionary{{"qxP3HexColor", 1.5}})}}}),
            "'qxChildViews.0.qxChildViews.0.qxP3HexColor'", "hex"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each child is the only entry of the container's list, which is why every expected path
        // starts at index 0.
        auto made = vlObjectFromInfo<QXView>(
            QXInfo::infoWithDictionary(Dictionary{{"nsClass", classValue("TNQXContainerView")}, {"qxChildViews", Array{row.child}}}),
            "QXView");
        ASSERT_FALSE(made.ok());
        EXPECT_NE(made.error().message.find(row.path), std::string::npos) << made.error().message;
        EXPECT_NE(made.error().message.find(row.says), std::string::npos) << made.error().message;
    }
    // A made object of the wrong kind is refused too.
    class Painter : public QXInfoReceiving {
    public:
        // Accepts any info, so the refusal below can come only from the check of the made object's
        // type.
        platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>&) override { return {}; }
    };
    // Replaces the circle's maker with one whose object is no QXView. The replacement holds for
    // the whole process, hence the binding at the end of the test.
    QXRegisterInfoClass("QXCirclePainter", [] { return std::make_shared<Painter>(); });
    auto wrong = vlObjectFromInfo<QXView>(QXInfo::infoWithDictionary(Dictionary{{"nsClass", classValue("QXCirclePainter")}}), "QXView");
    ASSERT_FALSE(wrong.ok());
    EXPECT_NE(wrong.error().message.find("'nsClass': 'QXCirclePainter' is not a QXView"), std::string::npos)
        << wrong.error().message;
    // The makers are the process's: the painter tests after this one make real circles.
    QXRegisterInfoClass("QXCirclePainter", [] { return std::make_shared<QXCirclePainter>(); });
}

TEST(QXClasses, InfoValuesCompareAsThePlatformsAndObjectsByIdentity)
{
    auto action = std::make_shared<Action>();
    // Declared before the function and the rows that hold it, so it is destroyed after them.
    auto context = QXScriptContext::create();
    ASSERT_TRUE(context.ok());
    auto function = (*context)->defineFunction({"model"}, "return 1;");
    ASSERT_TRUE(function.ok());
    struct Row {
        const char* name;
        Value a, b;
        bool equal;
    };
    // Numbers compare by value whatever their type, and a Boolean counts as 1 or 0: true equals 1
    // but not 2. Text never equals a Boolean or a descriptor here, even when it spells the same
    // word. Objects are equal only to themselves.
    const Row rows[] = {
        {"an integer and a double", Value(1), Value(1.0), true},
        {"an unsigned and a CGFloat", Value(Number::of(uint64_t(40))), Value(40.0f), true},
        {"true and 1", Value(true), Value(1), true},
        {"false and 0.0", Value(false), Value(0.0), true},
        {"true and 2", Value(true), Value(2), false},
        {"a Boolean and its text", Value(true), Value("true"), false},
        {"an action and itself", Value(action), Value(action), true},
        {"two actions", Value(action), Value(std::make_shared<Action>()), false},
        {"a script function and itself", Value(*function), Value(*function), true},
        {"a descriptor by name and as declared", Value(QXClass("QXDrawView")),
            Value(ClassRegistry::lookUpClass("QXDrawView")), true},
        {"two descriptors", Value(QXClass("QXDrawView")), Value(QXClass("QXView")), false},
        {"a descriptor and its name", Value(QXClass("QXDrawView")), Value("QXDrawView"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.a == row.b, row.equal);
    }
    // Kinds and number types stay apart all the same.
    EXPECT_TRUE(Value(true).isBoolean());
    // The stricter comparison also looks at the number type: 1 and 1.0 are equal above but not
    // identical here.
    EXPECT_FALSE(Value(1).isIdenticalTo(Value(1.0)));
    // A float keeps its own type instead of being widened to a double, although 40 has the same
    // value in both.
    EXPECT_EQ(Value(40.0f).number()->type(), platform::foundation::NumberType::Float32);
    EXPECT_EQ(Value(40.0).number()->type(), platform::foundation::NumberType::Float64);
}

TEST(QXClasses, DescriptorsReadFromAnotherThreadWhileMakersAreBoundAndInfosMade)
{
    // Infos are made off the main thread too: reads must not race the binding.
    std::atomic<bool> stop{false};
    // The reader only counts what went wrong; the total is checked on the main thread after the
    // join, when nothing changes it any more.
    std::atomic<int> wrong{0};
    // The thread uses the locals by reference, so it must be joined before the test returns.
    std::thread reader([&] {
        while (!stop.load()) {
            auto cls = QXClass("QXListReorderDragger");
            if (!cls || !cls->isSubclassOfClass(*QXClass("QXListDragger")))
                ++wrong;
            // Makes an info naming the very class whose maker is being rebound below, so reads and
            // writes meet on the same entry.
            auto info = QXInfo::infoWithDictionary(Dictionary{{"nsClass", Value(QXClass("TNQXListView"))}});
            if (!info || !QXInfo::validateMarkup(info->dictionary()).ok())
                ++wrong;
            (void)QXIsInfoClassRegistered("TNQXListView");
        }
    });
    // Binds the same name a hundred times while the reader runs, so each round replaces a maker
    // that the other thread may be asking about.
    for (int i = 0; i < 100; ++i)
        QXRegisterInfoClass("TNQXListView", [] { return std::make_shared<ListView>(); });
    // Has to be set before the join, as the reader's loop ends only when it sees this flag.
    stop = true;
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
}

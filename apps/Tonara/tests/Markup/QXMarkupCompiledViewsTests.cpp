// QXMarkupCompiledViewsTests: a row built with the real builders, compiled and finalised, made into views by the runtime.
#include "QXMarkupNode.h"

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/Dispatch/testing/World.h"

#include "QXClasses.h"
#include "QXInfo.h"
#include "QXMarkupBuilder.h"
#include "QXMarkupLabel.h"
#include "QXObjectFromInfo.h"
#include "QXView.h"

using platform::foundation::Value;

namespace {

// A markup view that answers the class its info named, as the application's views would.
class NamedClassView : public QXView {
public:
    explicit NamedClassView(std::string name) : m_name(std::move(name)) { }
    std::string className() const override { return m_name; }

private:
    const std::string m_name;
};

void bindViewMakers()
{
    for (const char* name : {"TNQXContainerView", "TNQXLabelView"})
        QXRegisterInfoClass(name, [name] { return std::make_shared<NamedClassView>(name); });
}

std::string viewTree(const QXView& view, int depth = 0)
{
    std::string text = std::string(size_t(depth) * 2, ' ') + view.className() + " " + view.vlName() + "\n";
    for (const auto& child : view.vlChildren())
        text += viewTree(*child, depth + 1);
    return text;
}

// A label, a one-label stack framed at the trailing edge, and a badge of
// two labels overlaid: the frame, hugging the stack, adds nothing; the stack
// that fills it keeps its place.
QXMarkupNode sampleRow()
{
    const QXMarkupNode name = QXMarkupLabel::label("Speakers");
    const QXMarkupNode level = QXMarkupNode::vstack({QXMarkupLabel::label("60%")})
                                   .frame({QXMarkupAlignment::Position::End, QXMarkupAlignment::Position::Centre});
    const QXMarkupNode badge = QXMarkupNode::zstack(QXMarkupAlignment::centre(),
        [] { return QXMarkupBuilder::buildBlock(QXMarkupLabel::label("2"), QXMarkupLabel::label("new")); });
    return QXMarkupNode::stack("hstack", "left", MarkupDictionary {{"w", markupCGFloat(8)}}, "x", {}, {name, level, badge});
}

std::string madeTree(const MarkupDictionary& info)
{
    auto made = vlObjectFromInfo<QXView>(QXInfo::infoWithDictionary(Value(info)), "QXView");
    EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error().message);
    return made.ok() ? viewTree(**made) : "";
}

} // namespace

TEST(QXMarkupCompiledViews, TheRuntimeMakesTheCompiledAndTheFinalisedRowAlike)
{
    platform::testing::World world;
    bindViewMakers();
    const MarkupDictionary compiled = sampleRow().compileInfo();
    const std::string expected = "TNQXContainerView _qxswift_hstack_root\n"
                                 "  TNQXLabelView _qxswift_label_0\n"
                                 "  TNQXContainerView _qxswift_group_1_0\n"
                                 "    TNQXLabelView _qxswift_label_1_0_0\n"
                                 "  TNQXContainerView _qxswift_zstack_2\n"
                                 "    TNQXLabelView _qxswift_label_2_0\n"
                                 "    TNQXLabelView _qxswift_label_2_1\n";
    EXPECT_EQ(madeTree(compiled), expected);
    EXPECT_EQ(madeTree(QXMarkupNode::finalizeInfo(compiled)), expected);
}

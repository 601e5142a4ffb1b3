// MarkupFlexHostViewEnvironmentTests: environment values kept on the host, the subtree attached to their model once
// with animations off, and the host's element moving its observation between models.
#include "MarkupFlexHostView.h"

#include "LayerPaintingFixtures.h"
#include "QXMarkupEnvironmentValues.h"
#include "QXModelObject.h"

#include <gtest/gtest.h>

using namespace layerpainting;

namespace {

class SourceModel : public QXModelObject {
public:
    std::string className() const override { return "SourceModel"; }
};

// Notes each attachment, and whether its host's animations were off meanwhile.
class AttachedChild : public QXDrawView {
public:
    // The host is looked up through the superview, so the flag is written only when the parent is
    // a QXView; below another kind of view the count still goes up and the flag keeps its earlier
    // value.
    void vlDidAttachToModel() override
    {
        ++attachments;
        if (auto host = std::dynamic_pointer_cast<QXView>(superview()))
            animationsOffMeanwhile = host->vlHelper().animDisabled();
    }
    int attachments = 0;
    bool animationsOffMeanwhile = false;
};

// Counts its own updates from its model.
class CountingHost : public MarkupFlexHostView {
public:
    using MarkupFlexHostView::MarkupFlexHostView;
    bool vlUpdateCustom() override
    {
        ++updates;
        return false;
    }
    int updates = 0;
};

// Builds the markup info that hands a host its environment: one entry under "qxEnvironmentValues"
// whose value wraps the model. Both tests pass it through vlSetInfo, the same way markup would.
Dictionary environmentOf(const std::shared_ptr<QXModelBase>& model)
{
    return Dictionary{{"qxEnvironmentValues", Value(std::make_shared<QXMarkupEnvironmentValues>(model))}};
}

} // namespace

TEST(MarkupFlexHostView, ACodeMadeHostAttachesItsSubtreeToTheEnvironmentsModelOnce)
{
    platform::testing::World world;
    auto model = std::make_shared<SourceModel>();
    auto host = std::make_shared<MarkupFlexHostView>(CGRectMake(0, 0, 100, 40));
    auto child = std::make_shared<AttachedChild>();
    // The child has to be below the host before the info is set. The empty host further down shows
    // that an environment arriving without subviews attaches nothing.
    host->addSubview(child);
    ASSERT_TRUE(host->vlSetInfo(QXInfo::infoWithDictionary(Value(environmentOf(model)))).ok());

    ASSERT_NE(QXAttachedEnvironment(*host), nullptr);
    EXPECT_EQ(QXInheritedEnvironmentValues(*child).begin()->second, model) << "lookups below the host find it";
    EXPECT_EQ(host->markupEnvironmentModel(), model);
    EXPECT_EQ(child->vlHelper().model(), model);
    EXPECT_EQ(child->attachments, 1);
    EXPECT_TRUE(child->animationsOffMeanwhile);
    EXPECT_FALSE(host->vlHelper().animDisabled()) << "on again after";

    // Two more occasions to attach follow, an explicit apply and the move into a window. The
    // child's count must stay at 1 through both.
    host->applyEnvironmentValues();
    auto window = platform::appkit::Window::create(CGRectMake(0, 0, 200, 100));
    window->contentView()->addSubview(host);
    EXPECT_EQ(child->attachments, 1) << "the same model is attached once";

    // Without subviews, or with a value of another kind, nothing is attached.
    auto empty = std::make_shared<MarkupFlexHostView>();
    ASSERT_TRUE(empty->vlSetInfo(QXInfo::infoWithDictionary(Value(environmentOf(model)))).ok());
    EXPECT_EQ(empty->markupEnvironmentModel(), nullptr);
    auto odd = std::make_shared<MarkupFlexHostView>();
    // A plain string stands where a values object belongs. vlSetInfo still succeeds, and the host
    // simply ends up with no environment values.
    ASSERT_TRUE(odd->vlSetInfo(QXInfo::infoWithDictionary(Value(Dictionary{{"qxEnvironmentValues", "model"}}))).ok());
    EXPECT_EQ(odd->markupEnvironmentValues(), nullptr);
}

TEST(MarkupFlexHostView, AMarkupMadeHostsElementFollowsTheEnvironmentsModel)
{
    platform::testing::World world;
    auto first = std::make_shared<SourceModel>(), second = std::make_shared<SourceModel>();
    auto host = std::make_shared<CountingHost>(CGRectMake(0, 0, 100, 40));
    // Marked before the info is set, so the host already counts as made from markup when the
    // environment reaches it. Its own element then takes the model, where the test above looks at
    // the child's.
    host->vlSetMadeFromMarkup();
    ASSERT_TRUE(host->vlSetInfo(QXInfo::infoWithDictionary(Value(environmentOf(first)))).ok());
    EXPECT_EQ(host->vlHelper().model(), first);
    EXPECT_EQ(host->markupEnvironmentModel(), first);
    // Setting the info may already have run updates. Clearing the count leaves only those that
    // modelChanged causes.
    host->updates = 0;
    first->modelChanged();
    EXPECT_GE(host->updates, 1) << "it hears the model";

    ASSERT_TRUE(host->vlSetInfo(QXInfo::infoWithDictionary(Value(environmentOf(second)))).ok());
    EXPECT_EQ(host->vlHelper().model(), second);
    EXPECT_EQ(host->markupEnvironmentModel(), second);
    // Cleared again after the switch of models, so the exact zero below speaks only for the first
    // model's change. For a model the host does observe, the tests ask for at least one update and
    // leave the exact number open.
    host->updates = 0;
    first->modelChanged();
    EXPECT_EQ(host->updates, 0) << "no longer the old one";
    second->modelChanged();
    EXPECT_GE(host->updates, 1);

    // Called by hand while the element already observes the second model, to show that a repeated
    // attachment is harmless to the observation.
    host->vlDidAttachToModel();
    EXPECT_EQ(host->vlHelper().model(), second) << "attached again to the same model: nothing changes";
}

#include "NodesTestSupport.h"
#include "PXVolumeNode.h"
#include "QXInfo.h"
#include "QXKeyValue.h"
#include "QXSliderView.h"
#include "PXViewModel.h"
#include "QXElement.h"
#include "QXModelObserver.h"
#include "QXView.h"

using platform::foundation::Array;
using platform::foundation::Dictionary;
using Value = platform::foundation::Value;

namespace {

std::vector<std::string> keysOf(const Value& plist)
{
    std::vector<std::string> keys;
    for (const auto& entry : *plist.dictionary())
        keys.push_back(*entry.key.string());
    std::sort(keys.begin(), keys.end());
    return keys;
}

} // namespace

TEST_F(NodesTest, ANewNodeSavesItsKindPopoverAndGraphNode)
{
    auto node = makeNode("com.velmora.LowPassFilter");
    ASSERT_TRUE(node);
    EXPECT_EQ(keysOf(node->archive()), (std::vector<std::string>{"descriptorUID", "graphNode", "popover"}));
    node->setNickname("Rumble");
    node->setPreferGenericUI(true);
    EXPECT_EQ(keysOf(node->archive()), (std::vector<std::string>{"descriptorUID", "graphNode", "nickname", "popover", "preferGenericUI"}));
}

TEST_F(NodesTest, EveryKindComesBackFromItsStoredForm)
{
    for (const auto& descriptor : PXNodeDescriptor::availableNodes()) {
        SCOPED_TRACE(descriptor->uid());
        auto made = descriptor->createNode();
        ASSERT_TRUE(made.ok());
        auto node = *made;
        for (const auto& parameter : node->parameters())
            if (parameter.identifier() != "modelEnabled")
                (void)node->setParameterValue(parameter.minValue() * 0.25 + parameter.maxValue() * 0.75, parameter.identifier());
        node->setNickname("mine");
        node->setIsEnabled(false);
        const Value stored = node->archive();
        auto restored = PXNode::initWithArchive(stored);
        ASSERT_TRUE(restored.ok()) << restored.error().message;
        EXPECT_EQ((*restored)->className(), node->className());
        EXPECT_EQ((*restored)->graphNode()->config(), node->graphNode()->config());
        EXPECT_EQ((*restored)->nickname(), "mine");
        EXPECT_FALSE((*restored)->isEnabled());
        EXPECT_EQ((*restored)->archive(), stored);
    }
}

TEST_F(NodesTest, DamagedStoredNodesGiveAnErrorInsteadOfANode)
{
    auto volume = makeNode("com.velmora.Volume");
    const Dictionary good = *volume->archive().dictionary();
    auto with = [&](const char* key, Value value) {
        Dictionary copy = good;
        copy.set(key, std::move(value));
        return Value(copy);
    };
    auto without = [&](const char* key) {
        Dictionary copy = good;
        copy.remove(Value(key));
        return Value(copy);
    };
    struct Case {
        const char* name;
        Value plist;
        PXNodeError error;
    };
    const Case cases[] = {
        {"an array", Array{good}, PXNodeError::NotADictionary},
        {"no kind", without("descriptorUID"), PXNodeError::MissingDescriptorUID},
        {"a kind that is a number", with("descriptorUID", 12), PXNodeError::MissingDescriptorUID},
        {"a kind nobody has", with("descriptorUID", "com.elsewhere.Volume"), PXNodeError::UnknownKind},
        {"no graph node", without("graphNode"), PXNodeError::MissingGraphNode},
        {"a graph node of a class outside the table", with("graphNode", Dictionary{{"class", "NSTask"}, {"launchPath", "/bin/sh"}}),
            PXNodeError::BadGraphNode},
        {"a graph node of another kind", with("graphNode", Dictionary{{"class", "WL10BandEqualizerNode"}}), PXNodeError::MismatchedClasses},
        {"a graph value out of range", with("graphNode", Dictionary{{"class", "WLVolumeNode"}, {"gain", 1e9}}), PXNodeError::BadGraphNode},
        {"a nickname that is a list", with("nickname", Array{}), PXNodeError::MissingDescriptorUID},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto node = PXNode::initWithArchive(c.plist);
        ASSERT_FALSE(node.ok());
        EXPECT_EQ(node.error().domain, PXNodeErrorDomain);
        EXPECT_EQ(node.error().code, static_cast<int64_t>(c.error));
    }
}

TEST_F(NodesTest, RestoringTheSameGraphNodeKeepsItAndAPartialFormTouchesOnlyTheGraph)
{
    auto node = makeNode<PXVolumeNode>("com.velmora.Volume");
    auto graph = node->graphNode();
    Dictionary stored = *node->archive().dictionary();
    Dictionary config = *stored.find("graphNode")->dictionary();
    config.set("gain", 0.25);
    stored.set("graphNode", config);
    stored.set("nickname", "Quiet");
    ASSERT_TRUE(node->updateFromPlist(stored).ok());
    EXPECT_EQ(node->graphNode(), graph);
    EXPECT_EQ(node->gain(), 0.25f);
    EXPECT_EQ(node->nickname(), "Quiet");

    ASSERT_TRUE(node->updateFromPlist(Dictionary{{"overdrive", 2}}).ok());
    EXPECT_EQ(node->totalGain(), 0.5f);
    EXPECT_EQ(node->nickname(), "Quiet");
    EXPECT_FALSE(node->updateFromPlist(Dictionary{{"overdrive", "a lot"}}).ok());
    EXPECT_EQ(graph->valueForKey("overdrive"), Value(2.0f));
}

TEST_F(NodesTest, TheStoreAnnouncesOnlyRealChangesWhileTheNicknameSetterAlwaysDoes)
{
    auto node = makeNode("com.velmora.Volume");
    ChangeCounter counter;
    node->addChangeObserver(counter);
    node->setNickname("Kitchen");
    const int afterFirst = counter.changes;
    EXPECT_EQ(afterFirst, 2);  // the store's change and the setter's own
    node->setNickname("Kitchen");
    EXPECT_EQ(counter.changes, afterFirst + 1);
    node->setNickname(std::nullopt);
    EXPECT_FALSE(node->nickname());
    EXPECT_FALSE(node->archive().find("nickname"));

    PXValueStore store(node.get());
    counter.changes = 0;
    EXPECT_TRUE(store.setValue(Value(1), "a"));
    EXPECT_FALSE(store.setValue(Value(1.0), "a"));
    EXPECT_TRUE(store.updateWithItems(Dictionary{{"a", 1}, {"b", 2}}));
    EXPECT_FALSE(store.updateWithItems(Dictionary{{"b", 2}}));
    EXPECT_EQ(counter.changes, 2);
    EXPECT_EQ(store.items().size(), 2u);
}

TEST_F(NodesTest, ParameterValuesReachOnlyListedParametersThroughTheirScale)
{
    auto node = makeNode<PXVolumeNode>("com.velmora.Volume");
    ChangeCounter counter;
    node->addChangeObserver(counter);
    node->addCommitObserver(counter);
    auto volume = node->parameterForIdentifier("gain");
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->scale(), 100);
    EXPECT_EQ(volume->maxValue(), 100);
    EXPECT_EQ(volume->value(), 100);
    EXPECT_TRUE(node->setParameterValue(50, "gain"));
    EXPECT_EQ(node->gain(), 0.5f);
    EXPECT_EQ(counter.commits, 1);
    for (const char* identifier : {"", "graphNode.gain", "graphNode.overdrive", "nickname", "totalGain", "isLocked"}) {
        SCOPED_TRACE(identifier);
        EXPECT_FALSE(node->setParameterValue(0.1, identifier));
    }
    EXPECT_EQ(node->gain(), 0.5f);
    EXPECT_FALSE(node->isLocked());
    EXPECT_EQ(counter.commits, 1);
    EXPECT_TRUE(node->setParameterValue(0, "modelEnabled"));
    EXPECT_FALSE(node->isEnabled());
}

TEST_F(NodesTest, MarkupParametersFollowListOrderOrNameOrderAndSkipRepeats)
{
    auto node = makeNode<PXVolumeNode>("com.velmora.Volume");
    const Value gain = Dictionary{{"pxParameterName", "b gain"}, {"qxValueKey", "node.graphNode.gain"}, {"pxUnit", "%"}};
    const Value overdrive = Dictionary{{"pxParameterName", "A drive"}, {"qxValueKey", "self.smartOverdrive"}, {"qxRangeMin", 1}, {"qxRangeMax", 4}};
    const Value repeat = Dictionary{{"pxParameterName", "again"}, {"qxValueKey", "gain"}, {"pxParameterIdentifier", "gain"}};
    const Value nameless = Dictionary{{"qxValueKey", "gain"}, {"qxChildViews", Array{Dictionary{{"pxParameterName", "inner"}, {"qxValueKey", "node.isEnabled"}}}}};
    struct Case {
        const char* name;
        Value markup;
        std::vector<std::string> identifiers;
    };
    const Case cases[] = {
        {"a list keeps its order", Dictionary{{"qxChildViews", Array{gain, overdrive, repeat}}}, {"gain", "smartOverdrive"}},
        {"named children by name", Dictionary{{"qxChildViews", Dictionary{{"x", gain}, {"y", overdrive}}}}, {"smartOverdrive", "gain"}},
        {"a view without a name still has children", Dictionary{{"qxChildViews", Array{nameless}}}, {"isEnabled"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parameters = PXNodeParameter::parametersForNode(*node, QXInfo::infoWithDictionary(c.markup));
        std::vector<std::string> identifiers;
        for (const auto& p : parameters)
            identifiers.push_back(p.identifier());
        EXPECT_EQ(identifiers, c.identifiers);
    }
    auto parameters = PXNodeParameter::parametersForNode(*node, QXInfo::infoWithDictionary(Dictionary{{"qxChildViews", Array{gain}}}));
    ASSERT_EQ(parameters.size(), 1u);
    EXPECT_EQ(parameters[0].keyPath(), "graphNode.gain");
    EXPECT_EQ(parameters[0].scale(), 100);
    EXPECT_EQ(parameters[0].minValue(), 0);
    EXPECT_EQ(parameters[0].maxValue(), 100);
    EXPECT_EQ(PXNodeParameterKeyPathForValueKey("node.self.x"), "self.x");
    EXPECT_EQ(PXNodeParameterKeyPathForValueKey("self.node.x"), "node.x");
}

TEST_F(NodesTest, TheEditorLoadsThroughTheViewModelOfTheSettingsView)
{
    auto node = makeNode("com.velmora.Volume");
    ASSERT_TRUE(node);
    EXPECT_FALSE(node->isLoadingView()) << "no view yet";
    EXPECT_FALSE(node->viewModel());

    auto view = node->view();
    ASSERT_TRUE(view) << "the kind's settings markup makes a view";
    EXPECT_EQ(node->view(), view) << "made once";
    auto model = node->viewModel();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->view(), view);
    EXPECT_EQ(model->node(), node);
    EXPECT_EQ(model->superModel(), node);
    EXPECT_FALSE(node->isLoadingView());

    ChangeCounter onModel, onNode;
    model->addChangeObserver(onModel);
    model->addCommitObserver(onModel);
    node->addCommitObserver(onNode);
    const struct {
        bool loading;
        int changes, commits;
    } steps[] = {{true, 1, 1}, {true, 2, 2}, {false, 3, 3}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.changes);
        model->setIsLoadingView(step.loading);
        EXPECT_EQ(node->isLoadingView(), step.loading);
        EXPECT_EQ(node->valueAtKeyPath("isLoadingView"), Value(step.loading));
        EXPECT_EQ(onModel.changes, step.changes);
        EXPECT_EQ(onModel.commits, step.commits);
        EXPECT_EQ(onNode.commits, step.commits) << "a commit of the view model reaches the node's commit observers";
    }
    EXPECT_FALSE(node->setValueAtKeyPath(Value(true), "isLoadingView")) << "read only on the node";

    EXPECT_FALSE(model->isLocked());
    node->setIsLocked(true);
    EXPECT_EQ(onModel.changes, 4) << "a change of the node reaches the view model";
    EXPECT_TRUE(model->isLocked()) << "the node's";
}

TEST_F(NodesTest, AKindWithoutSettingsMarkupHasNoViewAndNeverLoads)
{
    auto info = QXInfo::infoWithDictionary(Dictionary{{"pxNodeUID", "com.example.Bare"}, {"pxNodeName", "Bare"},
        {wlNodeClass, "WLVolumeNode"}, {pxNodeClass, "PXVolumeNode"}});
    auto descriptor = std::make_shared<PXVLNodeDescriptor>(info);
    auto made = descriptor->createNode();
    ASSERT_TRUE(made.ok()) << made.error().message;
    auto node = *made;
    EXPECT_FALSE(descriptor->createView());
    EXPECT_FALSE(node->view());
    EXPECT_FALSE(node->viewModel()) << "no view model without a view";
    EXPECT_FALSE(node->isLoadingView());
}

TEST_F(NodesTest, TheViewModelAndItsViewGoWithTheNode)
{
    std::weak_ptr<PXViewModel> model;
    std::weak_ptr<QXView> view;
    {
        auto node = makeNode("com.velmora.LowPassFilter");
        ASSERT_TRUE(node);
        view = node->view();
        model = node->viewModel();
        ASSERT_FALSE(model.expired());
        ASSERT_FALSE(view.expired());
    }
    EXPECT_TRUE(model.expired()) << "the bound view tree no longer keeps its model alive";
    EXPECT_TRUE(view.expired());
}

TEST_F(NodesTest, ABuiltInKindsSettingsViewHoldsItsRowsAndItsSlidersReadAndWriteTheNodeThroughTheViewModel)
{
    auto node = makeNode("com.velmora.Equalizer10");
    ASSERT_TRUE(node);
    auto view = node->view();
    ASSERT_TRUE(view);
    // Measurable before any host places it, every row inside it.
    const CGRect bounds = view->bounds();
    ASSERT_GT(bounds.size.width, 0);
    ASSERT_GT(bounds.size.height, 0);
    std::shared_ptr<QXSliderView> band3;
    int sliders = 0;
    for (const auto& child : view->subviews()) {
        SCOPED_TRACE(child->className());
        EXPECT_TRUE(CGRectContainsRect(bounds, child->frame()));
        EXPECT_GT(child->frame().size.width, 0);
        if (auto slider = std::dynamic_pointer_cast<QXSliderView>(child)) {
            ++sliders;
            if (slider->vlInfo()->stringForKey("qxValueKey") == "node.band3Gain")
                band3 = slider;
        }
    }
    EXPECT_EQ(sliders, 11) << "one for each band and the preamp";
    ASSERT_TRUE(band3);

    // The node's value reaches the slider, and a value written through the view model reaches the node.
    ASSERT_TRUE(node->setValueAtKeyPath(Value(6.0), "band3Gain"));
    band3->vlHelper().updateView();
    EXPECT_EQ(band3->knobValue(), 6.0);
    ASSERT_TRUE(QXSetValueForKeyPath(*node->viewModel(), Value(-3.0), "node.band3Gain"));
    EXPECT_EQ(node->valueAtKeyPath("band3Gain"), Value(-3.0));
    EXPECT_FALSE(QXSetValueForKeyPath(*node->viewModel(), Value(1.0), "node.noSuchKey")) << "a key the node lacks is refused";
}

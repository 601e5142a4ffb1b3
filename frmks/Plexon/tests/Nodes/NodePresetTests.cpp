// A node's values as a preset: written to a preset file through a presets group and applied to another node of the kind.
#include <filesystem>

#include "NodesTestSupport.h"
#include "PX10BandEqualizerNode.h"
#include "PXPresetsViewModel.h"
#include "PXVolumeNode.h"

namespace fs = std::filesystem;
using Value = platform::foundation::Value;

namespace {

// The node side of a presets list, as a popover model gives it.
class NodePresetHandler : public QXModelObject, public PXNodePresetHandler {
public:
    explicit NodePresetHandler(std::shared_ptr<PXNode> node) : node(std::move(node)) { }
    std::shared_ptr<PXPreset> presetWithCurrentValues() override { return node->preset(); }
    // The override returns nothing, so a failed update is reported here as a test failure or it
    // would go unnoticed.
    void applyPreset(const PXPreset& preset) override { EXPECT_TRUE(node->updateFromPreset(preset).ok()); }
    void editPreset(std::shared_ptr<PXPreset>, PXPresetsGroup&) override { }
    std::string presetName() const override { return node->name(); }
    // With no defaults, the handler offers no presets beyond the saved ones.
    std::vector<std::shared_ptr<PXPreset>> defaultPresets() const override { return {}; }
    std::optional<fs::path> userPresetsURL() const override { return node->userPresetsURL(); }
    std::string presetExtension() const override { return node->presetExtension(); }

    std::shared_ptr<PXNode> node;
};

class NodePresetsTest : public NodesTest {
protected:
    void SetUp() override
    {
        NodesTest::SetUp();
        // mkdtemp() replaces the six X's in place, so the string has to be writable, and
        // afterwards it holds the folder's real path.
        std::string pattern = (fs::temp_directory_path() / "node-presets.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        // From here on saved presets go under this test's own folder.
        PXVLNodeDescriptor::setSavedPresetsURL(root);
    }
    void TearDown() override
    {
        // The setting is dropped before the folder it points to is removed.
        PXVLNodeDescriptor::setSavedPresetsURL(std::nullopt);
        // With an error code remove_all() reports failure without throwing, so the base class's
        // TearDown() still runs.
        std::error_code ignored;
        fs::remove_all(root, ignored);
        NodesTest::TearDown();
    }
    fs::path root;
};

} // namespace

TEST_F(NodePresetsTest, AVolumePresetFileBringsItsGainToAnotherNode)
{
    auto source = makeNode<PXVolumeNode>("com.velmora.Volume");
    ASSERT_TRUE(source);
    source->setGain(0.25f);
    auto handler = std::make_shared<NodePresetHandler>(source);
    auto viewModel = std::make_shared<PXPresetsViewModel>();
    viewModel->attachToSuperModel(handler);
    auto preset = viewModel->group()->createPreset();
    ASSERT_TRUE(preset);
    // The preset's name comes from the gain, 0.25 as 25%, and the file takes that name inside the
    // kind's folder.
    EXPECT_EQ(preset->name(), "25%");
    EXPECT_TRUE(fs::exists(root / "Volume" / "25%.vlpreset"));

    auto target = makeNode<PXVolumeNode>("com.velmora.Volume");
    ASSERT_TRUE(target);
    // The second node has a handler, view model and group of its own, so the preset reaches it
    // through the file and not through the source's objects.
    auto targetHandler = std::make_shared<NodePresetHandler>(target);
    auto targetModel = std::make_shared<PXPresetsViewModel>();
    targetModel->attachToSuperModel(targetHandler);
    // Before a preset is applied the new node's values match none, which makes the "25%" at the
    // end a real change.
    EXPECT_EQ(targetModel->presetsDisplayValue(), "Manual");
    auto read = targetModel->group()->presetForName("25%");
    ASSERT_TRUE(read);
    // Choosing the preset goes through the handler's applyPreset() to updateFromPreset() on the
    // target node.
    targetModel->setPresetsValue(read);
    EXPECT_FLOAT_EQ(target->gain(), 0.25f);
    // The file's "name" key reaches the graph node too and changes nothing there.
    EXPECT_EQ(targetModel->presetsDisplayValue(), "25%");
}

TEST_F(NodePresetsTest, ATenBandPresetCarriesItsSparklineInTheMenu)
{
    auto node = makeNode<PX10BandEqualizerNode>("com.velmora.Equalizer10");
    ASSERT_TRUE(node);
    ASSERT_TRUE(node->eq()->setGain(3.0f, 2));
    const auto preset = node->preset();
    // Asserted first because the checks below dereference the optional.
    ASSERT_TRUE(preset->iconMarkup());
    // The menu's text is the icon markup, one space and the name, in that order.
    EXPECT_EQ(PXPresetsViewModel::menuItemValue(preset.get()), *preset->iconMarkup() + " " + preset->name());
    EXPECT_NE(preset->iconMarkup()->find("PresetSparkCell"), std::string::npos);
}

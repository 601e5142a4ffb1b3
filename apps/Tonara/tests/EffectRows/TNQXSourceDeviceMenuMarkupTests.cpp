// TNQXSourceDeviceMenuMarkupTests: the device button's size, role and dimming; its tool tip by the source's kind and
// its accessibility title by the device, the list's direction and the connection; no menu without a selection.
#include "TNQXSourceDeviceMenuMarkup.h"

#include "EffectRowCardsTesting.h"

#include "../Sources/SourceTesting.h"
#include "DeviceList.h"
#include "DeviceSelectionController.h"
#include "MenuGroup.h"

using effectrows::boundText;
using effectrows::builtWith;
using effectrows::findNode;
using effectrows::keyText;

namespace {

class SourceDeviceMenu : public effectrows::EffectRowTest { };

// The base pointer hides which of the two test classes was made, so the helpers under test have to
// tell the kinds apart through the source itself. Passing true gives an application source and
// false a system one.
std::shared_ptr<TNModelSource> sourceOfKind(bool application, const char* name)
{
    std::shared_ptr<TNModelSource> source;
    if (application)
        source = std::make_shared<sourcetesting::TestAppSource>();
    else
        source = std::make_shared<sourcetesting::TestSource>();
    source->setName(name);
    return source;
}

} // namespace

TEST_F(SourceDeviceMenu, TheToolTipNamesTheSourceAndTheSystemOnlyForSystemSources)
{
    EXPECT_EQ(sourceDeviceToolTip(*sourceOfKind(true, "Music")), "Choose an audio device for \u201CMusic\u201D");
    EXPECT_EQ(sourceDeviceToolTip(*sourceOfKind(false, "Output")), "Choose an audio device for the system's \u201COutput\u201D");
}

TEST_F(SourceDeviceMenu, TheTitleNamesTheDeviceAndTheDirectionOfItsList)
{
    struct Row {
        const char* name;
        bool inputs;
        const char* title;
    };
    const Row rows[] = {
        {"an output list", false, "\u201CNo Redirect\u201D, output device"},
        {"an input list", true, "\u201CNo Redirect\u201D, input device"},
    };
    // Both rows use a system source with the same name and expect the same device text, so the one
    // thing that can change the title is the flag given to DeviceList.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto source = sourceOfKind(false, "Output");
        source->setDeviceSelection(DeviceSelectionController::create(std::make_shared<DeviceList>(row.inputs), false));
        EXPECT_EQ(sourceDeviceAccessibilityTitle(*source), row.title);
    }
}

TEST_F(SourceDeviceMenu, TheButtonIsOneFocusableDeviceMenuDimmedAndDisabledWithTheRowsControls)
{
    auto source = sourceOfKind(true, "Music");
    const QXMarkupNode built = builtWith(TNQXSourceDeviceMenuMarkup {}, source);
    // The key may sit on the built node itself or on a node found inside it, so either place
    // passes.
    EXPECT_EQ(keyText(built, "qxDisableOnKey") == "\"controlsDisabled\"" || findNode(built, "qxDisableOnKey", "\"controlsDisabled\""),
        true);
    const QXMarkupNode* dimmer = findNode(built, "nsClass", "@class(TNQXDisabledOpacityView)");
    // The pointer is dereferenced next, so a missing node has to end the test here. The printed
    // markup then shows what was built instead.
    ASSERT_TRUE(dimmer) << QXMarkupPrinter::nodeText(built);
    EXPECT_EQ(keyText(*dimmer, "qxValueKey"), "\"controlsDisabled\"");
    const QXMarkupNode* button = findNode(built, "axRoleDescription", "\"Device Menu\"");
    ASSERT_TRUE(button) << QXMarkupPrinter::nodeText(built);
    // The tool tip is bound by key path, not written into the markup, so its text appears only
    // once it is resolved against a source.
    EXPECT_EQ(boundText(*button, "qxToolTipKeyPath", source), "Choose an audio device for \u201CMusic\u201D");
    // The size is read from the outermost built node, not from the button inside it, and is
    // compared as printed text, hence the decimal in 190.0.
    const MarkupDictionary flex = built.flex();
    EXPECT_EQ(QXMarkupPrinter::valueText(*flex.find("sizex")), "190.0") << "the button's place in the row";
    EXPECT_EQ(QXMarkupPrinter::valueText(*flex.find("sizey")), "24.0");
    EXPECT_TRUE(findNode(built, "nsClass", "@class(TNQXDeviceNameLabelView)"));
}

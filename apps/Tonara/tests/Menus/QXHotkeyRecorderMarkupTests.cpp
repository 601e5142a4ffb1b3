// QXHotkeyRecorderMarkupTests: the recorder's markup in its two forms, the face model and the enabled host around it,
// the face shown and hidden by its hot key's state, the painter's looks, and the idle, recording and recorded faces
// in one picture where TONARA_PICTURE_DIR says.
#include "QXHotkeyRecorderView.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "HotkeyRecorderFace.h"
#include "HotkeyRecorderTesting.h"
#include "QXHotkeyRecorderEnabledHostView.h"
#include "QXInfo.h"
#include "QXMarkupNode+Modifiers.h"
#include "QXMarkupPalette.h"
#include "QXMarkupPrinter.h"
#include "platform/AppKit/TextField.h"
#include "platform/CoreGraphics/GraphicsContext.h"

using namespace recorder_testing;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

const Value* find(const MarkupDictionary& dictionary, std::initializer_list<const char*> path)
{
    const MarkupDictionary* at = &dictionary;
    const Value* value = nullptr;
    for (const char* key : path) {
        value = at ? at->find(key) : nullptr;
        if (!value)
            return nullptr;
        at = value->dictionary();
    }
    return value;
}

std::string text(const MarkupDictionary& dictionary, std::initializer_list<const char*> path)
{
    const Value* value = find(dictionary, path);
    return value ? QXMarkupPrinter::valueText(*value) : "(none)";
}

// The model around a recorder: its hot key at "hotkey", and a disable key.
class ShortcutsPane : public QXModelBase {
public:
    explicit ShortcutsPane(std::shared_ptr<TNHotkey> hotkey) : m_hotkey(std::move(hotkey))
    {
        registerKey("hotkey", [this] { return platform::observation::AnyValue(m_hotkey); });
        registerKey("disabled", [this] { return platform::observation::AnyValue(disabled); });
    }
    bool disabled = false;

private:
    std::shared_ptr<TNHotkey> m_hotkey;
};

} // namespace

TEST(QXHotkeyRecorderMarkup, TheTwoFormsDifferOnlyInPromptSizeNameAndCompactFlag)
{
    struct Row {
        bool full;
        const char* prompt;
        const char* height;
        const char* minimum;
        const char* viewName;
        const char* compact;
    };
    const Row rows[] = {
        {true, "Click to record shortcut", "24.0", "200.0", "\"hotkeyRecorder\"", "false"},
        {false, "Assign", "20.0", "140.0", "\"compactHotkeyRecorder\"", "true"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.viewName);
        const QXMarkupNode node = QXHotkeyRecorderView::markup(row.full, std::nullopt, std::nullopt);
        const MarkupDictionary& attributes = node.attributes;
        EXPECT_EQ(text(attributes, {"nsClass"}), "@class(QXHotkeyRecorderView)");
        EXPECT_EQ(text(attributes, {"qxFlex", "sizey"}), row.height);
        EXPECT_EQ(text(attributes, {"qxFlex", "minx"}), row.minimum);
        EXPECT_EQ(text(attributes, {"qxFlex", "hugx"}), "false");
        EXPECT_EQ(text(attributes, {"qxFlex", "stretch", "x"}), "1");
        EXPECT_EQ(text(attributes, {"qxFlex", "insets"}), "{\"b\": 0.0, \"l\": 6.0, \"r\": 2.0, \"t\": 0.0}");
        EXPECT_EQ(text(attributes, {"qxViewName"}), row.viewName);
        EXPECT_EQ(text(attributes, {"qxHotkeyRecorderCompact"}), row.compact);
        EXPECT_EQ(text(attributes, {"qxCanMoveWindow"}), "false");
        EXPECT_EQ(text(attributes, {"qxFocusRingModelKey"}), "\"isRecording\"");
        EXPECT_EQ(text(attributes, {"axIsIgnored"}), "false");
        EXPECT_FALSE(find(attributes, {"qxFaceModel"}));
        ASSERT_EQ(node.children.size(), 2u);
        const QXMarkupNode& promptLabel = node.children[0].children[0];
        EXPECT_EQ(text(promptLabel.attributes, {"qxDefaultValue"}), std::string("\"") + row.prompt + "\"");
    }
}

TEST(QXHotkeyRecorderMarkup, AFaceModelStaysOnTheRecorderAndADisableKeyWrapsItInTheEnabledHost)
{
    const QXMarkupNode faced = QXHotkeyRecorderView::markup(true, std::string("hotkey"), std::nullopt);
    EXPECT_EQ(text(faced.attributes, {"qxFaceModel"}), "{\"qxFaceModelKeyPath\": \"hotkey\"}");
    EXPECT_EQ(text(faced.attributes, {"nsClass"}), "@class(QXHotkeyRecorderView)");

    const QXMarkupNode hosted = QXHotkeyRecorderView::markup(true, std::string("hotkey"), std::string("disabled"));
    EXPECT_EQ(text(hosted.attributes, {"nsClass"}), "@class(QXHotkeyRecorderEnabledHostView)");
    EXPECT_EQ(hosted.generatedNameStem, "hotkeyRecorderEnabled");
    EXPECT_EQ(text(hosted.attributes, {"qxDisableOnKey"}), "\"disabled\"");
    ASSERT_EQ(hosted.children.size(), 1u);
    const QXMarkupNode& recorder = hosted.children[0];
    EXPECT_EQ(text(recorder.attributes, {"nsClass"}), "@class(QXHotkeyRecorderView)");
    EXPECT_EQ(text(recorder.attributes, {"qxFaceModel"}), "{\"qxFaceModelKeyPath\": \"hotkey\"}");
    EXPECT_FALSE(find(hosted.attributes, {"qxFaceModel"}));
}

TEST(QXHotkeyRecorderMarkup, MinWidthAndFaceModelModifiers)
{
    const QXMarkupNode bare{{}, {}, "view"};
    EXPECT_EQ(QXMarkupPrinter::dictionaryText(bare.minWidth(12).attributes), "{\"qxFlex\": {\"minx\": 12.0}}");
    QXMarkupNode odd = bare.attribute("qxFlex", Value("not a dictionary"));
    EXPECT_EQ(QXMarkupPrinter::dictionaryText(odd.minWidth(0).attributes), "{\"qxFlex\": {\"minx\": 0.0}}");
    const QXMarkupNode twice = faceModel(faceModel(bare, "first"), "second");
    EXPECT_EQ(text(twice.attributes, {"qxFaceModel"}), "{\"qxFaceModelKeyPath\": \"second\"}");
}

TEST(QXHotkeyRecorderMarkup, TheRecorderPainterDrawsTheRecordingLookOverTheRowControlFill)
{
    const Value painter = QXMarkupNode::infoValue(QXHotkeyRecorderView::recorderPainter());
    ASSERT_TRUE(painter.dictionary());
    const MarkupDictionary& looks = *painter.dictionary();
    EXPECT_EQ(text(looks, {"qxCornerRadius"}), "1000.0");
    EXPECT_NE(text(looks, {"qxFillColor"}).find("rowControlFill"), std::string::npos);
    EXPECT_NE(text(looks, {"pressed", "qxFillColor"}).find("AccentColor"), std::string::npos);
    EXPECT_NE(text(looks, {"on", "qxFillColor"}).find("AccentColor"), std::string::npos);
    EXPECT_NE(text(looks, {"recording", "qxFillColor"}).find("windowBackground"), std::string::npos);
    EXPECT_EQ(text(looks, {"recording", "qxCornerRadius"}), "1000.0");
    EXPECT_NE(text(looks, {"recording", "pressed", "qxFillColor"}).find("windowBackground"), std::string::npos);
}

TEST(QXHotkeyRecorderMarkup, ShowsAndHidesItsFaceByTheHotKeysState)
{
    struct Row {
        const char* name;
        bool recording;
        bool stored;
        const char* typed;   // set while recording
        bool prompt, storedGlyphs, row, snapBack, typedLabel, typedGlyphs;
    };
    const Row rows[] = {
        {"idle, no shortcut", false, false, nullptr, true, false, false, false, false, false},
        {"idle, shortcut stored", false, true, nullptr, false, true, false, false, false, false},
        {"recording, no shortcut", true, false, nullptr, false, false, true, false, true, false},
        {"recording, shortcut stored", true, true, nullptr, false, false, true, true, true, false},
        {"recording, modifiers held", true, true, "⌥ ⌘", false, false, true, true, false, true},
        {"recording, replace question", true, true, "Replace Shortcut?", false, false, true, true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MenuTestWorld world;
        auto hotkey = std::make_shared<TNHotkey>();
        if (row.stored)
            hotkey->setData(archived(kKeyK, kOption | kCommand));
        RecorderFace face(true, hotkey);
        if (row.recording)
            hotkey->setIsRecording(true);
        if (row.typed)
            hotkey->setTypedString(row.typed);
        face.layOut();
        EXPECT_EQ(shows(face.prompt()), row.prompt);
        EXPECT_EQ(shows(face.storedGlyphs()), row.storedGlyphs);
        EXPECT_EQ(shows(face.recordingRow()), row.row);
        if (row.row) {
            EXPECT_EQ(shows(face.named("snapBack")), row.snapBack);
            EXPECT_EQ(shows(face.mirror18()), row.snapBack);
            EXPECT_TRUE(shows(face.named("clear")));
            EXPECT_EQ(shows(face.typedLabel()), row.typedLabel);
            EXPECT_EQ(shows(face.typedGlyphs()), row.typedGlyphs);
        }
        EXPECT_EQ(hotkey->styles(), row.recording ? std::vector<std::string>{"recording"} : std::vector<std::string>{});
        // The back painter's look follows: the recorder's styles carry the hot key's.
        const auto styles = face.recorder->vlHelper().styles();
        EXPECT_EQ(std::find(styles.begin(), styles.end(), "recording") != styles.end(), row.recording);
        hotkey->setIsRecording(false);
    }
}

TEST(QXHotkeyRecorderMarkup, TheEnabledHostHandsItsStateToTheFirstRecorderOnly)
{
    MenuTestWorld world;
    QXHotkeyRecorderView::registerClass();
    auto host = std::make_shared<QXHotkeyRecorderEnabledHostView>();
    auto plain = std::make_shared<QXDrawView>();
    auto first = std::make_shared<QXHotkeyRecorderView>();
    auto nested = std::make_shared<QXHotkeyRecorderView>();
    auto second = std::make_shared<QXHotkeyRecorderView>();
    host->addSubview(plain);
    plain->addSubview(first);
    first->addSubview(nested);
    host->addSubview(second);
    EXPECT_EQ(QXHotkeyRecorderEnabledHostView::findRecorderView(*host), first);
    EXPECT_EQ(QXHotkeyRecorderEnabledHostView::findRecorderView(*first), first);
    EXPECT_EQ(QXHotkeyRecorderEnabledHostView::findRecorderView(*plain), first);

    host->vlSetEnabled(false);
    EXPECT_FALSE(first->isEnabled());
    EXPECT_TRUE(nested->isEnabled());
    EXPECT_TRUE(second->isEnabled());
    EXPECT_FALSE(host->vlIsEnabled());

    // The disable key is read against the model around the host.
    auto hotkey = std::make_shared<TNHotkey>();
    auto pane = std::make_shared<ShortcutsPane>(hotkey);
    pane->disabled = true;
    host->vlHelper().setModel(pane);
    (void)host->vlSetInfo(QXInfo::infoWithDictionary(Value(Dictionary{{"qxDisableOnKey", "disabled"}})));
    EXPECT_FALSE(first->isEnabled());
    pane->disabled = false;
    (void)host->vlSetInfo(QXInfo::infoWithDictionary(Value(Dictionary{{"qxDisableOnKey", "disabled"}})));
    EXPECT_TRUE(first->isEnabled());
    EXPECT_FALSE(host->isAccessibilityElement());
    EXPECT_FALSE(host->accessibilityTitle());

    // A host without a recorder ends after its base.
    auto empty = std::make_shared<QXHotkeyRecorderEnabledHostView>();
    empty->vlSetEnabled(false);
    EXPECT_FALSE(empty->vlIsEnabled());
}

TEST(QXHotkeyRecorderMarkup, TheFaceModelBindsTheRecorderToTheHotKeyAtItsKeyPath)
{
    MenuTestWorld world;
    RecorderFace unused(true, std::make_shared<TNHotkey>());
    auto hotkey = std::make_shared<TNHotkey>();
    auto pane = std::make_shared<ShortcutsPane>(hotkey);
    auto made = QXBuilderRenderer::viewFromMarkup(
        Value(QXHotkeyRecorderView::markup(false, std::string("hotkey"), std::string("disabled")).compileInfo()));
    ASSERT_TRUE(made.ok()) << made.error().message;
    auto host = std::dynamic_pointer_cast<QXHotkeyRecorderEnabledHostView>(made.value());
    ASSERT_NE(host, nullptr);
    vlAttachViewsToModel(*host, pane);
    auto recorder = QXHotkeyRecorderEnabledHostView::findRecorderView(*host);
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(recorder->hotkey(), hotkey);
    EXPECT_TRUE(recorder->compact());
    EXPECT_TRUE(recorder->isEnabled());
    pane->disabled = true;
    pane->modelChanged();
    EXPECT_FALSE(recorder->isEnabled());
}

TEST(QXHotkeyRecorderMarkup, TheIdleRecordingAndRecordedFacesAreAPicture)
{
    MenuTestWorld world;
    const char* keep = std::getenv("TONARA_PICTURE_DIR");
    if (!keep)
        GTEST_SKIP() << "TONARA_PICTURE_DIR names no folder";
    registerNamedColourPalette();
    const auto appearanceStyles = QXInfo::appearanceStyles();
    QXInfo::setAppearanceStyles({"lightMode"});
    auto idle = std::make_shared<TNHotkey>();
    auto recording = std::make_shared<TNHotkey>();
    recording->setData(archived(kKeyK, kOption | kCommand));
    auto recorded = std::make_shared<TNHotkey>();
    recorded->setData(archived(kKeyS, kShift | kCommand));
    RecorderFace idleFace(true, idle);
    RecorderFace recordingFace(true, recording);
    RecorderFace recordedFace(true, recorded);
    recording->setIsRecording(true);
    recording->setTypedString("⌥ ⌘");
    recordingFace.layOut();

    // One column: the three faces 8 apart on the window's background.
    class Sheet : public platform::appkit::View {
    public:
        using View::View;
        void drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const override
        {
            context.setFillColor(platform::graphics::Color::sRGB(0.93, 0.93, 0.93, 1));
            context.beginPath();
            context.addRect(dirty);
            context.fillPath();
        }
    };
    auto sheet = std::make_shared<Sheet>(CGRectMake(0, 0, 256, 96));
    sheet->setFlipped(true);
    double y = 8;
    for (auto* face : {&idleFace, &recordingFace, &recordedFace}) {
        face->host->setFrameOrigin(CGPointMake(8, y));
        sheet->addSubview(face->host);
        face->layOut();
        y += 32;
    }
    auto picture = sheet->cacheDisplayInRect(sheet->bounds(), 2);
    ASSERT_TRUE(picture.ok());
    EXPECT_TRUE(picture->writePNG((std::filesystem::path(keep) / "hotkey-recorder-faces.png").string()).ok());
    recording->setIsRecording(false);
    QXInfo::setAppearanceStyles(appearanceStyles);
}

// QXEditableTextFieldInputTests: the idle input as a label (no focus, no cursor, clicks through, the double click
// that starts an edit), its measure and its cut text, and the edit's field editor placed so that no glyph moves,
// kept there, and given back as it was, the text in the text painter's colour idle and while editing.
#include "QXEditableTextFieldInput.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "QXClasses.h"
#include "QXInfo.h"
#include "QXModelTree.h"
#include "QXView.h"
#include "WidgetTextTesting.h"
#include "platform/AppKit/TextSystem.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Undo/UndoManager.h"

using platform::appkit::Window;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using namespace widgettext;

namespace {

class RowModel : public QXModelTree {
public:
    RowModel()
    {
        setRegisteringClass("EditableRow");
        registerKey("editing", [this] { return platform::observation::AnyValue(editing); },
            [this](const platform::observation::AnyValue& value) {
                const auto* flag = value.get<bool>();
                if (flag)
                    editing = *flag;
                return flag != nullptr;
            });
    }
    bool editing = false;
};

// The host's part the input relies on: its editing flag is its model's, its bound value that flag.
class Host : public QXView, public QXEditableTextFieldEditing {
public:
    explicit Host(CGRect frame) : QXView(frame) { setFlipped(true); }
    bool editing() const override { return model && model->editing; }
    void setEditingText(std::string text) override { editingTexts.push_back(std::move(text)); }
    QXView& editingHostView() override { return *this; }

    std::shared_ptr<RowModel> model;
    std::vector<std::string> editingTexts;
};

Value editableInfo(Dictionary extra = {})
{
    Dictionary info{{"qxEdgeInsets", Value(Dictionary{{"l", 8}, {"t", 0}, {"r", 6}, {"b", 0}})},
        {"qxTextPainter", Value(Dictionary{{"qxFontSize", 12}})}};
    for (const auto& [key, value] : extra)
        info.set(key, value);
    return Value(std::move(info));
}

class InputTest : public ::testing::Test {
protected:
    InputTest()
    {
        window = Window::create(CGRectMake(0, 0, 300, 100));
        host = std::make_shared<Host>(CGRectMake(10, 20, 200, 30));
        host->model = std::make_shared<RowModel>();
        EXPECT_TRUE(host->vlSetInfo(QXInfo::infoWithDictionary(Value(Dictionary{{"qxValueKey", "editing"}}))).ok());
        vlAttachViewsToModel(*host, host->model);
        input = std::make_shared<QXEditableTextFieldInput>(CGRectMake(0, 3, 150, 24));
        EXPECT_TRUE(input->vlSetInfo(QXInfo::infoWithDictionary(editableInfo())).ok());
        host->addSubview(input);
        window->contentView()->addSubview(host);
        input->setStringValue("Desk Speakers");
    }

    // The host edits, the input is first responder and aligned, as the host starts an edit.
    void beginEdit()
    {
        host->model->editing = true;
        ASSERT_TRUE(window->makeFirstResponder(input));
        ASSERT_TRUE(input->isEditing());
        input->currentEditor()->selectAll();
        input->alignEditor();
    }
    // Where the editor's first glyph stands, in the input's coordinates.
    CGPoint editorGlyphOrigin() const
    {
        auto editor = input->currentEditor();
        auto clip = editor->superview();
        const CGPoint container = editor->textContainerOrigin();
        return {clip->frame().origin.x - clip->bounds().origin.x + editor->frame().origin.x + container.x
                    + editor->textContainer().lineFragmentPadding,
            clip->frame().origin.y + editor->frame().origin.y + container.y
                + platform::appkit::defaultBaselineOffsetForFont(editor->font())};
    }

    platform::testing::World world;
    std::shared_ptr<Window> window;
    std::shared_ptr<Host> host;
    std::shared_ptr<QXEditableTextFieldInput> input;
};

class FixedInputTest : public InputTest {
protected:
    FixedAdvances advances;
};

TEST_F(FixedInputTest, IdleTheInputTakesNoFocusShowsNoCursorAndLetsSingleClicksGo)
{
    EXPECT_FALSE(input->acceptsFirstResponder());
    EXPECT_FALSE(window->makeFirstResponder(input));
    input->discardCursorRects();
    input->resetCursorRects();
    EXPECT_TRUE(input->cursorRects().empty());

    const CGPoint inside = CGPointMake(20, 10);   // the host's coordinates
    EXPECT_EQ(input->hitTest(inside), input) << "it takes clicks, for a double click";
    input->mouseDown(click(*window, {}, 1));
    EXPECT_FALSE(host->model->editing);
    input->mouseDown(click(*window, {}, 2));
    EXPECT_TRUE(host->model->editing) << "the host's bound value is written";

    host->model->editing = false;
    ASSERT_TRUE(input->vlSetInfo(QXInfo::infoWithDictionary(editableInfo({{"qxEditableDoubleClick", false}}))).ok());
    EXPECT_EQ(input->hitTest(inside), nullptr) << "transparent: the click reaches what lies behind";

    // Without a host nothing edits, whatever the clicks.
    auto lone = std::make_shared<QXEditableTextFieldInput>(CGRectMake(0, 0, 100, 24));
    window->contentView()->addSubview(lone);
    lone->mouseDown(click(*window, {}, 2));
    EXPECT_FALSE(lone->acceptsFirstResponder());

    host->model->editing = true;
    EXPECT_TRUE(input->acceptsFirstResponder());
    input->resetCursorRects();
    ASSERT_EQ(input->cursorRects().size(), 1u);
    EXPECT_EQ(input->cursorRects().front().cursor, "IBeam");
}

TEST_F(FixedInputTest, ItMeasuresItsTextElseItsPlaceholderElseOnlyItsInsets)
{
    // 12 points: 6 a byte, lines 15 high.
    EXPECT_TRUE(CGSizeEqualToSize(input->vlMeasureContentSize(), CGSizeMake(13 * 6 + 14, 15 + 4)));
    input->setStringValue("");
    input->cell().setPlaceholderAttributedString(platform::appkit::AttributedString("Name", platform::graphics::Font::system(12)));
    EXPECT_TRUE(CGSizeEqualToSize(input->vlMeasureContentSize(), CGSizeMake(4 * 6 + 14, 19)));
    input->cell().setPlaceholderAttributedString(std::nullopt);
    EXPECT_TRUE(CGSizeEqualToSize(input->vlMeasureContentSize(), CGSizeMake(14, 19)));
}

TEST_F(FixedInputTest, TheEditorIsPlacedWithItsFractionInTheFrameNoNegativeInsetAndNoDrift)
{
    // Lines 15 high, the baseline 12 below their top: ty = round(12 + (24 - 15) / 2) = 17.
    EXPECT_TRUE(CGPointEqualToPoint(input->textOrigin(), CGPointMake(8, 17)));
    beginEdit();
    auto editor = input->currentEditor();
    EXPECT_TRUE(CGPointEqualToPoint(editorGlyphOrigin(), input->textOrigin()));
    EXPECT_TRUE(CGSizeEqualToSize(editor->textContainerInset(), CGSizeMake(3, 5)));
    EXPECT_FALSE(editor->isVerticallyResizable());

    // A baseline between pixels leaves the fraction to the frame: lines 15.625 high, the baseline at 12.5, so
    // ty = round(12.5 + 4) = 17 and the target 4.5 below the clip's top.
    ASSERT_TRUE(window->makeFirstResponder(nullptr));
    input->setFont(platform::graphics::Font::system(12.5));
    beginEdit();
    editor = input->currentEditor();
    EXPECT_TRUE(CGSizeEqualToSize(editor->textContainerInset(), CGSizeMake(3, 4)));
    EXPECT_DOUBLE_EQ(editor->frame().origin.y, 0.5);
    EXPECT_DOUBLE_EQ(editorGlyphOrigin().y, 17);
    ASSERT_TRUE(window->makeFirstResponder(nullptr));
    input->setFont(platform::graphics::Font::system(13));   // lines 16.25, baseline 13: ty = round(13 + 3.5)
    beginEdit();
    editor = input->currentEditor();
    const CGPoint target{8 - 5.0, 17 - 13.0};
    EXPECT_TRUE(CGSizeEqualToSize(editor->textContainerInset(), CGSizeMake(std::floor(target.x), std::floor(target.y))));
    EXPECT_NEAR(editorGlyphOrigin().y, input->textOrigin().y, 1e-9);

    // An inset that would have to be negative is 0.
    input->setInsets({0, 2, 0, 0});
    input->alignEditor();
    EXPECT_GE(editor->textContainerInset().width, 0);
    EXPECT_EQ(editor->textContainerInset().width, 0);

    // The text view's own offset is taken out of the inset.
    input->setInsets({0, 8, 0, 6});
    editor->setOwnContainerOffset({1, 0});
    input->alignEditor();
    EXPECT_TRUE(CGPointEqualToPoint(editor->textContainerOrigin(), CGPointMake(3, editor->textContainerOrigin().y)));
    EXPECT_NEAR(editorGlyphOrigin().x, input->textOrigin().x, 1e-9);
    editor->setOwnContainerOffset({0, 0});
}

TEST_F(FixedInputTest, AnEditorWiderThanItsClipKeepsItsScrollUntilTheTextFitsAgain)
{
    beginEdit();
    auto editor = input->currentEditor();
    auto clip = editor->superview();
    editor->insertText(std::string(40, 'w'));   // 240 points of text in a 150-point clip
    EXPECT_GT(editor->frame().size.width, clip->bounds().size.width - editor->frame().origin.x);
    clip->setBounds(CGRectMake(60, 0, clip->bounds().size.width, clip->bounds().size.height));
    EXPECT_EQ(clip->bounds().origin.x, 60) << "the alignment its bounds change runs keeps the scroll";
    editor->insertText("w");
    EXPECT_EQ(clip->bounds().origin.x, 60);
    editor->selectAll();
    editor->insertText("Desk");
    EXPECT_EQ(clip->bounds().origin.x, 0);
    EXPECT_EQ(host->editingTexts.back(), "Desk");
}

TEST_F(FixedInputTest, AnAlignmentWithNothingToChangeSetsNothing)
{
    beginEdit();
    auto editor = input->currentEditor();
    auto clip = editor->superview();
    int notices = 0;
    editor->setPostsFrameChangedNotifications(true);
    auto& centre = platform::observation::NotificationCenter::defaultCenter();
    auto count = [&](const auto&) { ++notices; };
    auto tokens = {centre.addObserver(platform::appkit::kViewFrameDidChangeNotification, editor.get(), nullptr, count),
        centre.addObserver(platform::appkit::kViewFrameDidChangeNotification, clip.get(), nullptr, count),
        centre.addObserver(platform::appkit::kViewBoundsDidChangeNotification, clip.get(), nullptr, count)};
    input->alignEditor();
    world.runUntilIdle();   // the pass before each wait aligns too
    EXPECT_EQ(notices, 0);
    (void)tokens;
}

TEST_F(FixedInputTest, WhileEditingModelValuesAreDroppedUndoStepsRemovedAndTheEditorIsGivenBackAsItWas)
{
    auto editor = platform::appkit::FieldEditor::forWindow(*window);
    editor->setTextContainerInset({1, 2});
    editor->setMinSize({7, 8});
    for (bool abort : {false, true}) {
        SCOPED_TRACE(abort);
        beginEdit();
        EXPECT_TRUE(input->hasPassObserver());
        EXPECT_FALSE(input->vlSetViewValue(Value("From the model")));
        window->undoManager().registerUndo(input.get(), [] { });
        editor->insertText("Mic");
        EXPECT_FALSE(window->undoManager().canUndo());
        EXPECT_EQ(input->stringValue(), "Mic");
        if (abort)
            EXPECT_TRUE(input->abortEditing());
        else
            ASSERT_TRUE(window->makeFirstResponder(nullptr));
        EXPECT_FALSE(input->hasSavedEditorState());
        EXPECT_FALSE(input->hasPassObserver());
        EXPECT_TRUE(CGSizeEqualToSize(editor->textContainerInset(), CGSizeMake(1, 2)));
        EXPECT_TRUE(editor->isVerticallyResizable());
        EXPECT_TRUE(CGSizeEqualToSize(editor->minSize(), CGSizeMake(7, 8)));
        host->model->editing = false;
        EXPECT_TRUE(input->vlSetViewValue(Value("From the model")));
        input->setStringValue("Desk Speakers");
    }
}

// The input's pixels, idle or editing.
platform::graphics::Bitmap picture(const platform::appkit::View& view)
{
    return view.cacheDisplayInRect(view.bounds(), 2).value();
}

bool samePixels(const platform::graphics::Bitmap& a, const platform::graphics::Bitmap& b)
{
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.data() + y * a.stride(), b.data() + y * b.stride(), size_t(a.width()) * 4) != 0)
            return false;
    }
    return true;
}

bool anyInk(const platform::graphics::Bitmap& bitmap, int fromX)
{
    for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = fromX; x < bitmap.width(); ++x) {
            if (bitmap.data()[y * bitmap.stride() + x * 4 + 3] != 0)
                return true;
        }
    }
    return false;
}

TEST_F(InputTest, EditingStartsWithTheFirstGlyphExactlyWhereTheIdleLabelDrewIt)
{
    // Pango's glyphs, at a baseline between pixels.
    for (double size : {12.0, 13.0}) {
        SCOPED_TRACE(size);
        input->setFont(platform::graphics::Font::system(size));
        host->model->editing = false;
        const auto idle = picture(*input);
        beginEdit();
        // The glyphs alone: the edit begins with all the text selected, and the selection's background is not
        // what this compares.
        input->currentEditor()->setSelectedTextAttributes({});
        const auto editing = picture(*input);
        EXPECT_TRUE(anyInk(idle, 0));
        EXPECT_TRUE(samePixels(idle, editing));
        if (const char* folder = std::getenv("TONARA_PICTURE_DIR")) {
            const std::string stem = std::string(folder) + "/editable-row-" + std::to_string(int(size));
            EXPECT_TRUE(idle.writePNG(stem + "-idle.png").ok());
            EXPECT_TRUE(editing.writePNG(stem + "-editing.png").ok());
        }
        ASSERT_TRUE(window->makeFirstResponder(nullptr));
    }
}

TEST_F(InputTest, IdleTextTooLongIsCutAtTheTailInsideTheTitleRectangle)
{
    input->setStringValue(std::string(60, 'W'));
    const auto cut = picture(*input);
    // The title rectangle ends 6 points before the bounds (12 pixels at 2 a point).
    EXPECT_TRUE(anyInk(cut, 0));
    EXPECT_FALSE(anyInk(cut, (150 - 6) * 2 + 1));
}

} // namespace

// The text is drawn in the text painter's colour, idle and while editing: the field editor takes it for the text and
// the insertion point, so that a dark look's light text does not turn black when the edit begins.
TEST_F(InputTest, TheTextIdleAndEditedIsInTheTextPaintersColour)
{
    ASSERT_TRUE(input->vlSetInfo(QXInfo::infoWithDictionary(editableInfo({{"qxTextPainter",
        Value(Dictionary{{"nsClass", Value(QXClass("QXStringPainter"))}, {"qxFontSize", 12}, {"qxFontColor", "#D02020"}})}})))
            .ok());
    const platform::graphics::Color colour = input->textColor();
    EXPECT_NEAR(colour.red, 0xD0 / 255.0, 0.02);
    EXPECT_NEAR(colour.green, 0x20 / 255.0, 0.02);
    auto reddish = [](const platform::graphics::Bitmap& bitmap) {
        for (int y = 0; y < bitmap.height(); ++y)
            for (int x = 0; x < bitmap.width(); ++x)
                if (const auto pixel = bitmap.pixel(x, y); pixel.alpha > 150 && pixel.red > 150 && pixel.green < 90)
                    return true;
        return false;
    };
    EXPECT_TRUE(reddish(picture(*input))) << "idle";
    beginEdit();
    const auto editor = input->currentEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->textColor(), colour);
    EXPECT_EQ(editor->insertionPointColor(), colour);
    EXPECT_TRUE(reddish(picture(*input))) << "editing";
}

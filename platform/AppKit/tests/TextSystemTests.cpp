// TextSystemTests: glyph geometry of the layout manager on fixed advances, both layouts of a line, strings drawn
// by colour runs and cut at the tail, the field editor's commands and its text, selection and insertion point drawn,
// the character palette over the window list, and the URLs opened.
#include "platform/AppKit/Application.h"
#include "platform/AppKit/CharacterPalette.h"
#include "platform/AppKit/FieldEditor.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/TextField.h"
#include "platform/AppKit/TextSystem.h"
#include "platform/AppKit/URLOpening.h"
#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform::appkit;
using platform::graphics::Color;
using platform::graphics::Font;

namespace {

// Every byte 5 points wide at size 10, lines 12.5 high.
class TextSystemTest : public ::testing::Test {
protected:
    TextSystemTest()
    {
        TextField::setMeasurer([](std::string_view text, const Font& font) {
            return CGSizeMake(double(text.size()) * font.size / 2, font.size * 1.25);
        });
    }
    // Hands measuring back to the default, so tests outside this fixture are not measured with the
    // fixed advances.
    ~TextSystemTest() override { TextField::setMeasurer(nullptr); }
};

TEST_F(TextSystemTest, GlyphsStandAtTheWidthOfWhatComesBeforeThemAfterThePadding)
{
    LayoutManager layout;
    layout.setAttributedString(AttributedString("Open the guide", Font::system(10)));
    // Wide enough for the 14 bytes, 70 points, on one line, and without padding, so that positions
    // are plain multiples of 5.
    layout.textContainer() = TextContainer{{200, 50}, 0};
    EXPECT_DOUBLE_EQ(layout.defaultLineHeightForFont(Font::system(10)), 12.5);
    EXPECT_DOUBLE_EQ(layout.defaultBaselineOffsetForFont(Font::system(10)), 10);

    const TextRange link = layout.attributedString().rangeOfString("guide");
    // "Open the " is nine bytes, so the word starts at 9.
    EXPECT_EQ(link, (TextRange{9, 5}));
    // The search minds upper and lower case.
    EXPECT_EQ(layout.attributedString().rangeOfString("Guide").location, kTextNotFound);
    EXPECT_EQ(layout.attributedString().rangeOfString("").location, kTextNotFound);
    // Nine glyphs come before the word: 9 × 5 = 45, and its own five make a width of 25.
    EXPECT_TRUE(CGRectEqualToRect(layout.boundingRectForGlyphRange(link), CGRectMake(45, 0, 25, 12.5)));
    // The text ends at 14, so a range starting at 20 covers no glyph and has an empty rectangle.
    EXPECT_TRUE(CGRectEqualToRect(layout.boundingRectForGlyphRange({20, 3}), CGRectZero));
    // Nine characters from 12 would run to 21; the range is cut at 14, which leaves two.
    EXPECT_EQ(layout.glyphRangeForCharacterRange({12, 9}), (TextRange{12, 2}));

    // The index is the distance over 5, rounded down: 46 gives 9, and 69.9 still gives 13. A point
    // beyond the text is held to the nearest end, 13 on the right and 0 on the left.
    struct Case {
        CGPoint point;
        size_t index;
    } cases[] = {{{0, 5}, 0}, {{46, 5}, 9}, {{69.9, 5}, 13}, {{300, 5}, 13}, {{-4, -4}, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(layout.characterIndexForPoint(c.point), c.index) << c.point.x;

    // Changed in place after the text has been laid out, so the layout has to take the new padding
    // into account. The word moves from 45 to 50, and the point 51 is (51 - 5) / 5 = 9.2, again
    // index 9.
    layout.textContainer().lineFragmentPadding = 5;
    EXPECT_DOUBLE_EQ(layout.boundingRectForGlyphRange(link).origin.x, 50);
    EXPECT_EQ(layout.characterIndexForPoint({51, 5}), 9u);
}

TEST_F(TextSystemTest, WrappingTextPutsWordsOnLinesAndBothLayoutsAgreeOnTheFirstBaseline)
{
    LayoutManager layout;
    layout.setAttributedString(AttributedString("Open the guide now", Font::system(10)));
    // At 60 points a line holds twelve bytes. "Open the guide" needs 70 and has to break before
    // its last word.
    layout.textContainer() = TextContainer{{60, 100}, 0};
    // "Open the " fits 60 points; "guide now" goes below.
    EXPECT_TRUE(CGRectEqualToRect(layout.boundingRectForGlyphRange({9, 5}), CGRectMake(0, 12.5, 25, 12.5)));
    // A height of 14 lies on the second line, which runs from 12.5 to 25, and its first glyph is
    // number 9.
    EXPECT_EQ(layout.characterIndexForPoint({1, 14}), 9u);
    EXPECT_DOUBLE_EQ(layout.lineFragmentRectForGlyphAtIndex(9).origin.y, 12.5);

    const auto fragment = layout.firstLayoutFragment();
    ASSERT_TRUE(fragment.has_value());
    ASSERT_EQ(fragment->textLineFragments.size(), 1u);
    const auto& line = fragment->textLineFragments.front();
    // The same baseline reached by two roads: the fragment's frame, the line's bounds and the
    // glyph origin on one side, the line's rectangle and the glyph's location on the other. Code
    // may use either, so the sums must agree.
    EXPECT_DOUBLE_EQ(CGRectGetMinY(fragment->layoutFragmentFrame) + CGRectGetMinY(line.typographicBounds) + line.glyphOrigin.y,
        CGRectGetMinY(layout.lineFragmentRectForGlyphAtIndex(0)) + layout.locationForGlyphAtIndex(0).y);

    // With no text there is no fragment, and a point still gets the index 0 rather than a failure.
    LayoutManager empty;
    EXPECT_FALSE(empty.firstLayoutFragment().has_value());
    EXPECT_EQ(empty.characterIndexForPoint({10, 10}), 0u);
}

// Pixels of a 120 × 20 bitmap, with what was drawn through `draw`.
std::vector<uint8_t> pixels(const std::function<void(platform::graphics::DrawingContext&)>& draw)
{
    auto bitmap = platform::graphics::Bitmap::create(120, 20).value();
    {
        // In a scope of its own, so that the context is gone and its drawing finished before the
        // bytes are read.
        platform::graphics::CairoDrawingContext context(bitmap);
        draw(context);
    }
    std::vector<uint8_t> result;
    // Copies 120 × 4 = 480 bytes of each row and leaves out what the stride adds, since padding
    // bytes are no pixels and could differ between equal drawings.
    for (int y = 0; y < bitmap.height(); ++y)
        result.insert(result.end(), bitmap.data() + y * bitmap.stride(), bitmap.data() + y * bitmap.stride() + bitmap.width() * 4);
    return result;
}

TEST_F(TextSystemTest, DrawingFromTheBaselineOriginMatchesDrawingFromTheLineFragmentOrigin)
{
    TextField::setMeasurer(nullptr);   // pango's glyphs, so that there are pixels to compare
    AttributedString text("Speakers", Font::system(12));
    // Taken after the measurer is reset, so it belongs to the same font metrics as the drawing.
    const CGFloat baseline = defaultBaselineOffsetForFont(Font::system(12));
    const auto fromTop = pixels([&](auto& context) { text.drawWithRect(context, CGRectMake(3, 2, 100, 16), kStringDrawingUsesLineFragmentOrigin); });
    // Without the option the rectangle's y is the baseline instead of the line's top, so it is
    // moved down by the baseline's offset to land on the same pixels.
    const auto fromBaseline = pixels([&](auto& context) { text.drawWithRect(context, CGRectMake(3, 2 + baseline, 100, 16), 0); });
    EXPECT_EQ(fromTop, fromBaseline);
    // Rules out that the two drawings match merely because both are blank.
    EXPECT_NE(fromTop, pixels([](auto&) { }));

    AttributedString coloured = text;
    // The range is {5, 3}, so index 6 below lies inside it and index 0 outside.
    coloured.addForegroundColor(Color::sRGB(1, 0, 0), coloured.rangeOfString("ers"));
    EXPECT_NE(pixels([&](auto& context) { coloured.drawWithRect(context, CGRectMake(3, 2, 100, 16), kStringDrawingUsesLineFragmentOrigin); }), fromTop);
    EXPECT_EQ(coloured.foregroundColorAt(0), Color::black());
    EXPECT_EQ(coloured.foregroundColorAt(6), Color::sRGB(1, 0, 0));
}

TEST_F(TextSystemTest, ALastLineTooWideIsCutAtTheTailOnlyWhenAskedTo)
{
    TextField::setMeasurer(nullptr);
    AttributedString text("A rather long device name", Font::system(12), Color::black(), ParagraphStyle{kLineBreakByClipping});
    // Both drawings have the same text, style and width and differ in one option. The paragraph
    // style asks for clipping, so the cut at the tail has to come from that option.
    const auto cut = pixels([&](auto& context) { text.drawWithRect(context, CGRectMake(0, 0, 60, 16), kStringDrawingUsesLineFragmentOrigin | kStringDrawingTruncatesLastVisibleLine); });
    const auto clipped = pixels([&](auto& context) { text.drawWithRect(context, CGRectMake(0, 0, 60, 16), kStringDrawingUsesLineFragmentOrigin); });
    EXPECT_NE(cut, clipped);
}

// A client that records what reaches it and takes the commands it is told to.
class RecordingClient : public FieldEditorClient {
public:
    bool fieldEditorDoCommand(FieldEditor&, std::string_view command) override
    {
        commands.emplace_back(command);
        // True tells the editor that the client has dealt with the command, and false leaves it to
        // the editor.
        return takes;
    }
    // Keeps the whole text as it stood at each change, so the steps of an edit can be compared.
    void fieldEditorTextDidChange(FieldEditor& editor) override { changes.push_back(editor.string()); }
    void fieldEditorEndEditing(FieldEditor&, TextMovement movement) override { ends.push_back(movement); }

    bool takes = false;
    std::vector<std::string> commands;
    std::vector<std::string> changes;
    std::vector<TextMovement> ends;
};

// Builds a key press. The text is empty unless given, so the command keys below are recognised by
// their code alone.
Event key(uint16_t code, std::string characters = {}, platform::appkit::EventModifierFlags flags = 0)
{
    return Event::keyEvent(EventType::KeyDown, {}, flags, 0, 1, characters, characters, false, code);
}

// Takes one editor through being found, attached, typed into, given commands and detached.
TEST_F(TextSystemTest, TheFieldEditorOffersItsCommandsToTheClientFirstAndEndsEditsByItsKeys)
{
    platform::testing::World world;
    auto window = Window::create(CGRectMake(0, 0, 300, 100));
    auto other = Window::create(CGRectMake(0, 0, 300, 100));
    auto editor = FieldEditor::forWindow(*window);
    // Each window has one editor, and asking again returns the same object.
    EXPECT_EQ(FieldEditor::forWindow(*window), editor);
    EXPECT_NE(FieldEditor::forWindow(*other), editor);

    auto field = View::create(CGRectMake(10, 10, 200, 24));
    window->contentView()->addSubview(field);
    auto client = std::make_shared<RecordingClient>();
    editor->attach(*field, CGRectMake(2, 4, 196, 16), client);
    ASSERT_TRUE(editor->clipView());
    // The editor does not sit in the field directly: the field holds a clip view with the given
    // frame, and the clip view holds the editor, which may be wider.
    EXPECT_EQ(editor->clipView()->superview(), field);
    EXPECT_EQ(editor->superview(), editor->clipView());
    EXPECT_TRUE(CGRectEqualToRect(editor->clipView()->frame(), CGRectMake(2, 4, 196, 16)));

    editor->setMinSize({100, 0});
    editor->setString(std::string(30, 'w'));   // 195 points of text and 10 of padding
    EXPECT_DOUBLE_EQ(editor->frame().size.width, 205);
    editor->setString("Desk");
    // "Desk" needs 4 × 6.5 + 10 = 36 points, less than the minimum of 100 set above, so the
    // minimum wins.
    EXPECT_DOUBLE_EQ(editor->frame().size.width, 100);
    // With everything selected the first typed letter replaces "Desk", which is why the changes
    // begin with "M" alone.
    editor->selectAll();
    editor->keyDown(key(kVK_ANSI_A, "M"));
    editor->keyDown(key(kVK_ANSI_A, "ic"));
    editor->keyDown(key(kVK_Delete));
    // Setting the string from code is not reported; the three entries come from the three keys.
    EXPECT_EQ(client->changes, (std::vector<std::string>{"M", "Mic", "Mi"}));

    // A key, the command it has to become, and the movement that ends the edit if the client
    // declines. Commands without a movement leave the editing going in either case.
    struct Case {
        uint16_t code;
        platform::appkit::EventModifierFlags flags;
        const char* command;
        std::optional<TextMovement> end;
    } cases[] = {
        {kVK_Return, 0, "insertNewline:", TextMovement::Return},
        {kVK_Escape, 0, "cancelOperation:", std::nullopt},
        {kVK_Tab, 0, "insertTab:", TextMovement::Tab},
        {kVK_Tab, kEventModifierFlagShift, "insertBacktab:", TextMovement::Backtab},
        {kVK_LeftArrow, 0, "moveLeft:", std::nullopt},
        {kVK_RightArrow, 0, "moveRight:", std::nullopt},
        {kVK_UpArrow, 0, "moveUp:", std::nullopt},
        {kVK_DownArrow, kEventModifierFlagShift, "moveDownAndModifySelection:", std::nullopt},
    };
    for (const Case& c : cases) {
        // Each key is tried with a client that takes the command and one that does not. Return
        // taken by the client ends nothing, and Return declined ends the edit with its movement.
        for (bool takes : {true, false}) {
            client->takes = takes;
            client->commands.clear();
            client->ends.clear();
            editor->keyDown(key(c.code, {}, c.flags));
            // The client is asked once and before anything else happens, whatever it answers.
            EXPECT_EQ(client->commands, (std::vector<std::string>{c.command}));
            if (takes || !c.end)
                EXPECT_TRUE(client->ends.empty()) << c.command;
            else
                EXPECT_EQ(client->ends, (std::vector<TextMovement>{*c.end})) << c.command;
        }
    }

    // An arrow's function-key character is never typed into the text.
    editor->keyDown(key(kVK_DownArrow, "\xEF\x9C\x81"));
    // Still the three changes from the typing above.
    EXPECT_EQ(client->changes.size(), 3u);

    editor->setTextContainerInset({3, 1});
    editor->setOwnContainerOffset({0.5, 0});
    // The inset and the container's own offset add up: 3 + 0.5 and 1 + 0.
    EXPECT_TRUE(CGPointEqualToPoint(editor->textContainerOrigin(), CGPointMake(3.5, 1)));

    editor->detach();
    EXPECT_FALSE(editor->clipView());
    // Detaching takes the clip view out of the field, and with it the editor.
    EXPECT_TRUE(field->subviews().empty());
    editor->keyDown(key(kVK_ANSI_A, "x"));
    // A detached editor has no client to tell of a key.
    EXPECT_EQ(client->changes.size(), 3u);
}

// Drawn as the field shows it while it edits: the text in the editor's text colour, the selection's background behind
// selected text, and the insertion point, in its colour, after the character before it, only while nothing is
// selected in the key window of the active application.
TEST_F(TextSystemTest, TheFieldEditorDrawsItsTextSelectionAndInsertionPoint)
{
    platform::testing::World world;
    auto window = Window::create(CGRectMake(0, 0, 300, 100));
    auto other = Window::create(CGRectMake(0, 200, 300, 100));
    auto field = View::create(CGRectMake(10, 10, 200, 24));
    window->contentView()->addSubview(field);
    auto editor = FieldEditor::forWindow(*window);
    editor->attach(*field, CGRectMake(0, 0, 200, 24), std::make_shared<RecordingClient>());
    editor->setString("Desk");
    editor->setTextColor(Color::sRGB(0.9, 0.1, 0.1));
    editor->setInsertionPointColor(Color::sRGB(0.1, 0.2, 0.9));
    // Four bytes of 6.5 points after the padding of 5: the insertion point after "Desk" stands at 31.
    const int caret = 31;
    // Wide limits around the two colours set above, so blended edges still count. The insertion
    // point's blue and the text's red cannot satisfy both tests.
    auto isCaret = [](platform::graphics::Pixel p) { return p.blue > 150 && p.red < 100 && p.green < 120; };
    auto isText = [](platform::graphics::Pixel p) { return p.red > 150 && p.green < 120 && p.blue < 120; };

    // The insertion point needs all three conditions. The second to fourth rows each take one
    // away; the last also brings out the selection's background.
    struct Case {
        const char* name;
        bool key, active;
        TextRange selection;
        bool caretShown, selectionShown;
    } cases[] = {
        {"key window of the active application", true, true, {4, 0}, true, false},
        {"another window key", false, true, {4, 0}, false, false},
        {"the application not active", true, false, {4, 0}, false, false},
        {"text selected", true, true, {0, 4}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (c.key ? window : other)->makeKeyWindow();
        if (c.active)
            Application::shared().activateIgnoringOtherApps(true);
        else
            Application::shared().deactivate();
        editor->setSelectedRange(c.selection);
        // Asked here as an answer and below as pixels, so that the two cannot drift apart.
        EXPECT_EQ(editor->showsInsertionPoint(), c.caretShown);
        // A scale of 1 makes pixels equal to points, so the insertion point is found in column 31.
        const auto drawn = editor->cacheDisplayInRect(editor->bounds(), 1).value();
        bool caretSeen = false, textSeen = false;
        for (int y = 0; y < drawn.height(); ++y) {
            // The insertion point is looked for in its own column, the text in the whole drawing,
            // as its glyphs may fall anywhere.
            caretSeen |= isCaret(drawn.pixel(caret, y));
            for (int x = 0; x < drawn.width(); ++x)
                textSeen |= isText(drawn.pixel(x, y));
        }
        EXPECT_EQ(caretSeen, c.caretShown);
        EXPECT_TRUE(textSeen) << "the text in the editor's text colour";
        // Above the first glyph's ink, inside the selected range.
        const auto beforeText = drawn.pixel(6, 1);
        // A solid light blue: high blue with red in a middle band. The alpha test keeps a clear
        // pixel from counting.
        EXPECT_EQ(beforeText.alpha > 200 && beforeText.blue > 230 && beforeText.red > 150 && beforeText.red < 200, c.selectionShown);
    }
    editor->detach();
    EXPECT_FALSE(editor->showsInsertionPoint()) << "no longer editing";
    // The application's active state is shared by the process and was changed by the rows above.
    Application::shared().reset();
}

void installScene(std::string_view text)
{
    auto scene = platform::system::WindowServerScene::read(text);
    // Returns from this helper alone on a bad scene, which is why it has no result; the scene set
    // before then stays in place.
    ASSERT_TRUE(scene.ok()) << scene.error().message;
    Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
}

// The window list runs from front to back, so an entry before the window's own is in front of it.
// Position and owner both decide the answer.
TEST_F(TextSystemTest, ThePaletteCountsOnlyInFrontOfTheWindowAndAnUnreadableListCountsAsNone)
{
    platform::testing::World world;
    auto window = Window::create(CGRectMake(0, 0, 300, 100));
    // Rows that list the window need its real number, which is known only at run time and is
    // pasted into their JSON.
    const std::string number = std::to_string(window->windowNumber());
    // Process 77 is the palette, by its bundle identifier, and 78 is another application. The
    // window entries point to them by pid.
    const std::string apps = R"("applications": [{"pid": 77, "bundleIdentifier": "com.apple.CharacterPaletteIM", "name": "Palette"},
                                                  {"pid": 78, "bundleIdentifier": "com.example.other", "name": "Other"}])";
    struct Case {
        const char* name;
        std::string windows;
        bool above;
    } cases[] = {
        {"palette in front", R"([{"kCGWindowNumber": 900, "kCGWindowOwnerPID": 77}, {"kCGWindowNumber": )" + number + "}]", true},
        {"palette behind", R"([{"kCGWindowNumber": )" + number + R"(}, {"kCGWindowNumber": 900, "kCGWindowOwnerPID": 77}])", false},
        {"another application in front", R"([{"kCGWindowNumber": 901, "kCGWindowOwnerPID": 78}, {"kCGWindowNumber": )" + number + "}]", false},
        {"window not listed", R"([{"kCGWindowNumber": 900, "kCGWindowOwnerPID": 77}])", false},
        {"no list", "7", false},
    };
    for (const Case& c : cases) {
        // The last row puts the number 7 where the list belongs. The scene still reads, and the
        // answer has to be false rather than a failure.
        installScene("{\"windows\": " + c.windows + ", " + apps + "}");
        EXPECT_EQ(characterPaletteIsAbove(*window), c.above) << c.name;
    }
    Screen::setScene(nullptr);
}

TEST(URLOpening, OnlyParsedURLsAreOpenedAndEachIsRecorded)
{
    platform::testing::World world;
    // The record is shared by the process, and the comparison below is with the complete list.
    resetOpenedURLs();
    auto url = platform::foundation::URL::fromString("https://example.com/help");
    ASSERT_TRUE(url.has_value());
    EXPECT_TRUE(openURL(*url));
    EXPECT_EQ(openedURLs(), (std::vector<platform::foundation::URL>{*url}));
    EXPECT_FALSE(platform::foundation::URL::fromString("").has_value());
    // Leaves no opened URL behind for other tests.
    resetOpenedURLs();
}

} // namespace

namespace {

// Takes Return as a default button does.
class DefaultButton : public View {
public:
    explicit DefaultButton(CGRect frame) : View(frame) { }
    bool performKeyEquivalent(const Event& event) override
    {
        // Adds 1 for Return and 0 for another key, so offers that were declined are not counted.
        pressed += event.keyCode == kVK_Return;
        return event.keyCode == kVK_Return;
    }
    int pressed = 0;
};

TEST(WindowKeyEquivalents, AWindowOffersAKeyToTheViewsOfItsContent)
{
    platform::testing::World world;
    auto window = Window::create(CGRectMake(0, 0, 300, 100));
    auto button = std::make_shared<DefaultButton>(CGRectMake(0, 0, 80, 24));
    window->contentView()->addSubview(button);
    EXPECT_TRUE(window->performKeyEquivalent(key(kVK_Return)));
    // The button declines Escape, so the window reports the key as not taken and the count of
    // presses stays at 1.
    EXPECT_FALSE(window->performKeyEquivalent(key(kVK_Escape)));
    EXPECT_EQ(button->pressed, 1);
}

} // namespace

namespace {

TEST_F(TextSystemTest, AContainerWithoutRoomLaysNothingOut)
{
    // No width in one round and no height in the other; either is enough to leave the text without
    // glyphs.
    for (CGSize size : {CGSizeMake(0, 20), CGSizeMake(100, 0)}) {
        LayoutManager layout;
        layout.setAttributedString(AttributedString("Open the guide", Font::system(10)));
        layout.textContainer() = TextContainer{size, 0};
        // The same range that has five glyphs in a container with room.
        EXPECT_EQ(layout.glyphRangeForCharacterRange({9, 5}).length, 0u) << size.width;
        EXPECT_FALSE(layout.firstLayoutFragment().has_value());
    }
}

} // namespace

// TestUnitEditors: the test units' editor views and the process's style.
#include "platform/AudioToolbox/Editors/TestUnitEditors.h"

#include "platform/AppKit/LayoutConstraint.h"
#include "platform/AudioToolbox/AudioUnit.h"
#include "platform/AudioToolbox/UnitFaults.h"
#include "platform/CoreGraphics/DrawingContext.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace platform::audiotoolbox {

namespace {

using appkit::LayoutAttribute;
using appkit::LayoutConstraint;
using appkit::LayoutRelation;

// Chooses an editor style and builds the view that behaves accordingly. makeEditor() constructs
// the view with the unit's name as title, makes it the target of its own button and adds
// constraints for the two styles that have them. From then on the view reacts to hooks: a frame
// change is undone or lays out the controls afresh, entering a window records that it was shown
// and may crash, and a click updates the details state. ownSize() separates the styles with a set
// size from the resizable one.
std::optional<TestEditorStyle>& chosenStyle()
{
    static std::optional<TestEditorStyle> style;
    return style;
}

std::string unitName(AudioUnit unit)
{
    if (!unit || !isOpenInstance(unit))
        return {};
    coreaudio::ObjectReference name = nullptr;
    if (AudioComponentCopyName(AudioComponentInstanceGetComponent(unit), &name) != noErr || !name)
        return {};
    // The call hands over a reference to the name, and adopting it is what keeps it from leaking.
    auto text = coreaudio::adoptObjectReference(&name);
    return text && text->string() ? *text->string() : std::string();
}

void constrain(const std::shared_ptr<appkit::View>& view, LayoutAttribute attribute, LayoutRelation relation,
    CGFloat constant)
{
    LayoutConstraint::make(view, attribute, relation, nullptr, LayoutAttribute::NotAnAttribute, 1, constant)
        ->setActive(true);
}

} // namespace

std::optional<TestEditorStyle> testEditorStyleNamed(std::string_view name)
{
    if (name == "Fixed")
        return TestEditorStyle::Fixed;
    if (name == "Resizable")
        return TestEditorStyle::Resizable;
    if (name == "Pinned")
        return TestEditorStyle::Pinned;
    if (name == "NeverLoads")
        return TestEditorStyle::NeverLoads;
    return std::nullopt;
}

void TestUnitEditors::setStyle(std::optional<TestEditorStyle> style)
{
    chosenStyle() = style;
}

TestEditorStyle TestUnitEditors::style()
{
    // A set style wins; otherwise the environment is read again at each call, and an unknown name
    // is reported on stderr before Fixed is used.
    if (chosenStyle())
        return *chosenStyle();
    if (const char* named = std::getenv("TONARA_AU_EDITOR_STYLE")) {
        if (auto style = testEditorStyleNamed(named))
            return *style;
        std::fprintf(stderr, "TONARA_AU_EDITOR_STYLE names no editor style: %s\n", named);
    }
    return TestEditorStyle::Fixed;
}

std::shared_ptr<appkit::View> TestUnitEditors::makeEditor(TestEditorStyle style, AudioUnit unit)
{
    auto editor = std::make_shared<TestUnitEditorView>(style, unitName(unit));
    // The editor answers its own details button; made, it can be the button's target.
    editor->detailsButton()->setTarget(editor);
    if (style == TestEditorStyle::Resizable) {
        // Left on, the mask would add constraints for the current frame that compete with the
        // ranges below.
        editor->setTranslatesAutoresizingMaskIntoConstraints(false);
        constrain(editor, LayoutAttribute::Width, LayoutRelation::GreaterThanOrEqual, kResizableTestEditorMinimumWidth);
        constrain(editor, LayoutAttribute::Width, LayoutRelation::LessThanOrEqual, kResizableTestEditorMaximumWidth);
        constrain(editor, LayoutAttribute::Height, LayoutRelation::GreaterThanOrEqual, kResizableTestEditorMinimumHeight);
    } else if (style == TestEditorStyle::Pinned) {
        editor->setTranslatesAutoresizingMaskIntoConstraints(false);
        constrain(editor, LayoutAttribute::Width, LayoutRelation::Equal, kPinnedTestEditorSize.width);
        constrain(editor, LayoutAttribute::Height, LayoutRelation::Equal, kPinnedTestEditorSize.height);
    }
    return editor;
}

TestUnitEditorView::TestUnitEditorView(TestEditorStyle style, std::string title)
    : View(CGRectZero)
    , m_style(style)
    , m_title(std::move(title))
    , m_knob(View::create())
    , m_meter(View::create())
    , m_details(appkit::Button::create())
{
    setFlipped(true);
    setWantsLayer(true);
    // The frame stays 0 × 0 and no control is added, but the button exists in this style too, so
    // makeEditor() can set its target.
    if (m_style == TestEditorStyle::NeverLoads)
        return;
    m_details->setTitle("Details");
    m_details->setButtonType(appkit::ButtonType::PushOnPushOff);
    m_details->setAction("toggleShowDetails:");
    addSubview(m_knob);
    addSubview(m_meter);
    addSubview(m_details);
    setFrameSize(ownSize().value_or(kResizableTestEditorSize));
    // viewFrameDidChange() lays out the resizable style only, so the first placement is made here,
    // after the size it depends on.
    placeControls();
}

std::optional<CGSize> TestUnitEditorView::ownSize() const
{
    switch (m_style) {
    case TestEditorStyle::Fixed:
        return kFixedTestEditorSize;
    case TestEditorStyle::Pinned:
        return kPinnedTestEditorSize;
    case TestEditorStyle::NeverLoads:
        return CGSizeMake(0, 0);
    case TestEditorStyle::Resizable:
        break;
    }
    return std::nullopt;
}

void TestUnitEditorView::placeControls()
{
    const CGSize size = frame().size;
    m_knob->setFrame(CGRectMake(20, 48, 64, 64));
    // A fixed editor's meter keeps its place; the resizable one's spans the editor.
    const CGFloat meterWidth = ownSize().value_or(size).width - 124;
    // The 124 taken off the width is 104 to the left of the meter and 20 to its right: a fixed
    // editor of 420 gives 296, a resizable one at 200 gives 76. Widths below 124 clamp to 0.
    m_meter->setFrame(CGRectMake(104, 64, std::max<CGFloat>(meterWidth, 0), 24));
    m_details->setFrame(CGRectMake(20, 128, 72, 20));
}

void TestUnitEditorView::performAction(std::string_view, const appkit::MenuItem&)
{
    // Taken from the button rather than flipped here, so the flag cannot drift from what the
    // button shows.
    m_showsDetails = m_details->state() == appkit::ControlState::On;
    ++m_detailsToggles;
}

void TestUnitEditorView::viewFrameDidChange(CGRect)
{
    // setFrameSize() below comes back into this hook; the flag ends that nested call at once.
    if (m_snappingBack)
        return;
    // The resizable style wants whatever it has, so it is never set back; a fixed editor given 460
    // × 260 returns to 420 × 260.
    const CGSize want = ownSize().value_or(frame().size);
    if (!CGSizeEqualToSize(frame().size, want)) {
        m_snappingBack = true;
        setFrameSize(want);
        m_snappingBack = false;
    }
    if (m_style == TestEditorStyle::Resizable)
        placeControls();
}

void TestUnitEditorView::viewDidMoveToWindow()
{
    if (!window())
        return;
    // Recorded before the possible crash, and kept when the view later leaves the window.
    m_shown = true;
    UnitFaults::crashIfArmed(UnitStep::EditorOpen);
}

void TestUnitEditorView::drawRect(graphics::DrawingContext& context, CGRect) const
{
    const CGSize size = frame().size;
    context.setFillColor({0.16, 0.18, 0.22, 1});
    context.beginPath();
    context.addRect(CGRectMake(0, 0, size.width, size.height));
    context.fillPath();
    context.setFillColor(graphics::Color::white(0.9));
    context.drawText(m_title.empty() ? "Test Editor" : m_title, graphics::Font::system(13, graphics::FontWeight::Medium),
        CGRectMake(20, 14, std::max<CGFloat>(size.width - 40, 0), 18));
    // The knob and meter were never placed in this style, so there is nothing more to paint.
    if (m_style == TestEditorStyle::NeverLoads)
        return;
    context.setFillColor({0.35, 0.62, 0.95, 1});
    context.beginPath();
    context.addEllipse(m_knob->frame());
    context.fillPath();
    context.setFillColor(graphics::Color::white(0.25));
    context.beginPath();
    context.addRoundedRect(m_meter->frame(), 4);
    context.fillPath();
}

} // namespace platform::audiotoolbox

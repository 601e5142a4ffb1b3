// TNQXSystemCheckBoxButton: the check box's info keys, value, measuring, clicks, focus and accessibility, and the
// row content that puts its label beside it.
#include "TNQXSystemCheckBoxButton.h"

#include <algorithm>
#include <mutex>

#include "platform/AppKit/AccessibilityObject.h"
#include "platform/AppKit/StringDrawing.h"
#include "platform/CoreGraphics/DrawingContext.h"

#include "QXClasses.h"
#include "QXElement.h"
#include "QXMarkupBuilder.h"
#include "QXMarkupFont.h"
#include "QXMarkupLabel.h"
#include "QXObjectFromInfo.h"
#include "TNQXSystemCheckBoxLabelView.h"

using platform::appkit::ButtonCell;
using platform::appkit::ButtonType;
using platform::appkit::CellImagePosition;
using platform::graphics::Color;
using platform::graphics::DrawingContext;
using platform::graphics::Font;
using platform::foundation::Value;

namespace {

// What the platform's layout gives a control that should neither pull nor resist much.
constexpr float kLowPriority = 250;
// The layer redraws while the view is resized, so the box stays centred as it grows.
constexpr int64_t kRedrawDuringViewResize = 1;

// Reduces a number of any size to the three states the cell is given here: -5 becomes -1, 0 stays
// 0 and 12 becomes 1.
int64_t signOf(int64_t value)
{
    return value > 0 ? 1 : value < 0 ? -1 : 0;
}

} // namespace

// The cell is made a three-state switch before any info arrives, so a box that has had no
// vlSetInfo() can already be measured and drawn. The title is still empty here, so updateTitle()
// chooses the image-only layout.
TNQXSystemCheckBoxButton::TNQXSystemCheckBoxButton(CGRect frame) : QXView(frame)
{
    m_buttonCell.setButtonType(ButtonType::Switch);
    m_buttonCell.setAllowsMixedState(true);
    updateTitle();
}

platform::Result<void> TNQXSystemCheckBoxButton::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    // The base goes first, and its failure is returned before the cell is touched, so the old
    // title and font stay as they were.
    if (auto done = QXView::vlSetInfo(info); !done)
        return done;
    m_buttonCell.setButtonType(ButtonType::Switch);
    m_buttonCell.setAllowsMixedState(true);
    // Stored before updateTitle() runs, as that copies the member into the cell and picks the
    // image position from it.
    m_checkboxTitle = info->stringForKey("qxTitle");
    updateTitle();
    // A missing size, or one that is not a number, leaves the cell's present font alone rather
    // than resetting it.
    if (const Value* size = info->objectForKey("qxFontSize"); size && size->isNumber())
        m_buttonCell.setFont(Font::system(size->doubleValue().value_or(ButtonCell::kSystemFontSize)));
    setContentHuggingPriority(kLowPriority, false);
    setContentCompressionResistancePriority(kLowPriority, false);
    setClipsToBounds(false);
    setLayerContentsRedrawPolicy(kRedrawDuringViewResize);
    // Measuring comes after both the title and the font are in the cell, since the size depends on
    // them.
    vlUpdateContentSize();
    setNeedsDisplay(true);
    return {};
}

// Keeps the cell's title and image position in step. vlMeasureContentSize() takes the position
// from the cell but the text from m_checkboxTitle, so a change to that member has to be followed
// by this call.
void TNQXSystemCheckBoxButton::updateTitle()
{
    m_buttonCell.setTitle(m_checkboxTitle);
    m_buttonCell.setImagePosition(m_checkboxTitle.empty() ? CellImagePosition::ImageOnly : CellImagePosition::ImageLeft);
}

// The box and title rectangles are worked out from the bounds at each draw, so a new frame needs a
// redraw even when the title is the same.
void TNQXSystemCheckBoxButton::viewFrameDidChange(CGRect oldFrame)
{
    QXView::viewFrameDidChange(oldFrame);
    updateTitle();
    setNeedsDisplay(true);
}

// Compares signs, not numbers: going from 3 to 7 is no change, asks for no redraw and returns
// false. This is the path from the model to the box, so unlike performClick() it writes nothing
// back.
bool TNQXSystemCheckBoxButton::vlSetViewValue(const std::optional<Value>& value)
{
    // A Boolean is a number here too: settings bound to a Boolean show as on and off.
    int64_t number = 0;
    // No value, a value of another type, or a number that gives no integer leaves 0, which shows
    // as off.
    if (value && (value->isNumber() || value->isBoolean()))
        number = value->integerValue().value_or(0);
    const int64_t state = signOf(number);
    if (state == m_buttonCell.state())
        return false;
    // The state is held twice, in the cell, which drawing, clicks and vlViewValue() read, and
    // through setState(). Both are set together here and in performClick(), so that they agree.
    m_buttonCell.setState(state);
    setState(state);
    setNeedsDisplay(true);
    return true;
}

// Gives back the state, not the number that was set: after a value of -5 this reads -1.
std::optional<QXView::Value> TNQXSystemCheckBoxButton::vlViewValue() const
{
    return Value(m_buttonCell.state());
}

// Measures with a fresh cell, so the live cell's state and highlight play no part and a const call
// changes nothing. A cell setting that affects the size has to be copied here too. A cell needing
// 90 by 16 gives 90 by 20, and one needing 14 by 14 gives 20 by 20.
CGSize TNQXSystemCheckBoxButton::vlMeasureContentSize() const
{
    ButtonCell scratch;
    scratch.setButtonType(ButtonType::Switch);
    scratch.setAllowsMixedState(true);
    scratch.setTitle(m_checkboxTitle);
    scratch.setImagePosition(m_buttonCell.imagePosition());
    scratch.setFont(m_buttonCell.effectiveFont());
    const CGSize size = scratch.cellSize();
    return {std::max(size.width, kMinimumSide), std::max(size.height, kMinimumSide)};
}

// Tells the markup view first and the control second. The redraw is needed because drawRect()
// shows a disabled box at half opacity.
void TNQXSystemCheckBoxButton::vlSetEnabled(bool enabled)
{
    QXView::vlSetEnabled(enabled);
    setEnabled(enabled);
    setNeedsDisplay(true);
}

// Returning early when nothing changes matters to the label's drag tracking, which calls this for
// every event and would otherwise ask for a redraw each time.
void TNQXSystemCheckBoxButton::setHighlighted(bool highlighted)
{
    if (m_buttonCell.isHighlighted() == highlighted)
        return;
    m_buttonCell.setHighlighted(highlighted);
    setNeedsDisplay(true);
}

void TNQXSystemCheckBoxButton::performClick()
{
    if (!isEnabled())
        return;
    // The platform's three-state order would go from off to mixed; a person
    // clicking a box that is off means on, so mixed stays a state the model shows.
    const int64_t next = m_buttonCell.state() == 1 ? 0 : 1;
    // The new state must be in the cell before toggleValue() runs, because that reads the value to
    // write from the cell and takes no argument.
    m_buttonCell.setState(next);
    setState(next);
    setNeedsDisplay(true);
    toggleValue();
}

// The model is given an integer, not a Boolean: 1 or 0 after a click. Called by itself while the
// box is mixed, it would send -1. The outcome of the edit is not passed on to the caller.
void TNQXSystemCheckBoxButton::toggleValue()
{
    (void)vlHelper().editModelValue(Value(m_buttonCell.state()), true);
}

bool TNQXSystemCheckBoxButton::keyFocusAllowed() const
{
    // The helper lookup takes a view that is not const, hence the cast; the element is only read
    // here and in the accessibility methods below. With no element, or one without info, the key
    // counts as true and the enabled state alone decides.
    const QXElement* element = vlHelperMaybe(const_cast<TNQXSystemCheckBoxButton&>(*this));
    if (element && element->info() && !element->info()->boolForKey("qxCanBecomeKeyView", true))
        return false;
    return isEnabled();
}

bool TNQXSystemCheckBoxButton::acceptsFirstResponder() const
{
    // A button takes the keyboard focus unless told otherwise.
    return keyFocusAllowed();
}

// Being a key view also needs the base's consent, whereas acceptsFirstResponder() settles for the
// box's own answer.
bool TNQXSystemCheckBoxButton::canBecomeKeyView() const
{
    return keyFocusAllowed() && QXView::canBecomeKeyView();
}

void TNQXSystemCheckBoxButton::mouseDown(const platform::appkit::Event& event)
{
    if (!isEnabled())
        return;
    // The highlight lasts exactly as long as the tracking. It is cleared before the click, so the
    // new state is drawn without it, and also when the pointer is released elsewhere and nothing
    // is clicked.
    setHighlighted(true);
    const bool inside = cell().trackMouse(event, bounds(), *this, true);
    setHighlighted(false);
    if (inside)
        performClick();
}

// Paints in layers: the filled box, a border when it is off, the mark, then the title. The save
// and restore around them let the disabled opacity cover all of these without leaking into later
// drawing.
void TNQXSystemCheckBoxButton::drawRect(DrawingContext& context, CGRect dirty) const
{
    QXView::drawRect(context, dirty);
    const CGRect box = m_buttonCell.switchBoxRect(bounds());
    const int64_t state = m_buttonCell.state();
    const bool marked = state != 0;
    const Color accent {0.0, 0.478, 1.0, 1};
    context.save();
    if (!isEnabled())
        context.setAlpha(0.5);
    // On and mixed share the accent fill and differ only in their mark. While highlighted, the
    // accent turns a darker blue and the white of an off box turns light grey.
    Color fill = marked ? accent : Color {1, 1, 1, 1};
    if (m_buttonCell.isHighlighted())
        fill = marked ? Color {0.0, 0.38, 0.82, 1} : Color {0.85, 0.85, 0.85, 1};
    context.setFillColor(fill);
    context.beginPath();
    context.addRoundedRect(box, 3);
    context.fillPath();
    if (!marked) {
        context.setStrokeColor(Color {0, 0, 0, 0.35});
        context.setLineWidth(1);
        context.beginPath();
        // Half a point in on each side keeps the whole of the one-point stroke inside the box. The
        // radius drops by the same half point, from 3 to 2.5, so the border's corners follow the
        // fill's.
        context.addRoundedRect(CGRectInset(box, 0.5, 0.5), 2.5);
        context.strokePath();
    }
    // Views draw from their top left, y downwards, whatever their flipping.
    auto at = [&](CGFloat x, CGFloat y) {
        // Marks are given as fractions of the box, so they scale with it: in a box at (2, 3) with
        // sides of 16, at(0.25, 0.5) is the point (6, 11).
        return CGPointMake(box.origin.x + x * box.size.width, box.origin.y + y * box.size.height);
    };
    context.setStrokeColor(Color {1, 1, 1, 1});
    context.setLineWidth(2);
    context.beginPath();
    // A tick of three points for on, a level dash for mixed. Off takes neither branch, so the path
    // just begun stays empty and is never stroked.
    if (state > 0) {
        context.moveTo(at(0.25, 0.52));
        context.lineTo(at(0.43, 0.7));
        context.lineTo(at(0.76, 0.3));
        context.strokePath();
    } else if (state < 0) {
        context.moveTo(at(0.27, 0.5));
        context.lineTo(at(0.73, 0.5));
        context.strokePath();
    }
    // An empty title rectangle skips the text. The font is the cell's effective one, the same that
    // measuring uses, so the text fits the size that was asked for.
    if (const CGRect title = m_buttonCell.titleRect(bounds()); !CGRectIsEmpty(title)) {
        platform::appkit::StringAttributes attributes;
        attributes.font = m_buttonCell.effectiveFont();
        attributes.verticalAlignment = 0.5;
        platform::appkit::drawString(context, m_checkboxTitle, attributes, title);
    }
    context.restore();
}

std::string TNQXSystemCheckBoxButton::accessibilityRole() const
{
    return platform::appkit::kAccessibilityCheckBoxRole;
}

// The first answer wins: the markup's own title, then whatever the base view was told, then the
// box's visible title. A box with none of these has no label.
std::optional<std::string> TNQXSystemCheckBoxButton::accessibilityLabel() const
{
    if (const QXElement* element = vlHelperMaybe(const_cast<TNQXSystemCheckBoxButton&>(*this)))
        if (auto title = element->axTitle())
            return title;
    if (auto told = QXView::accessibilityLabel())
        return told;
    // A button is read out by its title.
    if (!m_checkboxTitle.empty())
        return m_checkboxTitle;
    return std::nullopt;
}

std::optional<std::string> TNQXSystemCheckBoxButton::accessibilityHelp() const
{
    if (const QXElement* element = vlHelperMaybe(const_cast<TNQXSystemCheckBoxButton&>(*this)))
        if (auto help = element->axHelp())
            return help;
    return QXView::accessibilityHelp();
}

std::optional<QXView::Value> TNQXSystemCheckBoxButton::accessibilityValue() const
{
    // What its markup says it reads as ("Enabled" for a switched-on setting), else the checked value itself.
    if (const QXElement* element = vlHelperMaybe(const_cast<TNQXSystemCheckBoxButton&>(*this)))
        if (auto said = element->axValue())
            return said;
    // Without a text from the markup this is the number 1, 0 or -1.
    return vlViewValue();
}

// Takes the same path as a click, the write to the model included. False tells the caller that a
// disabled box did nothing.
bool TNQXSystemCheckBoxButton::accessibilityPerformPress()
{
    if (!isEnabled())
        return false;
    performClick();
    return true;
}

std::vector<QXMarkupNode> checkBoxRowContent(
    const QXMarkupNode& checkBox, const std::optional<std::string>& labelText, double fontSize)
{
    if (!labelText)
        return QXMarkupBuilder::buildBlock(checkBox);
    // The label's node names a class that must be registered before a view can be made from it.
    // Repeated calls cost little, as the registration runs once.
    TNQXRegisterSystemCheckBox();
    const QXMarkupNode label = QXMarkupLabel::label(*labelText)
                                   .attribute("nsClass", Value(QXClass("TNQXSystemCheckBoxLabelView")))
                                   .attribute("qxFont", QXMarkupFont {fontSize, platform::graphics::kFontWeightRegular}.infoValue())
                                   .attribute("qxCanMoveWindow", false)
                                   .attribute("axIsIgnored", true)
                                   .fitContent(true, true);
    // The label's view searches its superview's subviews for the box to click, so the two nodes
    // have to end up as siblings.
    return QXMarkupBuilder::buildBlock(checkBox, label);
}

void TNQXRegisterSystemCheckBox()
{
    static std::once_flag registered;
    // Later calls pass straight through, so each user of the box may call this without checking.
    // Each factory makes a new view every time it is run.
    std::call_once(registered, [] {
        QXRegisterInfoClass("TNQXSystemCheckBoxButton", [] { return std::make_shared<TNQXSystemCheckBoxButton>(); });
        QXRegisterInfoClass("TNQXSystemCheckBoxLabelView", [] { return std::make_shared<TNQXSystemCheckBoxLabelView>(); });
    });
}

// PXEditableLabel: editing in place, its buttons and their hover, the field's style, focus ring and size.
#include "PXEditableLabel.h"

#include "MWAppThemeCenter.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXObjectFromInfo.h"
#include "QXPainter.h"
#include "QXStringPainter.h"

#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Cursor.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/GraphicsContext.h"

#include <algorithm>
#include <cmath>

using platform::appkit::Event;
using platform::appkit::FieldEditor;
using platform::appkit::LayoutAttribute;
using platform::appkit::LayoutConstraint;
using platform::appkit::LayoutRelation;
using platform::appkit::SymbolImage;
using platform::appkit::TextField;
using platform::appkit::TextMovement;
using platform::appkit::View;
using platform::graphics::Color;

namespace {

// Used by both the constraints and placeParts, which must agree on the space between field and
// buttons.
constexpr CGFloat kFieldGap = 4;
constexpr CGFloat kFieldDrop = 2;
constexpr double kHoverAlpha = 1;
constexpr double kRestAlpha = 0.5;

// Makes an equality constraint. The priority is set before activation, so a weaker constraint
// never takes part in the layout at the wrong strength.
std::shared_ptr<LayoutConstraint> activated(const std::shared_ptr<View>& first, LayoutAttribute firstAttribute,
    const std::shared_ptr<View>& second, LayoutAttribute secondAttribute, CGFloat constant = 0, float priority = 1000)
{
    auto constraint = LayoutConstraint::make(first, firstAttribute, LayoutRelation::Equal, second, secondAttribute, 1, constant);
    constraint->setPriority(priority);
    constraint->setActive(true);
    return constraint;
}

} // namespace

// MARK: - PXLabelButton

PXLabelButton::PXLabelButton(std::string symbolName)
    : Button(CGRectMake(0, 0, kSize, kSize)), m_symbolName(std::move(symbolName))
{
}

void PXLabelButton::setEnabled(bool enabled)
{
    // refreshButtons calls this for each event it handles, so an unchanged state must not cost a
    // redraw.
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    setNeedsDisplay(true);
}

void PXLabelButton::setSymbolColor(Color color)
{
    // The hover code sets the colour again and again; the symbol is rebuilt only when the colour
    // really differs.
    if (m_style && m_style->hierarchicalColor == color)
        return;
    m_style = PXSymbolStyle{"headline", "large", color};
    // The headline's size, a third larger at the large scale, its layers in the one colour.
    auto symbol = SymbolImage::systemSymbol(m_symbolName);
    // An unknown symbol name leaves no image, and drawRect then draws nothing.
    m_image = symbol ? symbol->withConfiguration({kHeadlinePointSize * 4 / 3, platform::graphics::kFontWeightSemibold, {color}})
                     : nullptr;
    setNeedsDisplay(true);
}

void PXLabelButton::mouseDown(const Event&)
{
    // The click fires on the press itself, without waiting for the release.
    if (m_enabled)
        performClick();
}

void PXLabelButton::drawRect(platform::graphics::DrawingContext& context, CGRect) const
{
    if (!m_image || !m_style)
        return;
    const CGSize size = m_image->size();
    // The image is shrunk to fit but never enlarged. A 20 by 10 image in a 16 by 16 button gets
    // scale 0.8, so it is drawn 16 by 8, 4 points from the top and bottom.
    const CGFloat scale = std::min({1.0, bounds().size.width / size.width, bounds().size.height / size.height});
    const CGSize drawn = CGSizeMake(size.width * scale, size.height * scale);
    const CGRect rect = CGRectMake((bounds().size.width - drawn.width) / 2, (bounds().size.height - drawn.height) / 2,
        drawn.width, drawn.height);
    // A disabled button draws as it rests.
    m_image->draw(context, rect, platform::graphics::CompositeOperation::SourceOver, m_enabled ? 1 : kRestAlpha,
        m_style->hierarchicalColor);
}

// MARK: - PXTitleTextField

PXTitleTextField::PXTitleTextField(CGRect frame) : TextField(frame)
{
    // A name too long loses its middle (displayedTitle): both ends tell names apart best.
    setLineBreakMode(platform::appkit::LineBreakMode::Clipping);
    setWraps(false);
    setEditable(false);
    setSelectable(false);
    setBezeled(false);
    setDrawsBackground(false);
}

void PXTitleTextField::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    m_info = info;
    // Styled without any style names for now; drawRect applies the current ones before each
    // drawing.
    applyFieldStyle({});
    setContentCompressionResistancePriority(500, false);
}

// Runs on each drawing and when editing starts, so it must stand being repeated. Colours and
// alignment are reset first, so nothing lingers from an earlier style; font and text colour stay
// as they were if the new style has no text painter.
void PXTitleTextField::applyFieldStyle(const std::vector<std::string>& styles)
{
    if (!m_info)
        return;
    auto styled = m_info->infoWithStyles(styles);
    m_insertionPoint.reset();
    if (auto insertion = styled->colorForKey("qxInsertionPointColor"))
        m_insertionPoint = QXPainter::color(*insertion);
    if (auto selection = styled->colorForKey("qxSelectionColor"))
        m_selection = QXPainter::color(*selection);
    else
        m_selection.reset();
    m_styleAlignment = Alignment::Natural;
    if (auto painter = QXPainter::painterForKey(*styled, "qxTextPainter"); painter && *painter) {
        if (auto* text = dynamic_cast<QXStringPainter*>(painter->get())) {
            setFont(text->attributes.font);
            setTextColor(text->attributes.color);
            // Only an alignment the markup names counts; otherwise the field keeps the natural
            // one, whatever the painter's attribute holds.
            if (auto markup = styled->childInfoForKey("qxTextPainter"); markup && markup->hasKey("qxHAlign")) {
                const CGFloat along = text->attributes.horizontalAlignment;
                // The position runs from left to right: 0.2 gives left, 0.25 to 0.75 centre, and
                // 0.8 right.
                m_styleAlignment = along < 0.25 ? Alignment::Left : along > 0.75 ? Alignment::Right : Alignment::Center;
            }
        }
    }
    m_background.reset();
    if (auto back = styled->painterForKey("qxBackPainter"); back && back->fillColor)
        m_background = QXPainter::color(*back->fillColor);
    const auto owner = window();
    // The field editor comes with the focus, before the window names the field its first responder.
    const bool focused = m_editor || (owner && owner->firstResponder().get() == this);
    // While focused the text sits at the left, whatever the style says. m_styleAlignment keeps the
    // styled value so that resignFirstResponder can bring it back.
    m_alignment = focused ? Alignment::Left : m_styleAlignment;
    if (m_editor) {
        if (m_insertionPoint)
            m_editor->setInsertionPointColor(*m_insertionPoint);
        if (m_selection) {
            // The selection colour is merged into the editor's attributes, so the others it has
            // set survive.
            auto selected = m_editor->selectedTextAttributes();
            selected[platform::appkit::kBackgroundColorAttributeName] = *m_selection;
            m_editor->setSelectedTextAttributes(std::move(selected));
        }
    }
}

namespace {

// The number of bytes of the UTF-8 character that starts at `at`.
size_t characterLength(const std::string& text, size_t at)
{
    // Bytes of the form 10xxxxxx continue a character, so "é" (C3 A9) has length 2. The length is
    // at least 1 even on a stray continuation byte, which keeps the caller's loop moving forward.
    size_t length = 1;
    while (at + length < text.size() && (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80)
        ++length;
    return length;
}

} // namespace

// Returns the whole text if it fits, otherwise the longest version found with an ellipsis in the
// middle. It measures a candidate for each character added, always with the field's current font
// and width.
std::string PXTitleTextField::displayedTitle() const
{
    const std::string& text = stringValue();
    const CGFloat room = bounds().size.width - 2 * kHorizontalInset;
    if (measure(text, font()).width <= room)
        return text;
    static constexpr std::string_view kEllipsis = "…";
    // Whole characters, taken from the front and the back in turn while the two ends and the ellipsis fit.
    std::vector<size_t> starts;
    for (size_t at = 0; at < text.size(); at += characterLength(text, at))
        starts.push_back(at);
    size_t head = 0;
    size_t tail = 0;
    // The fallback when not even one character fits beside the ellipsis; it may itself be wider
    // than the room, which drawRect allows for.
    std::string best(kEllipsis);
    // For "abcdef" the candidates are "a…", "a…f", "ab…f", "ab…ef" and so on. If "ab…ef" is the
    // first that is too wide, the result is "ab…f".
    while (head + tail < starts.size()) {
        const bool front = head <= tail;
        const size_t nextHead = head + (front ? 1 : 0);
        const size_t nextTail = tail + (front ? 0 : 1);
        // A text of one character has no second start to cut at, so the whole text is taken.
        const std::string start = text.substr(0, nextHead < starts.size() ? starts[nextHead] : text.size());
        const std::string end = nextTail ? text.substr(starts[starts.size() - nextTail]) : std::string();
        std::string candidate = start + std::string(kEllipsis) + end;
        if (measure(candidate, font()).width > room)
            break;
        best = std::move(candidate);
        head = nextHead;
        tail = nextTail;
    }
    return best;
}

CGRect PXTitleTextField::focusRingMaskBounds() const
{
    const auto parent = superview();
    if (!parent)
        return bounds();
    // The ring goes around the whole parent, not just the field, so the parent's bounds are
    // converted into the field's coordinates. The left edge moves out by 4 while the right edge
    // stays where it was.
    const CGRect around = convertRectFromView(parent->bounds(), parent.get());
    return CGRectMake(around.origin.x - 4, around.origin.y, around.size.width + 4, around.size.height);
}

void PXTitleTextField::drawFocusRingMask(platform::graphics::DrawingContext& context) const
{
    auto base = QXInfo::infoForKey("BaseControlView");
    if (!base)
        return;
    auto painter = QXPainter::painterForKey(*base, "qxFocusRingPainter");
    if (!painter || !*painter)
        return;
    // The painter is given no context, so the borrowed one is made current for as long as the
    // scope lives.
    platform::graphics::GraphicsContext::Scope scope(platform::graphics::GraphicsContext::borrowing(&context));
    (*painter)->drawInRect(focusRingMaskBounds(), std::nullopt);
}

CGSize PXTitleTextField::intrinsicContentSize() const
{
    if (!m_editor)
        return TextField::intrinsicContentSize();
    // The text as the editor lays it out, in a box no line of a title reaches.
    const CGSize text = platform::appkit::sizeWithString(m_editor->string(), m_editor->font(), CGRectMake(0, 0, 1000, 10000),
        platform::appkit::kLineBreakByWordWrapping);
    const CGSize inset = m_editor->textContainerInset();
    const CGFloat padding = m_editor->textContainer().lineFragmentPadding;
    // Inset and padding count on both sides, the padding in width only. Text 80 wide with an inset
    // of 2 and a padding of 5 gives 80 + 4 + 10 = 94.
    return CGSizeMake(std::min<CGFloat>(text.width, 1000) + 2 * inset.width + 2 * padding,
        std::min<CGFloat>(text.height, 10000) + 2 * inset.height);
}

void PXTitleTextField::giveUpFocus()
{
    // If the window names the field its first responder, the window has to drop it, or its record
    // would go stale. Otherwise the field resigns directly, which still ends an edit the editor
    // has open.
    if (const auto shown = window(); shown && shown->firstResponder().get() == this)
        (void)shown->makeFirstResponder(nullptr);
    else
        (void)resignFirstResponder();
}

void PXTitleTextField::keyDown(const Event& event)
{
    // Return is taken before the field editor sees the key, so it ends the edit and no line break
    // enters the title.
    if (event.charactersIgnoringModifiers == "\r") {
        giveUpFocus();
        return;
    }
    if (m_editor)
        m_editor->keyDown(event);
    else
        TextField::keyDown(event);
}

bool PXTitleTextField::becomeFirstResponder()
{
    auto owner = window();
    // Without a window or while not editable no editor is attached; the field then accepts focus
    // only if its text can be selected.
    if (!owner || !isEditable())
        return isSelectable();
    auto editor = FieldEditor::forWindow(*owner);
    editor->setFont(font());
    auto self = std::static_pointer_cast<PXTitleTextField>(shared_from_this());
    // The pointer shares ownership with the field but points at its client part, so the editor's
    // client cannot dangle.
    editor->attach(*this, bounds(), std::shared_ptr<FieldEditorClient>(self, this));
    editor->setString(stringValue());
    editor->selectAll();
    m_editor = std::move(editor);
    // Must follow the assignment of m_editor: only then do the insertion point and selection
    // colours reach the editor and does the text count as focused.
    applyFieldStyle(m_styles ? m_styles() : std::vector<std::string>{});
    return true;
}

bool PXTitleTextField::resignFirstResponder()
{
    // If the base class refuses, the editor stays attached and the edit goes on.
    if (!TextField::resignFirstResponder())
        return false;
    // The editor is moved out of the member before it is detached, so a call that comes back into
    // the field meanwhile finds no editor and does not end the edit twice. Its text is copied into
    // the field before that link is gone.
    if (auto editor = std::move(m_editor)) {
        m_editor.reset();
        setStringValue(editor->string());
        editor->detach();
    }
    m_alignment = m_styleAlignment;
    setNeedsDisplay(true);
    // Told last, when the field already holds the final text and has no editor.
    if (m_didEndEditing)
        m_didEndEditing();
    return true;
}

void PXTitleTextField::drawRect(platform::graphics::DrawingContext& context, CGRect) const
{
    // Styles can change between drawings, for example with the window, so they are asked for each
    // time. Drawing is const, hence the cast.
    const_cast<PXTitleTextField*>(this)->applyFieldStyle(m_styles ? m_styles() : std::vector<std::string>{});
    const CGRect area = bounds();
    if (m_background) {
        context.setFillColor(*m_background);
        context.beginPath();
        context.addRect(area);
        context.fillPath();
    }
    // The field editor draws the text while it edits.
    if (m_editor)
        return;
    const CGRect inner = CGRectInset(area, kHorizontalInset, 0);
    const std::string shown = displayedTitle();
    // Capped because a lone ellipsis can be wider than the field. With 100 points of room and text
    // 60 wide, centring moves it by 20 and right alignment by 40; natural alignment starts at the
    // left.
    const CGFloat width = std::min(measure(shown, font()).width, inner.size.width);
    CGFloat x = inner.origin.x;
    if (m_alignment == Alignment::Center)
        x += (inner.size.width - width) / 2;
    else if (m_alignment == Alignment::Right)
        x += inner.size.width - width;
    context.setFillColor(textColor());
    context.drawText(shown, font(), CGRectMake(x, inner.origin.y, width, inner.size.height));
}

bool PXTitleTextField::fieldEditorDoCommand(FieldEditor&, std::string_view command)
{
    // Without a cancel callback the command is reported as not handled.
    if (command == "cancelOperation:" && m_cancel) {
        m_cancel();
        return true;
    }
    if (command == "insertNewline:") {
        giveUpFocus();
        return true;
    }
    return false;
}

void PXTitleTextField::fieldEditorTextDidChange(FieldEditor& editor)
{
    // The field's own string follows each change, so code that reads it during the edit gets the
    // typed text and not the old one.
    setStringValue(editor.string());
    if (m_textDidChange)
        m_textDidChange(editor.string());
}

void PXTitleTextField::fieldEditorEndEditing(FieldEditor&, TextMovement)
{
    // An end that comes from the editor takes the same path as Return, so the text is stored and
    // the callback runs either way.
    giveUpFocus();
}

// MARK: - PXEditableLabel

void PXEditableLabel::registerInfoClass()
{
    QXRegisterInfoClass("PXEditableLabel", [] { return std::make_shared<PXEditableLabel>(); });
}

PXEditableLabel::PXEditableLabel()
    : m_field(std::make_shared<PXTitleTextField>())
    , m_buttons(std::make_shared<PXDrawView>())
    , m_stack(std::make_shared<platform::appkit::StackView>())
    , m_editButton(std::make_shared<PXLabelButton>("pencil.circle.fill"))
    , m_confirmButton(std::make_shared<PXLabelButton>("checkmark.circle.fill"))
    , m_cancelButton(std::make_shared<PXLabelButton>("xmark.circle.fill"))
{
    m_stack->setOrientation(platform::appkit::UserInterfaceLayoutOrientation::Horizontal);
    m_stack->setSpacing(0);
    m_stack->setAlignment(LayoutAttribute::CenterY);
    m_stack->setDistribution(platform::appkit::StackViewDistribution::FillProportionally);
    m_confirmButton->setHidden(true);
    m_cancelButton->setHidden(true);
}

platform::Result<void> PXEditableLabel::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    // A failure of the base class is passed on before any subview is added or setting read.
    auto taken = QXView::vlSetInfo(info);
    if (!taken)
        return taken;
    m_nilWhenEmpty = info->boolForKey("qxNilWhenEmpty", false);
    m_labelDescription = info->stringForKey("pxLabelDescription", "Label");
    setContentHuggingPriority(1000, true);
    // Added here, not when made: a view being made has no owner yet for its subviews to point back to.
    const bool first = !m_field->superview();
    // This method can run again with new info. Subviews, targets, callbacks and lasting
    // constraints are set up once; tool tips, styles and images below are renewed each time.
    if (first) {
        addSubview(m_field);
        addSubview(m_buttons);
        m_buttons->addSubview(m_stack);
        const struct {
            const std::shared_ptr<PXLabelButton>& button;
            const char* action;
            std::string toolTip;
        } buttons[] = {
            {m_cancelButton, "cancelEdit:", cancelButtonToolTip()},
            {m_confirmButton, "confirmEdit:", confirmButtonToolTip()},
            {m_editButton, "beginEdit:", editButtonToolTip()},
        };
        for (const auto& entry : buttons) {
            entry.button->setTarget(std::static_pointer_cast<PXEditableLabel>(shared_from_this()));
            entry.button->setAction(entry.action);
            m_stack->addArrangedSubview(entry.button);
            // Square: as wide as high.
            activated(entry.button, LayoutAttribute::Width, entry.button, LayoutAttribute::Height);
        }
        // The field is owned by the label and stores these callbacks, so a strong pointer in them
        // would be a cycle that keeps both alive. Each callback does nothing once the label is
        // gone.
        std::weak_ptr<View> weak = weak_from_this();
        auto label = [weak] { return std::static_pointer_cast<PXEditableLabel>(weak.lock()); };
        m_field->setTextDidChange([label](const std::string& text) {
            if (auto self = label())
                self->textDidChange(text);
        });
        m_field->setDidEndEditing([label] {
            if (auto self = label())
                self->textDidEndEditing();
        });
        m_field->setCancelOperation([label] {
            if (auto self = label())
                self->cancelOperation();
        });
        m_field->setStylesProvider([label] {
            auto self = label();
            return self ? self->vlHelper().styles() : std::vector<std::string>{};
        });
        auto self = shared_from_this();
        activated(m_field, LayoutAttribute::CenterY, self, LayoutAttribute::CenterY, kFieldDrop);
        // Just below the default priority of 1000, so the field's height gives way if it conflicts
        // with a required constraint.
        activated(m_field, LayoutAttribute::Height, self, LayoutAttribute::Height, 0, 999);
        activated(m_buttons, LayoutAttribute::CenterY, self, LayoutAttribute::CenterY);
        activated(m_buttons, LayoutAttribute::Height, self, LayoutAttribute::Height);
    }
    for (const auto& [button, tip] : {std::pair {m_cancelButton, cancelButtonToolTip()},
             std::pair {m_confirmButton, confirmButtonToolTip()}, std::pair {m_editButton, editButtonToolTip()}})
        button->setToolTip(tip);
    m_field->vlSetInfo(info);
    if (auto given = m_buttons->vlSetInfo(info); !given)
        return given;
    m_buttons->setContentHuggingPriority(1000, false);
    refreshButtonImages(nullptr);
    updateConstraints();
    return {};
}

// The markup's colour for the current styles wins; the theme decides only when the markup names
// none.
Color PXEditableLabel::buttonColor()
{
    if (const auto& info = vlInfo())
        if (auto color = info->colorForKey("buttonColor", vlHelper().styles()))
            return QXPainter::color(*color);
    // Dark grey on the light theme; white on any other.
    return MWAppThemeCenter::sharedCenter().themeInUse() == MWAppThemeLight ? Color::grey(1.0 / 3) : Color::white();
}

void PXEditableLabel::refreshButtonImages(const PXLabelButton* hovered)
{
    const Color base = buttonColor();
    for (const auto& button : {m_cancelButton, m_confirmButton, m_editButton}) {
        Color color = base;
        // The hover factor multiplies the alpha the colour already has: a base of 0.8 stays 0.8
        // under the pointer and becomes 0.4 at rest. With no hovered button all three rest.
        color.alpha = base.alpha * (button.get() == hovered ? kHoverAlpha : kRestAlpha);
        button->setSymbolColor(color);
    }
}

bool PXEditableLabel::locked()
{
    // A label never bound has no lock.
    auto* helper = vlHelperMaybe(*this);
    return helper && helper->isLocked();
}

std::optional<PXEditableLabel::Value> PXEditableLabel::vlViewValue() const
{
    // With qxNilWhenEmpty an empty field counts as no value; otherwise it is an empty string.
    if (m_nilWhenEmpty && m_field->stringValue().empty())
        return std::nullopt;
    return Value(m_field->stringValue());
}

bool PXEditableLabel::vlSetViewValue(const std::optional<Value>& value)
{
    // The user's typing is not overwritten by the model it is being written to.
    if (m_editing)
        return false;
    // A missing value or one that is no string leaves the shown text as it is. Parts are placed
    // again only when the text really changes.
    const std::string* text = value ? value->string() : nullptr;
    if (text && *text != m_field->stringValue()) {
        m_field->setStringValue(*text);
        placeParts();
    }
    return false;
}

bool PXEditableLabel::vlUpdateCustom()
{
    // When not editable or locked, all three buttons are hidden. Otherwise the edit button shows
    // at rest, and confirm and cancel show during an edit.
    const bool usable = m_editable && !locked();
    const bool wasShown[] = {!m_editButton->isHidden(), !m_confirmButton->isHidden()};
    m_editButton->setHidden(!usable || m_editing);
    m_confirmButton->setHidden(!usable || !m_editing);
    m_cancelButton->setHidden(!usable || !m_editing);
    // wasShown holds the opposite of hidden, so equal values mean the button has just changed. The
    // cancel button always changes together with confirm and needs no check of its own.
    if (wasShown[0] == m_editButton->isHidden() || wasShown[1] == m_confirmButton->isHidden())
        placeParts();
    auto& application = platform::appkit::Application::shared();
    // Hover can only be judged from an event, so without a current one the button colours stay as
    // they are.
    if (auto event = application.currentEvent())
        refreshButtons(*event);
    m_field->setNeedsDisplay(true);
    return true;
}

void PXEditableLabel::updateTrackingAreas()
{
    // Loops over a copy, because removing an area alters the list.
    for (const auto& area : std::vector(trackingAreas()))
        removeTrackingArea(area);
    using namespace platform::appkit;
    addTrackingArea({frame(), kTrackingMouseEnteredAndExited | kTrackingMouseMoved | kTrackingCursorUpdate | kTrackingActiveInKeyWindow,
        weak_from_this(), {}});
}

void PXEditableLabel::refreshButtons(const Event& event)
{
    const auto parent = superview();
    if (!parent)
        return;
    const bool isLocked = locked();
    for (const auto& button : {m_cancelButton, m_confirmButton, m_editButton})
        button->setEnabled(!isLocked);
    std::shared_ptr<View> hit;
    if (!isLocked)
        hit = hitTest(parent->convertPointFromView(event.locationInWindow, nullptr));
    const PXLabelButton* hovered = nullptr;
    if (hit) {
        for (const auto& button : {m_cancelButton, m_confirmButton, m_editButton})
            if (hit == button || hit->isDescendantOf(*button))
                hovered = button.get();
        platform::appkit::Cursor("arrow").set();
    }
    refreshButtonImages(hovered);
}

void PXEditableLabel::setIsEditable(bool editable)
{
    if (editable == m_editable)
        return;
    m_editable = editable;
    // Losing editability in the middle of an edit cancels it, and the text from before the edit
    // returns.
    if (!m_editable && m_editing)
        endEdit(false);
    vlHelper().forceFullUpdate();
    (void)vlUpdateCustom();
    updateConstraints();
}

bool PXEditableLabel::accessibilityPerformPress()
{
    (void)beginEdit();
    // Reports the press as handled even if beginEdit declined, as it does on a locked label.
    return true;
}

bool PXEditableLabel::respondsToAction(std::string_view action) const
{
    return action == "beginEdit:" || action == "cancelEdit:" || action == "confirmEdit:";
}

void PXEditableLabel::performAction(std::string_view action, const platform::appkit::MenuItem&)
{
    if (action == "beginEdit:")
        (void)beginEdit();
    else if (action == "cancelEdit:")
        cancelEdit();
    else if (action == "confirmEdit:")
        confirmEdit();
}

bool PXEditableLabel::beginEdit()
{
    // A second start during an edit is refused, since it would overwrite the text kept for
    // cancelling.
    if (!m_editable || m_editing || locked())
        return false;
    m_preEditText = m_field->stringValue();
    // The field must be editable before it gets the focus: becomeFirstResponder attaches an editor
    // only to an editable field.
    m_field->setEditable(true);
    m_field->setSelectable(true);
    m_field->setScrollable(true);
    // Set before the focus moves, so callbacks during the move already find the label editing.
    m_editing = true;
    if (const auto shown = window())
        (void)shown->makeFirstResponder(m_field);
    (void)vlUpdateCustom();
    updateConstraints();
    return true;
}

void PXEditableLabel::textDidChange(std::string text)
{
    // Changes outside an edit are ignored and do not reach the model.
    if (!m_editing)
        return;
    // Typed into the field editor, or given by code: the editor shows what the field holds.
    if (const auto& editor = m_field->currentEditor(); editor && editor->string() != text)
        editor->setString(text);
    m_field->setStringValue(std::move(text));
    // Undo actions registered for this label are dropped at each change, before the model takes
    // the new text.
    if (const auto shown = window())
        shown->undoManager().removeAllActionsWithTarget(this);
    (void)vlHelper().editModelValue(vlViewValue().value_or(Value()), false);
}

// Ends an edit by keeping the typed text or returning to the earlier one, and then writes the
// result to the model. The flag checked here and cleared below lets only the first call do the
// work.
void PXEditableLabel::endEdit(bool commit)
{
    if (!m_editing)
        return;
    // Written before the field gives up the focus, which would end the edit again.
    m_editing = false;
    // An empty text is never kept: "Bass" cleared and then confirmed comes back as "Bass".
    const bool restore = !commit || m_field->stringValue().empty();
    if (m_field->currentEditor()) {
        // The editor needs the old text too, because resignFirstResponder copies the editor's
        // string into the field and would bring the typed text back.
        if (restore)
            m_field->currentEditor()->setString(m_preEditText);
        if (const auto shown = window(); shown && shown->firstResponder() == m_field)
            (void)shown->makeFirstResponder(nullptr);
    }
    // Covers an edit that had no editor, for instance in a label without a window.
    if (restore)
        m_field->setStringValue(m_preEditText);
    // Needed on cancel as well: textDidChange wrote each change to the model, so the old text has
    // to be written back.
    vlSetModelValue();
    m_field->setEditable(false);
    m_field->setSelectable(false);
    m_field->setScrollable(false);
    // The earlier release runs only when there was an editor; this one catches a field that still
    // has the focus.
    if (const auto shown = window(); shown && shown->firstResponder() == m_field)
        (void)shown->makeFirstResponder(nullptr);
    (void)vlUpdateCustom();
    updateConstraints();
    platform::appkit::postAccessibilityNotification(platform::appkit::AccessibilityElement::view(shared_from_this()),
        platform::appkit::kAccessibilityFocusedUIElementChangedNotification);
}

void PXEditableLabel::updateConstraints()
{
    QXView::updateConstraints();
    // Before vlSetInfo has added the subviews there is nothing to constrain.
    if (!m_field->superview())
        return;
    // The old set must be inactive first, or the left edge of the editing state and the centring
    // of the resting state would both hold.
    for (const auto& constraint : m_editingConstraints)
        constraint->setActive(false);
    m_editingConstraints.clear();
    auto self = shared_from_this();
    m_editingConstraints.push_back(activated(m_field, LayoutAttribute::Right, m_buttons, LayoutAttribute::Left, -kFieldGap));
    m_editingConstraints.push_back(activated(m_buttons, LayoutAttribute::Right, self, LayoutAttribute::Right));
    if (m_editing)
        m_editingConstraints.push_back(activated(m_field, LayoutAttribute::Left, self, LayoutAttribute::Left));
    else
        m_editingConstraints.push_back(activated(m_field, LayoutAttribute::CenterX, self, LayoutAttribute::CenterX));
    placeParts();
}

void PXEditableLabel::viewFrameDidChange(CGRect oldFrame)
{
    QXView::viewFrameDidChange(oldFrame);
    placeParts();
}

void PXEditableLabel::placeParts()
{
    // The flag stops a nested call, which setting the frames below could cause.
    if (m_placing || !m_field->superview())
        return;
    m_placing = true;
    const CGSize size = bounds().size;
    // The buttons: as wide as those shown, at the right edge, as high as the label.
    const CGFloat buttonsWidth = m_stack->arrangedFittingSize().width;
    // Comes before the stack is laid out, since the stack takes its frame from the bounds set
    // here.
    m_buttons->setFrame(CGRectMake(size.width - buttonsWidth, 0, buttonsWidth, size.height));
    m_stack->setFrame(m_buttons->bounds());
    m_stack->layoutArrangedSubviews();
    // The field ends 4 points before them; while editing it starts at the left edge, otherwise it is centred.
    const CGFloat right = size.width - buttonsWidth - kFieldGap;
    // The same margin on both sides centres the field. A label 200 wide with 32 of buttons gives
    // right 164 and left 36, so 128 points centred on 100; while editing the field runs from 0 to
    // 164.
    const CGFloat left = m_editing ? 0 : size.width - right;
    // Down is positive only in a flipped view, so the sign follows the view's orientation.
    const CGFloat drop = isFlipped() ? kFieldDrop : -kFieldDrop;
    // In a narrow label left can pass right: width 60 with 32 of buttons gives right 24 and left
    // 36. The field then starts at 24 with width 0 and never gets a negative width.
    m_field->setFrame(CGRectMake(std::min(left, right), drop, std::max<CGFloat>(0, right - left), size.height));
    m_placing = false;
}

// QXEditableTextFieldInput: the idle label's drawing and clicks, and the field editor kept where the label drew.
#include "QXEditableTextFieldInput.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/AppKit/Window.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Undo/UndoManager.h"

#include "QXElement.h"
#include "QXObjectFromInfo.h"
#include "TNQXEditableTextField.h"

using platform::appkit::AttributedString;
using platform::appkit::FieldEditor;
using platform::appkit::View;
using platform::graphics::Font;
using platform::observation::NotificationCenter;

// An input can go away while its edit is still open, without passing through endOfEdit(). The
// notification tokens and the run loop's idle observer are registered outside this object, so they
// are withdrawn here.
QXEditableTextFieldInput::~QXEditableTextFieldInput()
{
    stopObservingClip();
}

platform::Result<void> QXEditableTextFieldInput::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    auto taken = TNQXTextField::vlSetInfo(info);
    if (!taken)
        return taken;
    // Read only once the base class has accepted the info. Without the key, double-click editing
    // is on.
    m_doubleClickToEdit = info->boolForKey("qxEditableDoubleClick", true);
    return {};
}

bool QXEditableTextFieldInput::vlSetViewValue(const std::optional<Value>& value)
{
    // The text being typed stays; the model's value comes back when the edit ends.
    if (isEditing())
        return false;
    if (!TNQXTextField::vlSetViewValue(value))
        return false;
    // The measured width follows the displayed text, so an accepted value needs a new content
    // size; a refused one returns above and leaves it alone.
    vlUpdateContentSize();
    return true;
}

// Walks up from the parent and stops at the first view that implements the editing interface, so
// nested hosts resolve to the inner one. The result is a plain pointer and null outside a host:
// look it up for each use and don't store it.
QXEditableTextFieldEditing* QXEditableTextFieldInput::host() const
{
    for (auto view = superview(); view; view = view->superview()) {
        if (auto* editing = dynamic_cast<QXEditableTextFieldEditing*>(view.get()))
            return editing;
    }
    return nullptr;
}

// The host's mode, which is not the same as isEditing(), the field's own state. The two differ
// between the mode turning on and the focus arriving, and again when the model closes the edit
// before the field has let go of its editor.
bool QXEditableTextFieldInput::hostIsEditing() const
{
    auto* editing = host();
    return editing && editing->editing();
}

Font QXEditableTextFieldInput::fontForMetrics() const
{
    return effectiveFont();
}

// x is the title's left edge, y the first baseline rather than the top of the line. With bounds 24
// high, a line height of 15.2 and a baseline offset of 12, y is 12 + (24 - 16) / 2 = 16. Both
// drawRect() and alignEditor() start from this point, which keeps the text still when the editor
// replaces the label.
CGPoint QXEditableTextFieldInput::textOrigin() const
{
    const CGRect title = cell().titleRectForBounds(bounds());
    const Font font = fontForMetrics();
    const CGFloat lineHeight = platform::appkit::defaultLineHeightForFont(font);
    const CGFloat baseline = platform::appkit::defaultBaselineOffsetForFont(font);
    return {std::round(CGRectGetMinX(title)), std::round(baseline + (bounds().size.height - std::ceil(lineHeight)) * 0.5)};
}

AttributedString QXEditableTextFieldInput::displayedString() const
{
    AttributedString text = attributedStringValue();
    if (text.length() > 0)
        return text;
    if (placeholderAttributedString())
        return *placeholderAttributedString();
    return AttributedString(std::string(), fontForMetrics());
}

// Text 41.3 wide with insets of 2 and 2 and a line height of 15.2 gives 42 + 4 = 46 by 16 + 4 =
// 20. With neither text nor placeholder the width is the insets alone, but the height stays that
// of one line.
CGSize QXEditableTextFieldInput::vlMeasureContentSize() const
{
    const AttributedString text = displayedString();
    const CGFloat width = text.length() > 0 ? std::ceil(text.size().width) : 0;
    return {width + insets().left + insets().right,
        std::ceil(platform::appkit::defaultLineHeightForFont(fontForMetrics())) + 4};
}

std::shared_ptr<View> QXEditableTextFieldInput::hitTest(CGPoint point)
{
    if (hostIsEditing() || m_doubleClickToEdit)
        return TNQXTextField::hitTest(point);
    // An idle input that ignores double clicks takes no hits, so the click goes to whatever else
    // lies under the pointer.
    return nullptr;
}

void QXEditableTextFieldInput::mouseDown(const platform::appkit::Event& event)
{
    if (hostIsEditing()) {
        // Covers an edit mode whose input has no focus yet; once the field has its editor, the
        // click changes nothing here.
        if (auto owner = window(); owner && !isEditing())
            owner->makeFirstResponder(std::static_pointer_cast<View>(shared_from_this()));
        return;
    }
    auto* editing = host();
    // Exactly 2, so the third click of a triple click doesn't write the value again.
    if (event.clickCount == 2 && editing)
        editing->editingHostView().vlHelper().editModelValue(Value(true), nullptr, nullptr);
}

// Refusing focus while idle keeps keyboard navigation from opening an editor with the host still
// out of its edit mode.
bool QXEditableTextFieldInput::acceptsFirstResponder() const
{
    return hostIsEditing() && TNQXTextField::acceptsFirstResponder();
}

void QXEditableTextFieldInput::resetCursorRects()
{
    if (hostIsEditing())
        TNQXTextField::resetCursorRects();
}

void QXEditableTextFieldInput::drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const
{
    if (isEditing()) {
        TNQXTextField::drawRect(context, dirty);
        return;
    }
    AttributedString text = displayedString();
    text.setParagraphStyle({platform::appkit::kLineBreakByTruncatingTail});
    const CGPoint origin = textOrigin();
    const CGRect title = cell().titleRectForBounds(bounds());
    // Clamped because a very narrow row can put the title's right edge left of the rounded origin.
    const CGFloat width = std::max<CGFloat>(0, CGRectGetMaxX(title) - origin.x);
    const CGFloat height = std::ceil(platform::appkit::defaultLineHeightForFont(fontForMetrics()));
    // Without the line-fragment origin, the rectangle's origin is the first baseline's.
    text.drawWithRect(context, CGRectMake(origin.x, origin.y, width, height), platform::appkit::kStringDrawingTruncatesLastVisibleLine);
}

bool QXEditableTextFieldInput::becomeFirstResponder()
{
    const bool accepted = TNQXTextField::becomeFirstResponder();
    // The editor exists only after the base call. If focus was refused there is none, and
    // alignEditor() returns at once.
    alignEditor();
    return accepted;
}

void QXEditableTextFieldInput::selectText()
{
    TNQXTextField::selectText();
    alignEditor();
}

void QXEditableTextFieldInput::viewFrameDidChange(CGRect oldFrame)
{
    TNQXTextField::viewFrameDidChange(oldFrame);
    // textOrigin() is in the input's own coordinates, so a pure move leaves the alignment valid.
    if (!CGSizeEqualToSize(oldFrame.size, frame().size))
        alignEditor();
}

void QXEditableTextFieldInput::textDidChange()
{
    // Undo steps of the field would fight the host's own.
    if (auto* undo = undoManager())
        undo->removeAllActionsWithTarget(this);
    if (auto* editing = host(); editing && editing->editing()) {
        if (auto editor = currentEditor())
            editing->setEditingText(editor->string());
    }
    alignEditor();
}

void QXEditableTextFieldInput::textDidEndEditing(platform::appkit::TextMovement movement)
{
    // Read before the model hears anything: the text goes to the model only when the host ends the edit it is in.
    // An edit the model closed by itself ends after the host went idle, and what was typed there is dropped.
    const bool delivering = hostIsEditing();
    TNQXTextField::textDidEndEditing(movement);
    // Gives the shared editor back before the model is written, since that write can set off
    // further updates of the row.
    endOfEdit();
    if (!delivering)
        return;
    auto& element = vlHelper();
    const auto bound = element.boundValue("value");
    // Equal text is not written: with "Mix" bound and "Mix" in the field the model hears nothing.
    // A missing or non-string bound value counts as different.
    if (!(bound && bound->string() && *bound->string() == stringValue()))
        element.editModelValue(Value(stringValue()), true);
}

bool QXEditableTextFieldInput::abortEditing()
{
    const bool aborted = TNQXTextField::abortEditing();
    endOfEdit();
    return aborted;
}

// Runs after both a normal end and an abort. A repeated call finds nothing saved and stops early.
void QXEditableTextFieldInput::endOfEdit()
{
    // Comes before the restore, so that clip notifications caused by the setters below can't bring
    // alignEditor() back to move the editor again.
    stopObservingClip();
    if (!m_saved)
        return;
    // The editor is the window's, shared by its fields: the next one finds it as it was.
    SavedEditorState saved = std::move(*m_saved);
    m_saved.reset();
    saved.editor->setTextContainerInset(saved.inset);
    saved.editor->setVerticallyResizable(saved.verticallyResizable);
    saved.editor->setMinSize(saved.minSize);
}

// First baseline in the editor's own coordinates, container origin included. It comes from the
// first laid-out line of whichever layout system the editor uses; with no line or glyph yet, as in
// empty text, the font's default offset stands in.
CGFloat QXEditableTextFieldInput::editorBaseline(const FieldEditor& editor) const
{
    const CGFloat base = editor.textContainerOrigin().y;
    const platform::appkit::LayoutManager& layout = editor.layoutManager();
    if (editor.usesFragmentLayout()) {
        if (auto fragment = layout.firstLayoutFragment(); fragment && !fragment->textLineFragments.empty()) {
            const auto& line = fragment->textLineFragments.front();
            return base + CGRectGetMinY(fragment->layoutFragmentFrame) + CGRectGetMinY(line.typographicBounds) + line.glyphOrigin.y;
        }
    } else if (layout.numberOfGlyphs() > 0) {
        return base + CGRectGetMinY(layout.lineFragmentRectForGlyphAtIndex(0)) + layout.locationForGlyphAtIndex(0).y;
    }
    return base + layout.defaultBaselineOffsetForFont(editor.font());
}

void QXEditableTextFieldInput::alignEditor()
{
    auto editor = currentEditor();
    // Moving the editor or scrolling the clip can post the notifications observed below, which
    // call this method again; the flag stops that recursion.
    if (m_aligning || !editor)
        return;
    auto clip = editor->superview();
    if (!clip || clip.get() == static_cast<View*>(this))
        return;
    m_aligning = true;
    // Must precede installPassObserver(): on a new clip, observeClip() calls stopObservingClip(),
    // which also removes the idle observer.
    observeClip(clip);
    installPassObserver();

    const CGPoint origin = textOrigin();
    const CGFloat padding = editor->textContainer().lineFragmentPadding;
    // Taken once per edit, before the first change. Saving on a later pass would record the inset
    // set here as the original.
    if (!m_saved)
        m_saved = SavedEditorState{editor, editor->textContainerInset(), editor->isVerticallyResizable(), editor->minSize()};
    if (editor->isVerticallyResizable())
        editor->setVerticallyResizable(false);

    // Distance from the container origin to the first glyph's baseline point. Subtracting the
    // origin makes it independent of the current inset.
    const CGPoint glyphOffset{padding, editorBaseline(*editor) - editor->textContainerOrigin().y};
    const CGRect clipFrame = clip->frame();
    // With origin (7, 17), clip at (2, 1.5), padding 2 and a baseline offset of 12.25, the target
    // is (3, 3.25): the inset takes (3, 3) and the frame origin (0, 0.25). Adding up, 1.5 + 0.25 +
    // 3 + 12.25 = 17.
    const CGPoint target{std::max<CGFloat>(0, origin.x - clipFrame.origin.x - glyphOffset.x),
        std::max<CGFloat>(0, origin.y - clipFrame.origin.y - glyphOffset.y)};
    const CGSize integral{std::floor(target.x), std::floor(target.y)};
    // Writes only on a difference, as do the size, frame and scroll steps below. This method runs
    // on every idle pass, and a settled editor must not cause new layout each time.
    auto setInset = [&](CGSize inset) {
        const CGSize now = editor->textContainerInset();
        if (!(now.width == inset.width) || !(now.height == inset.height))
            editor->setTextContainerInset(inset);
    };
    setInset(integral);
    // The text view may add an offset of its own to the container's origin.
    const CGPoint containerOrigin = editor->textContainerOrigin();
    const CGPoint drift{containerOrigin.x - integral.width, containerOrigin.y - integral.height};
    // If an inset of 3 yields an origin of 5, the drift is 2 and the inset becomes 1, which brings
    // the origin back to 3.
    if (drift.x != 0 || drift.y != 0)
        setInset({std::max<CGFloat>(0, integral.width - drift.x), std::max<CGFloat>(0, integral.height - drift.y)});

    // The fraction the integral inset cannot carry.
    const CGPoint frameOrigin{target.x - integral.width, target.y - integral.height};
    const CGRect clipBounds = clip->bounds();
    const CGFloat available = clipBounds.size.width - frameOrigin.x;
    if (editor->minSize().width != available)
        editor->setMinSize({available, editor->minSize().height});
    const CGFloat width = std::max(editor->frame().size.width, available);
    const CGRect wanted = CGRectMake(frameOrigin.x, frameOrigin.y, width, clipBounds.size.height - frameOrigin.y);
    if (!CGRectEqualToRect(editor->frame(), wanted))
        editor->setFrame(wanted);
    // Text wider than the clip keeps its scroll; once it fits, it shows from its start.
    const CGFloat scrollX = width > available ? clip->bounds().origin.x : 0;
    const CGRect scrolled = clip->bounds();
    if (scrolled.origin.x != scrollX || scrolled.origin.y != 0)
        clip->setBounds(CGRectMake(scrollX, 0, scrolled.size.width, scrolled.size.height));
    // The early returns all come before the flag is set; a return added in between would block
    // alignment for good.
    m_aligning = false;
}

void QXEditableTextFieldInput::observeClip(const std::shared_ptr<View>& clip)
{
    if (m_observedClip.lock() == clip)
        return;
    stopObservingClip();
    m_observedClip = clip;
    clip->setPostsFrameChangedNotifications(true);
    clip->setPostsBoundsChangedNotifications(true);
    std::weak_ptr<QXEditableTextFieldInput> weak = std::static_pointer_cast<QXEditableTextFieldInput>(shared_from_this());
    auto align = [weak](const platform::observation::Notification&) {
        if (auto input = weak.lock())
            input->alignEditor();
    };
    auto& centre = NotificationCenter::defaultCenter();
    m_clipObservers.push_back(centre.addObserver(platform::appkit::kViewFrameDidChangeNotification, clip.get(), nullptr, align));
    m_clipObservers.push_back(centre.addObserver(platform::appkit::kViewBoundsDidChangeNotification, clip.get(), nullptr, align));
}

void QXEditableTextFieldInput::installPassObserver()
{
    if (m_passObserver)
        return;
    std::weak_ptr<QXEditableTextFieldInput> weak = std::static_pointer_cast<QXEditableTextFieldInput>(shared_from_this());
    // Catches shifts that post no clip notification, such as a new layout of the text. The weak
    // reference keeps the run loop from owning the input.
    m_passObserver = platform::dispatch::RunLoop::main().addIdleObserver([weak] {
        if (auto input = weak.lock())
            input->alignEditor();
    }, platform::dispatch::RunLoop::kCommonModes);
}

void QXEditableTextFieldInput::stopObservingClip()
{
    for (const auto& token : m_clipObservers)
        NotificationCenter::defaultCenter().removeObserver(token);
    m_clipObservers.clear();
    m_observedClip.reset();
    if (m_passObserver) {
        platform::dispatch::RunLoop::main().removeIdleObserver(*m_passObserver);
        m_passObserver.reset();
    }
}

void TNQXRegisterEditableTextFields()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        // The base text fields are registered first, and the once flag lets several registration
        // functions call this one.
        TNQXRegisterTextFields();
        QXRegisterInfoClass("TNQXEditableTextField", [] { return std::make_shared<TNQXEditableTextField>(); });
        QXRegisterInfoClass("QXEditableTextFieldInput", [] { return std::make_shared<QXEditableTextFieldInput>(); });
    });
}

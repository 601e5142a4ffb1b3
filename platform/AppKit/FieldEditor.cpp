// platform::appkit::FieldEditor: one per window, its clip view, its keys and commands, and its text, selection and
// insertion point drawn.
#include "platform/AppKit/FieldEditor.h"

#include <algorithm>
#include <map>
#include <variant>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/MainThreadChecker.h"
#include "platform/AppKit/TextField.h"
#include "platform/AppKit/Window.h"

namespace platform::appkit {

// Keeps one shared editor per window and lends it to whichever field is being edited. attach()
// hangs it in a clip view inside the field, keys become either inserted text or named commands,
// and each command is offered to the client before the editor acts on it. The clip pointer doubles
// as the "in a field" state: without a live clip the width is not fitted and no insertion point
// shows. Selection locations and lengths count bytes of the UTF-8 string, and drawing finds
// horizontal positions by measuring prefixes of it.
FieldEditor::FieldEditor(CGRect frame)
    : TextView(frame)
{
    setFlipped(true);
}

// The window must already be owned by a shared_ptr: an entry with an empty weak pointer counts as
// expired and is dropped on the next call.
std::shared_ptr<FieldEditor> FieldEditor::forWindow(Window& window)
{
    requireMainThread("NSWindow fieldEditor:forObject:");
    struct Entry {
        std::weak_ptr<Window> window;
        std::shared_ptr<FieldEditor> editor;
    };
    static auto* editors = new std::map<const Window*, Entry>;   // Never destroyed: windows may outlive statics.
    // Dead windows go before the lookup, because a new window may be allocated at an old one's
    // address and would otherwise inherit its editor.
    std::erase_if(*editors, [](const auto& entry) { return entry.second.window.expired(); });
    auto& entry = (*editors)[&window];
    if (!entry.editor) {
        entry.window = window.weak_from_this();
        entry.editor = std::make_shared<FieldEditor>(CGRectZero);
    }
    return entry.editor;
}

void FieldEditor::attach(View& field, CGRect titleRect, const std::shared_ptr<FieldEditorClient>& client)
{
    // This must precede storing the client, since detach() clears it; it also takes the editor out
    // of the clip it was in before.
    detach();
    m_client = client;
    // The field holds the clip and the clip the editor; the editor only points back, so that a field let go while it
    // is edited (its window closed with the editing open) takes the two with it.
    auto clip = ClipView::create(titleRect);
    clip->setFlipped(true);
    field.addSubview(clip);
    setFrame(CGRectMake(0, 0, titleRect.size.width, titleRect.size.height));
    clip->setDocumentView(std::static_pointer_cast<View>(shared_from_this()));
    m_clip = clip;
}

void FieldEditor::detach()
{
    // The client and clip are forgotten first, so nothing called during the removal below can
    // reach the client or find the editor still in a field.
    m_client.reset();
    auto clip = m_clip.lock();
    m_clip.reset();
    if (!clip)
        return;
    removeFromSuperview();
    clip->removeFromSuperview();
}

void FieldEditor::setString(std::string string)
{
    m_string = std::move(string);
    // The old selection may lie beyond the new text, so it collapses to an insertion point at the
    // end.
    m_selection = {m_string.size(), 0};
    fitWidthToText();
}

void FieldEditor::fitWidthToText()
{
    if (!m_clip.lock())
        return;
    const CGFloat padding = m_layout.textContainer().lineFragmentPadding;
    // With an origin of 2, a padding of 5 and text 40 wide this needs 52; a minimum width of 60
    // would win, one of 50 would not.
    const CGFloat needed = textContainerOrigin().x + 2 * padding + TextField::measure(m_string, m_font).width;
    const CGFloat width = std::max(m_minSize.width, needed);
    if (width != frame().size.width)
        setFrameSize({width, frame().size.height});
}

void FieldEditor::setSelectedRange(TextRange range)
{
    // The location is clamped first so that the subtraction for the length cannot wrap. In a
    // 6-byte string {4, 5} becomes {4, 2}, and {9, 1} becomes {6, 0}.
    range.location = std::min(range.location, m_string.size());
    range.length = std::min(range.length, m_string.size() - range.location);
    m_selection = range;
}

void FieldEditor::setFont(graphics::Font font)
{
    m_font = font;
}

void FieldEditor::insertText(std::string_view text)
{
    // Relies on the selection lying within the string, as std::string::replace throws for a
    // location past the end.
    m_string.replace(m_selection.location, m_selection.length, text);
    m_selection = {m_selection.location + text.size(), 0};
    fitWidthToText();
    if (auto client = m_client.lock())
        client->fieldEditorTextDidChange(*this);
}

// Brings the layout up to date on demand: edits leave m_layout alone, and the next call here
// notices that the text or font differs. Callers should ask again after an edit rather than rely
// on a reference they kept.
const LayoutManager& FieldEditor::layoutManager() const
{
    if (m_layout.attributedString().string() != m_string || !(m_layout.attributedString().font() == m_font))
        m_layout.setAttributedString(AttributedString(m_string, m_font, graphics::Color::black(), ParagraphStyle{kLineBreakByClipping}));
    return m_layout;
}

void FieldEditor::keyDown(const Event& event)
{
    switch (event.keyCode) {
    case kVK_Return:
        doCommandBySelector("insertNewline:");
        return;
    case kVK_Escape:
        doCommandBySelector("cancelOperation:");
        return;
    case kVK_Tab:
        doCommandBySelector(event.modifierFlags & kEventModifierFlagShift ? "insertBacktab:" : "insertTab:");
        return;
    case kVK_Delete:
        doCommandBySelector("deleteBackward:");
        return;
    // The arrows are commands, never text: their characters are function-key codes.
    case kVK_LeftArrow:
    case kVK_RightArrow:
    case kVK_UpArrow:
    case kVK_DownArrow: {
        const char* direction = event.keyCode == kVK_LeftArrow ? "Left" : event.keyCode == kVK_RightArrow ? "Right"
            : event.keyCode == kVK_UpArrow                      ? "Up"
                                                                : "Down";
        doCommandBySelector(std::string("move") + direction + (event.modifierFlags & kEventModifierFlagShift ? "AndModifySelection:" : ":"));
        return;
    }
    default:
        // Command and Control combinations insert nothing, while Shift and Option still type their
        // characters.
        if (!event.characters.empty() && !(event.modifierFlags & (kEventModifierFlagCommand | kEventModifierFlagControl)))
            insertText(event.characters);
    }
}

void FieldEditor::doCommandBySelector(std::string_view command)
{
    // The locked pointer keeps the client alive through the whole command, even if handling it
    // drops the last other reference.
    auto client = m_client.lock();
    if (client && client->fieldEditorDoCommand(*this, command))
        return;
    if (command == "deleteBackward:") {
        if (m_selection.length == 0 && m_selection.location > 0) {
            size_t start = m_selection.location - 1;
            // Steps back over UTF-8 continuation bytes (10xxxxxx) so a whole code point goes. For
            // "é" (C3 A9) with the insertion point at 2, start moves from 1 to 0 and both bytes
            // are selected.
            while (start > 0 && (static_cast<unsigned char>(m_string[start]) & 0xC0) == 0x80)
                --start;
            m_selection = {start, m_selection.location - start};
        }
        // Inserting nothing over the selection is the deletion, so the width fitting and the
        // client's notice come with it.
        insertText("");
        return;
    }
    if (!client)
        return;
    if (command == "insertNewline:")
        client->fieldEditorEndEditing(*this, TextMovement::Return);
    else if (command == "insertTab:")
        client->fieldEditorEndEditing(*this, TextMovement::Tab);
    else if (command == "insertBacktab:")
        client->fieldEditorEndEditing(*this, TextMovement::Backtab);
}

bool FieldEditor::showsInsertionPoint() const
{
    if (!m_clip.lock() || m_selection.length > 0)
        return false;
    const auto owner = window();
    return owner && owner->isKeyWindow() && Application::shared().isActive();
}

CGFloat FieldEditor::textOffsetAt(size_t location) const
{
    // The clamp keeps the prefix within the string; location 0 measures an empty prefix.
    return TextField::measure(std::string_view(m_string).substr(0, std::min(location, m_string.size())), m_font).width;
}

// Paints back to front: selection background, text, then insertion point. The text is built afresh
// with the current text colour instead of taken from layoutManager(), whose copy is always black.
void FieldEditor::drawRect(graphics::DrawingContext& context, CGRect) const
{
    const CGPoint origin = textContainerOrigin();
    const CGFloat left = origin.x + m_layout.textContainer().lineFragmentPadding;
    const CGFloat lineHeight = defaultLineHeightForFont(m_font);
    if (m_selection.length > 0) {
        const auto background = selectedTextAttributes().find(kBackgroundColorAttributeName);
        if (background != selectedTextAttributes().end())
            if (const auto* colour = std::get_if<graphics::Color>(&background->second)) {
                const CGFloat from = left + textOffsetAt(m_selection.location);
                context.setFillColor(*colour);
                context.beginPath();
                // The width is the difference of two prefix offsets: with left at 5 and offsets of
                // 10 and 30, the rectangle starts at 15 and is 20 wide.
                context.addRect(CGRectMake(from, origin.y, left + textOffsetAt(m_selection.location + m_selection.length) - from, lineHeight));
                context.fillPath();
            }
    }
    const AttributedString text(m_string, m_font, textColor(), ParagraphStyle{kLineBreakByClipping});
    text.drawWithRect(context, CGRectMake(left, origin.y, std::max<CGFloat>(0, frame().size.width - left), lineHeight),
        kStringDrawingUsesLineFragmentOrigin);
    if (showsInsertionPoint()) {
        // Steady, where the system's blinks: a still picture shows it either way.
        context.setFillColor(insertionPointColor());
        context.beginPath();
        context.addRect(CGRectMake(left + textOffsetAt(m_selection.location), origin.y, kInsertionPointWidth, lineHeight));
        context.fillPath();
    }
}

} // namespace platform::appkit

// platform::appkit::FieldEditor: the one text view of a window that edits its text fields, in a clip view inside
// the field it edits, and the commands it offers that field first.
#pragma once

// A field that edits asks the editor of its window (forWindow(), made on
// first use, living as long as the window) to attach inside it: the editor
// goes into a clip view at the field's title rectangle, takes the field's
// text and font, and from then on hears the field's keys. Return, Escape,
// Tab and Shift-Tab become the commands "insertNewline:",
// "cancelOperation:", "insertTab:" and "insertBacktab:", and every command
// goes to the client (the field) first; one the client does not take is the
// text system's: Return, Tab and Shift-Tab end the edit with their
// movement, Escape does nothing, "deleteBackward:" deletes. Typed text
// replaces the selection and the client hears the change. The text
// container's origin is its inset plus whatever offset the text view adds
// of its own (none unless set). In a field the editor is as wide as its
// text (the container's origin and padding on both sides added), or its
// minimum width when that is wider. Field editors lay their text out by line
// fragments unless the fragment layout is switched off; the glyph layout is
// always there. It draws its text in its text colour over the selection's
// background, and, while the selection is empty and its window is the key
// window of the active application, the insertion point at the selection.
// Main thread.
//
//     auto editor = FieldEditor::forWindow(*window);
//     editor->attach(*field, titleRect, field);
//     editor->keyDown(returnKey);   // the field's fieldEditorDoCommand("insertNewline:") first

#include <memory>
#include <string>
#include <string_view>

#include "platform/AppKit/ClipView.h"
#include "platform/AppKit/TextSystem.h"
#include "platform/AppKit/TextView.h"

namespace platform::appkit {

class FieldEditor;
class Window;

// Why an edit ends, in the platform's numbers.
enum class TextMovement : int { Other = 0, Return = 0x10, Tab = 0x11, Backtab = 0x12, Cancel = 0x17 };

class FieldEditorClient {
public:
    virtual ~FieldEditorClient() = default;
    // The client's chance at a command first; true when it took it.
    virtual bool fieldEditorDoCommand(FieldEditor& editor, std::string_view command) = 0;
    virtual void fieldEditorTextDidChange(FieldEditor& editor) = 0;
    // The text system ends the edit.
    virtual void fieldEditorEndEditing(FieldEditor& editor, TextMovement movement) = 0;
};

class FieldEditor : public TextView {
public:
    explicit FieldEditor(CGRect frame);
    static std::shared_ptr<FieldEditor> forWindow(Window& window);
    std::string className() const override { return "NSTextView"; }

    // Into a clip view at `titleRect` of `field`, the editor filling it; out of any field it edited before.
    void attach(View& field, CGRect titleRect, const std::shared_ptr<FieldEditorClient>& client);
    // Out of the field; the client hears nothing more.
    void detach();
    std::shared_ptr<FieldEditorClient> client() const { return m_client.lock(); }
    std::shared_ptr<ClipView> clipView() const { return m_clip.lock(); }

    const std::string& string() const { return m_string; }
    // Without telling the client.
    void setString(std::string string);
    void selectAll() { m_selection = {0, m_string.size()}; }
    TextRange selectedRange() const { return m_selection; }
    void setSelectedRange(TextRange range);
    const graphics::Font& font() const { return m_font; }
    void setFont(graphics::Font font);
    // Typed text: replaces the selection, then the client hears the change.
    void insertText(std::string_view text);

    CGSize textContainerInset() const { return m_inset; }
    void setTextContainerInset(CGSize inset) { m_inset = inset; }
    CGPoint textContainerOrigin() const { return {m_inset.width + m_ownOffset.x, m_inset.height + m_ownOffset.y}; }
    // An offset the text view adds of its own to the container's origin.
    void setOwnContainerOffset(CGPoint offset) { m_ownOffset = offset; }
    bool isVerticallyResizable() const { return m_verticallyResizable; }
    void setVerticallyResizable(bool resizable) { m_verticallyResizable = resizable; }
    CGSize minSize() const { return m_minSize; }
    void setMinSize(CGSize size) { m_minSize = size; }

    TextContainer& textContainer() { return m_layout.textContainer(); }
    const LayoutManager& layoutManager() const;
    // The fragment layout over the same lines; false: none, the glyph layout only.
    bool usesFragmentLayout() const { return m_fragmentLayout; }
    void setUsesFragmentLayout(bool uses) { m_fragmentLayout = uses; }

    bool acceptsFirstResponder() const override { return true; }
    void keyDown(const Event& event) override;
    // The client's first, else the text system's.
    void doCommandBySelector(std::string_view command);
    void drawRect(graphics::DrawingContext& context, CGRect dirty) const override;
    // Editing, with nothing selected, in the key window of the active application.
    bool showsInsertionPoint() const;

    static constexpr CGFloat kInsertionPointWidth = 1;

private:
    // From the text's start to the character at `location`, in the editor's font.
    CGFloat textOffsetAt(size_t location) const;
    // Field editors grow with their text, never below their minimum size.
    void fitWidthToText();

    std::weak_ptr<FieldEditorClient> m_client;
    std::weak_ptr<ClipView> m_clip;
    std::string m_string;
    TextRange m_selection;
    graphics::Font m_font = graphics::Font::system(13);
    CGSize m_inset{0, 0};
    CGPoint m_ownOffset{0, 0};
    bool m_verticallyResizable = true;
    CGSize m_minSize{0, 0};
    bool m_fragmentLayout = true;
    mutable LayoutManager m_layout;
};

} // namespace platform::appkit

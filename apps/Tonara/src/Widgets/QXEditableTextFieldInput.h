// QXEditableTextFieldInput: the text of the in-place editable label: a label while its host is idle, a text field
// while it edits, its glyphs where the label drew them as the edit starts and ends.
#pragma once

// Main queue only. The host is the nearest view above that edits text
// (QXEditableTextFieldEditing); without one the input stays idle. Idle,
// it draws its own text (else its placeholder) from textOrigin(), cut at
// the tail, never takes the focus, has no cursor rectangles, lets clicks
// through unless a double click is to start the edit (then it takes them,
// and the second click of a double click writes true to the host's bound
// value). Editing, it is a text field whose field editor alignEditor()
// places so that the first glyph stands exactly where the idle text drew
// it: the integral part of the offset in the editor's container inset, the
// fraction in its frame origin. The alignment runs after each of the
// triggers below and before every wait of the main run loop while the edit
// lasts; it sets nothing that already has its value. The editor's inset,
// vertical resizability and minimum size come back when the edit ends; an
// edit that ends while the host still edits hands its text to the input's
// value binding (committed), one that ends after the host went idle does not.
//
//     host->addSubview(input);
//     window->makeFirstResponder(input);   // the host edits: aligned
//     input->alignEditor();

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Observation/NotificationCenter.h"

#include "TNQXTextField.h"

// What the input asks of the host it sits in.
class QXEditableTextFieldEditing {
public:
    virtual ~QXEditableTextFieldEditing() = default;
    virtual bool editing() const = 0;
    // The text being typed, at every change.
    virtual void setEditingText(std::string text) = 0;
    // The view whose bound value starts an edit when true is written to it.
    virtual QXView& editingHostView() = 0;
};

class QXEditableTextFieldInput : public TNQXTextField {
public:
    explicit QXEditableTextFieldInput(CGRect frame = CGRectZero) : TNQXTextField(frame) { }
    ~QXEditableTextFieldInput() override;
    std::string className() const override { return "QXEditableTextFieldInput"; }

    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    bool vlSetViewValue(const std::optional<Value>& value) override;
    bool vlIsLeaf() const override { return true; }
    // The displayed string's width (0 without one) and the insets beside it; the line height, rounded up, and 4.
    CGSize vlMeasureContentSize() const;
    CGSize vlDesiredSize() const override { return vlMeasureContentSize(); }
    double contentWidthForHeight(double) override { return vlMeasureContentSize().width; }
    double contentHeightForWidth(double) override { return vlMeasureContentSize().height; }

    std::shared_ptr<platform::appkit::View> hitTest(CGPoint point) override;
    void mouseDown(const platform::appkit::Event& event) override;
    bool acceptsFirstResponder() const override;
    void resetCursorRects() override;
    void drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const override;
    bool becomeFirstResponder() override;
    void selectText() override;
    void viewFrameDidChange(CGRect oldFrame) override;
    void textDidChange() override;
    void textDidEndEditing(platform::appkit::TextMovement movement) override;
    bool abortEditing() override;

    bool doubleClickToEdit() const { return m_doubleClickToEdit; }
    // Where the idle input draws its first baseline, in its own coordinates (y downwards).
    CGPoint textOrigin() const;
    // The text, else the placeholder, else nothing.
    platform::appkit::AttributedString displayedString() const;
    void alignEditor();
    // The nearest editing host above, or none.
    QXEditableTextFieldEditing* host() const;
    bool hostIsEditing() const;
    bool hasSavedEditorState() const { return m_saved.has_value(); }
    bool hasPassObserver() const { return m_passObserver.has_value(); }

private:
    platform::graphics::Font fontForMetrics() const;
    CGFloat editorBaseline(const platform::appkit::FieldEditor& editor) const;
    void observeClip(const std::shared_ptr<platform::appkit::View>& clip);
    void installPassObserver();
    void stopObservingClip();
    void endOfEdit();

    struct SavedEditorState {
        std::shared_ptr<platform::appkit::FieldEditor> editor;
        CGSize inset;
        bool verticallyResizable;
        CGSize minSize;
    };

    bool m_doubleClickToEdit = true;
    std::optional<uint64_t> m_passObserver;
    bool m_aligning = false;
    std::weak_ptr<platform::appkit::View> m_observedClip;
    std::vector<std::shared_ptr<platform::observation::NotificationCenter::Observer>> m_clipObservers;
    std::optional<SavedEditorState> m_saved;
};

// Binds the editable field and the input to their declared descriptors, once.
void TNQXRegisterEditableTextFields();

// TNQXTextField: the markup's text field: Return offered to the window's key equivalents first, the cell's
// accessibility kept to the markup's, a leaf for the layout; and the node that makes one.
#pragma once

// Main queue only. The field is its own delegate, set again each time it
// moves to a window. Of the editor's commands it takes only Return
// ("insertNewline:") arriving with a key-down event while it has a window:
// the window's key equivalents get that event, and their answer is the
// field's, so a default button fires instead of the text system ending the
// edit. Every update from the model also brings the cell's label to the
// markup's "axTitle" (else "axLabel"), clears a cell title equal to it,
// empties the placeholder value when the placeholder already says it, and
// takes "axHelp".
//
//     auto node = TNQXTextField::node({.textKey = "name", .placeholder = "Enter name", .editable = true});

#include <optional>
#include <string>

#include "QXMarkupColor.h"
#include "QXMarkupNode.h"
#include "QXMarkupPainter.h"
#include "QXTextField.h"

class TNQXTextField : public QXTextField, public QXTextFieldDelegate {
public:
    explicit TNQXTextField(CGRect frame = CGRectZero) : QXTextField(frame) { }
    std::string className() const override { return "TNQXTextField"; }

    void viewDidMoveToWindow() override;
    bool vlIsLeaf() const override { return true; }
    bool vlUpdateCustom() override;
    bool controlTextViewDoCommandBySelector(QXTextField& control, platform::appkit::FieldEditor& textView,
        std::string_view command) override;

    // What the markup builds a field from.
    struct NodeOptions {
        std::string textKey;
        std::string placeholder;
        bool editable = true;
        std::optional<QXMarkupColor> placeholderColor;
        double fontSize = 13;
        double fontWeight = 0;   // On the scale of FontWeights.h.
        double insetTop = 0;
        double insetLeft = 0;
        double insetBottom = 0;
        double insetRight = 0;
        QXMarkupClass viewClass;   // None: TNQXTextField.
        std::optional<QXMarkupPainter> backPainter;
    };
    static QXMarkupNode node(const NodeOptions& options);

private:
    void synchroniseCellAccessibility();
};

// Binds the text-field classes of the widgets to their declared descriptors, once.
void TNQXRegisterTextFields();

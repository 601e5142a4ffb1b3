// TNQXSymbolBrowserSearchField: the icon browser's search field: the caret there on opening, Escape empties it,
// Return presses Select, and the arrow keys move the highlight in the grid while the caret stays put.
#pragma once

// Its bound model is the browser (TNQXSymbolBrowserModel). While it edits,
// values pushed from the model are ignored, so what is typed is never
// overwritten. Arrow keys with Shift, Control, Option or Command, and every
// other command, are left to the field editor. Main thread.
//
//     auto node = TNQXTextField::node({.textKey = "searchText", .viewClass = QXClass("TNQXSymbolBrowserSearchField")});

#include "TNQXTextField.h"

class TNQXSymbolBrowserModel;

class TNQXSymbolBrowserSearchField : public TNQXTextField {
public:
    explicit TNQXSymbolBrowserSearchField(CGRect frame = CGRectZero) : TNQXTextField(frame) { }
    std::string className() const override { return "TNQXSymbolBrowserSearchField"; }
    static void registerClass();

    bool vlIsLeaf() const override { return true; }
    // The capsule of its back painter under the text (a plain text field draws no painters).
    void drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const override;
    bool vlSetViewValue(const std::optional<Value>& value) override;
    // Then, on the next turn: first responder, and the browser told whether it has the keyboard.
    void viewDidMoveToWindow() override;
    bool controlTextViewDoCommandBySelector(QXTextField& control, platform::appkit::FieldEditor& textView,
        std::string_view command) override;

    std::shared_ptr<TNQXSymbolBrowserModel> browserModel();
};

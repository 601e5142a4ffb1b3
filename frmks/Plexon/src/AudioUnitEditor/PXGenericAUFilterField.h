// PXGenericAUFilterField: the search field of the generic Audio Unit editor's parameter filter.
#pragma once

// Bound to the list's filter text. While the user types, the filter's own
// echo of the text (it changes with every keystroke, then the list updates)
// must not be written back into the field, or the insertion point and any
// marked text would be lost; model values are taken only while the field
// is not being edited. A leaf: the markup runtime does not look inside it.

#include "QXTextField.h"

class PXGenericAUFilterField : public QXTextField {
public:
    // Under "PXGenericAUFilterField", for the markup.
    static void registerInfoClass();
    using QXTextField::QXTextField;

    std::string className() const override { return "PXGenericAUFilterField"; }
    bool vlIsLeaf() const override { return true; }
    bool vlSetViewValue(const std::optional<Value>& value) override;
    // Each keystroke narrows the list at once: the text goes to the model as it changes.
    void fieldEditorTextDidChange(platform::appkit::FieldEditor& editor) override;
};

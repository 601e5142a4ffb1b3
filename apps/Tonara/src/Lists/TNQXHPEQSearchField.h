// TNQXHPEQSearchField: the headphone profile browser's search field: Escape empties it, Return presses the window's
// default button, Down hands the keyboard to the profile list with its first profile selected.
#pragma once

// Its bound model is the browser, which the field reaches through
// TNQXHPEQSearchTarget (lists come before the browser's own area). While it
// edits, values pushed from the model are ignored, so what is typed is never
// overwritten. Up on the first row of a list whose model asks for it hands
// the keyboard back to this field. Main thread.

#include <string>
#include <string_view>

#include "QXTextField.h"

class TNQXListView;

// What the search field asks of the browser it searches.
class TNQXHPEQSearchTarget {
public:
    virtual ~TNQXHPEQSearchTarget() = default;
    // Selects and reveals the first profile shown; whether there was a row to select.
    virtual bool selectFirstProfile() = 0;
};

class TNQXHPEQSearchField : public QXTextField {
public:
    using QXTextField::QXTextField;
    std::string className() const override { return "TNQXHPEQSearchField"; }
    static void registerClass();

    bool vlSetViewValue(const std::optional<Value>& value) override;
    // Escape on a field with text, while it does not edit: emptied, and the empty text sent to the model at once.
    void keyDown(const platform::appkit::Event& event) override;
    bool fieldEditorDoCommand(platform::appkit::FieldEditor& editor, std::string_view command) override;

    // The first list below the nearest view above `view` that holds one.
    static std::shared_ptr<TNQXListView> nearestList(const platform::appkit::View& view);

private:
    bool emptyText(platform::appkit::FieldEditor* editor);
};

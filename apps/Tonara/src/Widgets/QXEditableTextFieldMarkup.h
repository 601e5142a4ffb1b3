// QXEditableTextFieldMarkup: the markup of a name edited in place: the host around a row of the input, the pencil and
// the cancel and confirm buttons.
#pragma once

// Main thread, as the interface code that builds markup; pure functions of
// their arguments. The pencil shows while the model's editing key is false,
// the button pair while it is true; the host's value is that key, and the
// input's the text key. Neither button takes part in the key-view loop: the
// cancel button answers Escape, the confirm button Return, without modifiers.
//
//     auto row = QXEditableTextFieldMarkup::editableTextField({.textKey = "name", .placeholder = "Name",
//         .editingKey = "editing", .maxWidth = 160});

#include <optional>
#include <string>
#include <vector>

#include "QXMarkupNode.h"

struct QXEditableTextFieldMarkup {
    struct Options {
        std::string textKey;
        std::string placeholder;
        std::string editingKey;
        // A double click on the idle text starts the edit, as the pencil does.
        bool doubleClickToEdit = true;
        // The largest widths while idle and while editing; each key is written only when given.
        std::optional<double> maxWidth;
        std::optional<double> maxEditingWidth;
    };

    static QXMarkupNode editableTextField(const Options& options);
    // Cancel, then confirm.
    static std::vector<QXMarkupNode> editableTextFieldButtons();
    // The row's children: the input, the pencil and the buttons, in that order.
    static std::vector<QXMarkupNode> editableTextFieldRow(std::vector<QXMarkupNode> input, std::vector<QXMarkupNode> pencil,
        std::vector<QXMarkupNode> buttons);
};

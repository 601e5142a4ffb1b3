// TNQXHPEQSearchField: the headphone equaliser browser's search field, as far as lists know it: the field Up on
// the first row of a list whose model asks for it hands the keyboard to.
#pragma once

// Main thread. The browser gives it its searching; here it is the text field it is.

#include <string>

#include "QXTextField.h"

class TNQXHPEQSearchField : public QXTextField {
public:
    using QXTextField::QXTextField;
    std::string className() const override { return "TNQXHPEQSearchField"; }
};

// QXBuilderFunctions: what the builder buttons ask of the views around them: hidden from accessibility, a control,
// the host that speaks for the focused control, focus for a click in a list row, clicks that leave a window unkeyed.
#pragma once

// Main thread.

#include <memory>
#include <optional>
#include <string>

#include "platform/Foundation/Value.h"

namespace platform::appkit {
class View;
}

// A host that combines or ignores its children for accessibility and
// speaks for its focused control; each answer is none when it does not.
class QXFocusedControlAXAnswering {
public:
    virtual ~QXFocusedControlAXAnswering() = default;
    virtual std::optional<std::string> focusedControlAXLabel() const = 0;
    virtual std::optional<platform::foundation::Value> focusedControlAXValue() const = 0;
    virtual std::optional<std::string> focusedControlAXHelp() const = 0;
};

// Hidden, or its info says "axIsIgnored".
bool QXBuilderViewIsAXHidden(platform::appkit::View& view);
// Image views and scrollers are not; every other control is; another view
// is when it is an element whose role is a control's.
bool QXBuilderViewIsAXControl(platform::appkit::View& view);
// The nearest view above `view` that speaks for a focused control, or none.
QXFocusedControlAXAnswering* QXBuilderFocusedControlAXSource(platform::appkit::View& view);
// Inside a list row only: gives the focus to the view, else to the row, and asks the row to select itself.
void QXBuilderTakeFocusForClick(platform::appkit::View& view);
// Whether the view, or one above it, says ("tnClickDoesNotMakeKey") that a
// click in it leaves its window as it is. False for none.
bool QXBuilderClickDoesNotMakeKey(platform::appkit::View* view);

// QXListModelProtocols: what a model may answer a list: its row's height, whether its item changes animate,
// whether it can be selected, the order a list's selection steps walk, its type-select label and its row's description.
#pragma once

// Models adopt these beside QXModelBase; a list finds them with dynamic_cast.
// Main queue only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Foundation/Geometry.h"

class QXModelBase;

class QXListItemHeightProviding {
public:
    virtual ~QXListItemHeightProviding() = default;
    // A negative answer leaves the list's default; 0 hides the row.
    virtual CGFloat qxListItemHeight() const = 0;
    // The height at a row width; a model that does not depend on it answers qxListItemHeight().
    virtual CGFloat qxListItemHeightForWidth(CGFloat width) const
    {
        (void)width;
        return qxListItemHeight();
    }
};

class QXListItemChangeAnimating {
public:
    virtual ~QXListItemChangeAnimating() = default;
    // False: the list's items change at once, without motion and without reconciling the selection.
    virtual bool qxAnimatesItemChange() const = 0;
};

// A model that does not adopt this can be selected.
class QXListSelectable {
public:
    virtual ~QXListSelectable() = default;
    virtual bool isSelectable() const = 0;
};

// The list's own model: the order keyboard steps, Shift extension and select-all walk.
class QXListSelectionOrderProviding {
public:
    virtual ~QXListSelectionOrderProviding() = default;
    // `context` is the list's "qxListDropContext", none without one.
    virtual std::vector<std::shared_ptr<QXModelBase>> qxSelectionOrderForList(const std::optional<std::string>& context) const = 0;
    // True: the order may name models of other lists and is taken as it stands; false: it is cut to this list's
    // shown, selectable rows.
    virtual bool qxSelectionOrderIncludesUnlistedRows() const = 0;
};

// A model told while the keyboard focus is in its row (a source row draws as selected meanwhile); a new value is
// announced with modelChanged.
class QXFirstResponderHolding {
public:
    virtual ~QXFirstResponderHolding() = default;
    virtual bool holdsFirstResponder() const = 0;
    virtual void setHoldsFirstResponder(bool holds) = 0;
};

// A model's label for finding its row by typing; none where it gives none.
class QXTypeSelectable {
public:
    virtual ~QXTypeSelectable() = default;
    virtual std::optional<std::string> qxTypeSelectLabel() const = 0;
};

// An item that says itself what its row is called and holds, for the rows assistive technologies read unbuilt.
class TNQXAccessibilityRowDescribing {
public:
    virtual ~TNQXAccessibilityRowDescribing() = default;
    virtual std::optional<std::string> accessibilityRowLabel() const = 0;
    virtual std::optional<std::string> accessibilityRowValue() const = 0;
};

// A model whose row Left closes and Right opens.
class QXListKeyboardDisclosing {
public:
    virtual ~QXListKeyboardDisclosing() = default;
    // The model to select and reveal afterwards (this one, its parent, a child), none when nothing was disclosed.
    virtual std::shared_ptr<QXModelBase> qxListDiscloseWithExpand(bool expand) = 0;
};

// The list's own model: Up on the first row hands the keyboard to the window's headphone equaliser search field.
class QXListTopEdgeHandling {
public:
    virtual ~QXListTopEdgeHandling() = default;
};

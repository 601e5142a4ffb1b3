// QXMarkupBindingBox: an attribute value that carries a bound value for the markup to store.
#pragma once

// Bindings box the value the view is bound to; the write rule stores what
// boundValue() gives in place of the box. Kinds of binding derive from this.

#include "platform/Foundation/ObjectValue.h"

#include "MarkupInfoValues.h"

class QXMarkupBindingBox : public platform::foundation::ObjectValue {
public:
    // Null when the binding carries nothing, which the writer takes as an absent value.
    virtual MarkupValue boundValue() const = 0;
};

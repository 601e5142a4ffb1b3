// QXMarkupHideOnKeyDriver: a markup view hidden or shown from its bindings ("hide", "shown") or its Boolean value.
#pragma once

// Main queue only. Attached when the info has "qxHideOnKey" (a hide
// binding) or "qxHideOnKeyValueDriven" YES (the element's value decides);
// it applies no state itself: the runtime's next value update does. A
// disclosure is hidden and shown by its own animated request, so it clips;
// any other view hides at once.
//
//     QXMarkupHideOnKeyDriver::attachIfNeededTo(*view, *info);   // "qxHideOnKey": "collapsed"
//     driver->refreshWithViewValue(view->vlViewValue(), true);

#include <memory>
#include <optional>

#include "QXMarkupDriver.h"

class QXInfo;

class QXMarkupHideOnKeyDriver final : public QXMarkupDriver {
public:
    static std::shared_ptr<QXMarkupHideOnKeyDriver> driverFor(const platform::appkit::View& view);
    static void attachIfNeededTo(platform::appkit::View& view, const QXInfo& info);

    bool isValueDriven() const override { return m_valueDriven; }
    bool hasSeenValue() const override { return m_hasSeenValue; }
    void setHasSeenValue(bool seen) { m_hasSeenValue = seen; }
    bool hasHideBinding() const override { return m_hasHideBinding; }
    void takeValue(const std::optional<Value>& value) override { valueDidUpdate(value); }
    void refreshFromBindings() override;

    // Hidden while a number or Boolean value is true; anything else shows the view.
    void valueDidUpdate(const std::optional<Value>& value);
    // The bindings read again, then the value when it changed or none was seen yet.
    void refreshWithViewValue(const std::optional<Value>& value, bool valueChanged);

private:
    void applyHidden(bool hidden);

    std::weak_ptr<platform::appkit::View> m_view;
    bool m_hasSeenValue = false;
    bool m_valueDriven = false;
    bool m_hasHideBinding = false;
};

// QXMarkupAnimationDriver: a change of a markup view's value animates the layout around it.
#pragma once

// Main queue only. Attached from the info ("qxAnimationValueDriven" YES),
// held by its view, holding the view weakly. The first value only marks
// that one has come; each later change has the flex layouts above the view
// animate their next pass on the driver's spring (four times slower while
// Shift alone is held), and at the main queue's next turn the nearest flex
// host lays its content out again with animation.
//
//     QXMarkupAnimationDriver::attachIfNeededTo(*view, *info);
//     QXMarkupAnimationDriver::driverFor(*view)->valueDidUpdate(view->vlViewValue());

#include <memory>

#include "QXMarkupDriver.h"
#include "QXSpring.h"

class QXInfo;

class QXMarkupAnimationDriver final : public QXMarkupDriver, public std::enable_shared_from_this<QXMarkupAnimationDriver> {
public:
    static std::shared_ptr<QXMarkupAnimationDriver> driverFor(const platform::appkit::View& view);
    // Takes or makes the view's driver when the info asks for one; otherwise
    // nothing (a driver attached before keeps its settings).
    static void attachIfNeededTo(platform::appkit::View& view, const QXInfo& info);

    void valueDidUpdate(const std::optional<Value>& value);
    bool hasSeenValue() const override { return m_hasSeenValue; }
    void runValueChange() override;

    double springResponse() const { return m_springResponse; }
    double springDamping() const { return m_springDamping; }
    // The driver's spring as a change now would start it.
    QXSpring spring() const;

private:
    std::weak_ptr<platform::appkit::View> m_view;
    double m_springResponse = 0.25;
    double m_springDamping = 0.9;
    bool m_hasSeenValue = false;
};

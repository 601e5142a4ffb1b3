// QXMarkupDriver: what every behaviour driver answers the markup modifier runtime, and where a view holds its drivers.
#pragma once

// A driver is attached to its view as an associated object under its kind's
// key, held strongly by the view; it holds its view weakly. Once attached it
// stays, keeping its last settings, whatever later infos say. The runtime
// tells a view's drivers of value changes and window moves through the
// members below, which do nothing unless a driver needs them. Main thread.
//
//     QXMarkupAttachDriver(view, QXMarkupDriverKind::Rotation, driver);
//     if (auto rotation = QXMarkupDriverOf(view, QXMarkupDriverKind::Rotation); rotation && rotation->isValueDriven()) ...

#include <memory>
#include <optional>

#include "platform/Foundation/Value.h"

namespace platform::appkit {
class View;
}

enum class QXMarkupDriverKind { Animation, Rotation, Scale, OnAppear, OnDisappear, HoverKey, HideOnKey, NotificationFocus };

class QXMarkupDriver {
public:
    using Value = platform::foundation::Value;

    virtual ~QXMarkupDriver() = default;

    // Drivers that follow the view's value: whether this one does, whether
    // it was handed one yet, and the value handed.
    virtual bool isValueDriven() const { return false; }
    virtual bool hasSeenValue() const { return false; }
    virtual void takeValue(const std::optional<Value>& /*value*/) { }
    // The animation driver: the view's value changed, or it had none yet.
    virtual void runValueChange() { }
    // The hide-on-key driver: whether it binds its hiding, and reading the bindings again.
    virtual bool hasHideBinding() const { return false; }
    virtual void refreshFromBindings() { }
    // The view entered or left a window (the view's window() says which).
    virtual void viewDidMoveToWindow(platform::appkit::View& /*view*/) { }
    // The view makes its tracking areas again.
    virtual void updateTrackingAreas(platform::appkit::View& /*view*/) { }
};

// The key a driver of `kind` is attached under; the rotation and scale keys are TNQXDriverKeys.h's.
const void* QXMarkupDriverKey(QXMarkupDriverKind kind);
// The driver of `kind` attached to `view`, or none.
std::shared_ptr<QXMarkupDriver> QXMarkupDriverOf(const platform::appkit::View& view, QXMarkupDriverKind kind);
// Attaches `driver` as the view's driver of `kind`, replacing one attached before.
void QXMarkupAttachDriver(platform::appkit::View& view, QXMarkupDriverKind kind, std::shared_ptr<QXMarkupDriver> driver);

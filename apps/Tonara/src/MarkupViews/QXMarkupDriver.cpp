// QXMarkupDriver: the drivers' keys and their lookup on a view.
#include "QXMarkupDriver.h"

#include "platform/AppKit/View.h"

#include "TNQXDriverKeys.h"

namespace {
// These keys work by address, not by value. Each constant is a separate object, so the keys stay
// distinct although all of them hold 0.
const char kAnimationDriver = 0;
const char kOnAppearDriver = 0;
const char kOnDisappearDriver = 0;
const char kHoverKeyDriver = 0;
const char kHideOnKeyDriver = 0;
const char kNotificationFocusDriver = 0;
} // namespace

const void* QXMarkupDriverKey(QXMarkupDriverKind kind)
{
    switch (kind) {
    case QXMarkupDriverKind::Animation: return &kAnimationDriver;
    // Rotation and scale use keys supplied by functions declared elsewhere, so code that uses
    // those functions directly reaches the same slots.
    case QXMarkupDriverKind::Rotation: return QXRotationDriverAssociationKey();
    case QXMarkupDriverKind::Scale: return QXScaleDriverAssociationKey();
    case QXMarkupDriverKind::OnAppear: return &kOnAppearDriver;
    case QXMarkupDriverKind::OnDisappear: return &kOnDisappearDriver;
    case QXMarkupDriverKind::HoverKey: return &kHoverKeyDriver;
    case QXMarkupDriverKind::HideOnKey: return &kHideOnKeyDriver;
    case QXMarkupDriverKind::NotificationFocus: return &kNotificationFocusDriver;
    }
    // Reached only for a value outside the listed kinds.
    return nullptr;
}

std::shared_ptr<QXMarkupDriver> QXMarkupDriverOf(const platform::appkit::View& view, QXMarkupDriverKind kind)
{
    // Only drivers are attached under these keys (QXMarkupAttachDriver).
    return std::static_pointer_cast<QXMarkupDriver>(view.associatedObject(QXMarkupDriverKey(kind)));
}

void QXMarkupAttachDriver(platform::appkit::View& view, QXMarkupDriverKind kind, std::shared_ptr<QXMarkupDriver> driver)
{
    view.setAssociatedObject(QXMarkupDriverKey(kind), std::move(driver));
}

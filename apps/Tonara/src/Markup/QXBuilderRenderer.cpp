// QXBuilderRenderer: building through the runtime, with the reaper attached.
#include "QXBuilderRenderer.h"

#include <mutex>

#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"
#include "platform/Foundation/SystemLog.h"

#include "QXBuilderActionButtonView.h"
#include "QXBuilderButtonView.h"
#include "QXInfo.h"
#include "QXObjectFromInfo.h"
#include "TNQXInfoReaper.h"

// Turns markup into live objects in three layers: infoFromMarkup wraps the value in a keyed info,
// objectFromMarkup has an object made from that info, and viewFromMarkup narrows the object to a
// view. Callers must tell three outcomes apart: an error, a success holding null, and a success
// holding an object.
void QXBuilderRenderer::registerBuilderClasses()
{
    static std::once_flag registered;
    // call_once makes a second thread wait until the first has finished, so both names are
    // registered whichever caller returns first.
    std::call_once(registered, [] {
        QXRegisterInfoClass("QXBuilderButtonView", [] { return std::make_shared<QXBuilderButtonView>(); });
        QXRegisterInfoClass("QXBuilderActionButtonView", [] { return std::make_shared<QXBuilderActionButtonView>(); });
    });
}

std::shared_ptr<QXInfo> QXBuilderRenderer::infoFromMarkup(const platform::foundation::Value& markup, const std::string& key)
{
    return QXInfo::infoWithKey(key, markup);
}

platform::Result<std::shared_ptr<QXInfoReceiving>> QXBuilderRenderer::objectFromMarkup(const platform::foundation::Value& markup)
{
    registerBuilderClasses();
    auto info = infoFromMarkup(markup, kRootKey);
    // A missing info counts as a success holding null, not as an error.
    if (!info)
        return std::shared_ptr<QXInfoReceiving>();
    auto made = vlObjectFromInfo(info, "QXView");
    if (!made) {
        const auto& error = made.error();
        platform::foundation::systemLog("QXMarkupBuilderTest: objectFromMarkup failed: " + error.domain + " — " + error.message);
        platform::foundation::systemLog("QXMarkupBuilderTest: call stack:\n" + error.message);
        return error;
    }
    auto object = *made;
    if (object)
        TNQXInfoReaper::reapInfo(info, dynamic_cast<platform::observation::AssociatedObjects*>(object.get()));
    return object;
}

platform::Result<std::shared_ptr<platform::appkit::View>> QXBuilderRenderer::viewFromMarkup(const platform::foundation::Value& markup)
{
    auto made = objectFromMarkup(markup);
    // Passed on without logging, since objectFromMarkup has already logged it.
    if (!made)
        return made.error();
    auto object = *made;
    if (!object)
        return std::shared_ptr<platform::appkit::View>();
    // The cast pointer shares ownership with object, so the returned view keeps it alive.
    auto view = std::dynamic_pointer_cast<platform::appkit::View>(object);
    if (!view) {
        // Only a window is logged under its own class name; any other non-view appears as
        // "NSObject".
        auto* window = dynamic_cast<platform::appkit::Window*>(object.get());
        platform::foundation::systemLog("QXMarkupBuilderTest: viewFromMarkup expected NSView, got " + (window ? window->className() : std::string("NSObject")));
        return std::shared_ptr<platform::appkit::View>();
    }
    return view;
}

// platform::appkit::viewControllerClass: registered once, the root of the platform's controller classes.
#include "platform/AppKit/ViewControllerClass.h"

namespace platform::appkit {

const std::shared_ptr<runtime::RuntimeClass>& viewControllerClass()
{
    static const auto* cls = [] {
        auto* made = new std::shared_ptr<runtime::RuntimeClass>(std::make_shared<runtime::RuntimeClass>(std::string(kViewControllerClassName)));   // Never destroyed.
        runtime::ClassRegistry::registerClass(*made);
        return made;
    }();
    return *cls;
}

} // namespace platform::appkit

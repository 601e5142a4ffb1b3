// MWApplicationPolicies: the application's answers to what the framework asks of it, of the class the application
// controller names: its help menu's items and the usage summary.
#include "MWApplicationPolicies.h"

#include "MWAppController.h"
#include "MWApplicationInfo.h"

#include "platform/AppKit/Application.h"

namespace {

std::shared_ptr<MWApplicationPolicies> makeNamedByController()
{
    const auto name = MWAppController::sharedController()->policiesClass();
    if (!name)
        return nullptr;
    const auto cls = platform::runtime::ClassRegistry::lookUpClass(*name);
    if (!cls || !cls->isSubclassOfClassNamed(MWApplicationPolicies::kClassName))
        return nullptr;
    return std::dynamic_pointer_cast<MWApplicationPolicies>(cls->makeInstance());
}

} // namespace

std::shared_ptr<MWApplicationPolicies> MWApplicationPolicies::appPolicy()
{
    // Never destroyed: the framework's windows ask up to the process's end.
    static const auto* shared = [] {
        auto made = makeNamedByController();
        if (!made)
            made = std::make_shared<MWApplicationPolicies>();
        return new std::shared_ptr<MWApplicationPolicies>(std::move(made));
    }();
    return *shared;
}

std::vector<std::shared_ptr<platform::appkit::MenuItem>> MWApplicationPolicies::helpMenuItems() const
{
    using platform::appkit::Application;
    using platform::appkit::MenuItem;
    const std::string name = Application::shared().localizedName().value_or(Application::processName());
    return {
        std::make_shared<MenuItem>(MenuItem{name + " Help", "showHelp:", "?"}),
        std::make_shared<MenuItem>(MenuItem{"Release Notes", "showReleaseNotes:", ""}),
    };
}

platform::foundation::Dictionary MWApplicationPolicies::userSurveyInfo() const
{
    const auto* info = MWApplicationInfo::applicationInfo();
    platform::foundation::Dictionary summary;
    summary.set("Version", platform::foundation::Value(info->version()));
    summary.set("Launch Count", platform::foundation::Value(info->preferences()->launchCount()));
    return summary;
}

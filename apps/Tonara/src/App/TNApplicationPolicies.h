// TNApplicationPolicies: the application's answers to the utilities framework: its web addresses, its behaviour as
// a menu-bar application, its help items, the permissions it asks for and its share of the usage summary.
#pragma once

// Made once by the framework as the class the controller's policiesClass()
// names ("TNApplicationPolicies", registered by registerPoliciesClass()).
// No answer is cached. The web addresses lie on the maker's web service
// (update feed, news) and web site (the rest), whose hosts are settings of
// the deployment: the bundle's information list's "TNWebServiceHost" and
// "TNWebSiteHost" (a host name, with a port when needed); without one, or
// when the address does not parse, the answer is none. Main thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MWApplicationPolicies.h"
#include "platform/Foundation/URL.h"

struct CYPermission;

inline constexpr const char* TNWebServiceHostInfoKey = "TNWebServiceHost";
inline constexpr const char* TNWebSiteHostInfoKey = "TNWebSiteHost";

class TNApplicationPolicies : public MWApplicationPolicies {
public:
    static constexpr const char* kClassName = "TNApplicationPolicies";
    // Once per process, however often it is called.
    static void registerPoliciesClass();

    std::optional<platform::foundation::URL> softwareUpdateURL() const;
    std::optional<platform::foundation::URL> developerNewsURL() const;
    std::optional<platform::foundation::URL> releaseNotesURL() const;
    std::optional<platform::foundation::URL> manualURL() const;
    std::optional<platform::foundation::URL> supportCenterURL() const;
    std::optional<platform::foundation::URL> nonNotarizedPluginsKBArticle() const;

    bool implementsUnobtrusiveNotifier() const { return true; }
    bool multipleInstancesProhibited() const { return true; }
    bool isAppInMenuBarOnly() const { return true; }

    // In order: the driver installed, system audio and the microphone (all three required), Accessibility, Local
    // Network from release 15.3 on, Bluetooth from release 14 on.
    std::vector<std::shared_ptr<CYPermission>> systemPermissions() const;

    // The framework's items, with the "?" key equivalent cleared: the menu bar's Help search keeps it.
    std::vector<std::shared_ptr<platform::appkit::MenuItem>> helpMenuItems() const override;

    // The framework's summary, plus the application's settings and what the models file holds (read before the
    // arrangement is stored, as it is once launching finished): a models file that cannot be read leaves the
    // framework's keys alone.
    platform::foundation::Dictionary userSurveyInfo() const override;
};

// MWApplicationPolicies: the application's answers to what the framework asks of it, of the class the application
// controller names: its help menu's items and the usage summary.
#pragma once

// The one shared object is made on first use of appPolicy(), as the run-time
// class (platform/ObjectRuntime's registry) the application controller's
// policiesClass() names, when that class derives from "MWApplicationPolicies"
// and its maker makes one; otherwise it is an MWApplicationPolicies. It lives
// for the process. Main thread.

#include "platform/AppKit/Actions.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/ObjectRuntime/ClassRegistry.h"

#include <memory>
#include <vector>

class MWApplicationPolicies : public platform::runtime::RuntimeInstance {
public:
    static constexpr const char* kClassName = "MWApplicationPolicies";

    static std::shared_ptr<MWApplicationPolicies> appPolicy();

    MWApplicationPolicies() = default;
    ~MWApplicationPolicies() override = default;

    // The Help menu's items, in order: "<application> Help" (showHelp:, key
    // equivalent "?") and "Release Notes" (showReleaseNotes:, none). Each call
    // makes new items.
    virtual std::vector<std::shared_ptr<platform::appkit::MenuItem>> helpMenuItems() const;

    // The usage summary: "Version" (the running version's text) and "Launch
    // Count" (the launches counted, this one included).
    virtual platform::foundation::Dictionary userSurveyInfo() const;
};

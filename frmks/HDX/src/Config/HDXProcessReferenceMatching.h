// HDXProcessReferenceMatching: how sources ask a stored process reference what it names.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

// Sources keep process references as their stored texts, but the references'
// own matching (a reference naming only a pid matches through that process's
// name) lives in the process model, a layer above this one. The process model
// installs its rules here when it is linked in; until then the fallback
// compares the texts' "bid" and "n" attributes literally. Any thread.
struct HDXProcessReferenceMatching {
    // Whether the reference in `referenceText` matches the bundle identifier, or the name.
    std::function<bool(std::string_view referenceText, const std::string& bundleID)> isMatchForBundleID;
    std::function<bool(std::string_view referenceText, const std::string& name)> isMatchForName;

    // The installed rules; never null (the fallback before any install).
    static std::shared_ptr<const HDXProcessReferenceMatching> current();
    // Replaces the rules; null restores the fallback.
    static void install(std::shared_ptr<const HDXProcessReferenceMatching> matching);
};

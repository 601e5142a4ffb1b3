// TNAudioScreenSharingPolicy: the known screen-sharing and screen-recording clients, by bundle identifier.
#pragma once

// Made once on first use and never changed, so any thread may read it.

#include <map>
#include <string>

class TNAudioScreenSharingPolicy {
public:
    struct Policy {
        std::string bundleID;
        // The power assertion the client holds while it captures; empty when
        // the client is known by its bundle identifier alone.
        std::string assertName;
        // The client announces its capture in no other way, so its assertions are polled while it runs.
        bool shouldPoll = false;
    };

    static const TNAudioScreenSharingPolicy& shared();

    const std::map<std::string, Policy>& policies() const { return m_policies; }
    // The row for a bundle identifier, or null.
    const Policy* policy(const std::string& bundleID) const;

private:
    TNAudioScreenSharingPolicy();

    std::map<std::string, Policy> m_policies;
};

// TNAudioUnitPolicy: the per-plug-in rules for hosted Audio Units, from the framework's TNAudioUnitPolicy.plist.
#pragma once

// Each member is made on its first read, once per process, from the one
// loaded dictionary; an assignment replaces it for the rest of the process.
// The resource and its six keys are part of the framework: a missing
// resource stops the process at the first read of AUPolicy, a missing key or
// a value that is not an array of strings at the first read of its list.
// Entries are component identifiers ("aufx.appl.dcmp"); parameterOnly also
// holds vendor names. Any thread.

#include <string>
#include <unordered_set>
#include <vector>

#include "platform/Foundation/Dictionary.h"

class TNAudioUnitPolicy {
public:
    using Set = std::unordered_set<std::string>;

    static platform::foundation::Dictionary AUPolicy();
    static void setAUPolicy(platform::foundation::Dictionary policy);

    // Not offered by the effect picker (unless the user asks for them), in the resource's order.
    static std::vector<std::string> hidden();
    static void setHidden(std::vector<std::string> list);
    // Their placeholder graph stays running.
    static Set keepAlive();
    static void setKeepAlive(Set set);
    // Kept out of an application source's effect chain outside placeholder graphs.
    static Set dummyOnly();
    static void setDummyOnly(Set set);
    // The system-made units the effect picker offers.
    static Set appleAllowed();
    static void setAppleAllowed(Set set);
    // Shown with the generic parameter view.
    static Set forcedGeneric();
    static void setForcedGeneric(Set set);
    // Parameter-only, by component identifier or vendor name.
    static Set parameterOnly();
    static void setParameterOnly(Set set);

    // For tests: forgets the loaded dictionary and every list, so the next
    // read loads the resource again, as in a fresh process.
    static void reset();

    TNAudioUnitPolicy() = delete;
};

// TNAudioSmartRouting: tells the platform's audio session whether this process is eligible for Bluetooth smart routing.
#include "TNAudioSmartRouting.h"

#include "TNAudioDebugLog.h"

#include "platform/ObjectRuntime/ClassRegistry.h"

using platform::runtime::ClassRegistry;

// The class is reached by name, so each step depends on the one before: find the class, give it
// the protocol, get the shared instance, then send the setting. The first step that fails ends the
// call.
void setSmartRoutingEligible(bool eligible)
{
    auto sessionClass = ClassRegistry::lookUpClass(TNAVAudioSessionClassName);
    if (!sessionClass) {
        TNAudioDebugLog([] { return std::string("Failed to get AVAudioSession class."); });
        return;
    }
    // The protocol has to be on the class before the conformance test below, which looks at the
    // class of the instance.
    if (!sessionClass->addProtocol(TNAVAudioSessionProtocol)) {
        TNAudioDebugLog([] { return std::string("Failed to add ZAVURuvuvOzeradi protocol."); });
        return;
    }
    auto session = sessionClass->sendClassMessage("sharedInstance");
    // A null session gives a null class here, so the single test below covers both cases.
    auto instanceClass = session ? session->objectClass() : nullptr;
    if (!instanceClass || !instanceClass->conformsToProtocol(TNAVAudioSessionProtocol)) {
        TNAudioDebugLog([] { return std::string("Failed to get AVAudioSession sharedInstance."); });
        return;
    }
    if (!session->respondsToSelector(TNAVAudioSessionSetEligibleSelector))
        return;
    auto result = session->sendMessage(TNAVAudioSessionSetEligibleSelector, platform::foundation::Value(eligible));
    if (!result)
        TNAudioDebugLog([&] { return "Failed to set smart routing consideration: " + result.error().message; });
}

// HDXAudioPolicies: the one instance, made on first use.
#include "HDXAudioPolicies.h"

const std::shared_ptr<HDXAudioPolicies>& HDXAudioPolicies::policies()
{
    struct Made : HDXAudioPolicies { };
    // Never destroyed: callers on other threads may still ask during exit.
    static const auto* instance = new std::shared_ptr<HDXAudioPolicies>(std::make_shared<Made>());
    return *instance;
}

// TNAudioPolicies: the engine's policy object for daemon use: the daemon on, and its announcements fed to the removal watch.
#include "TNAudioPolicies.h"

#include "TNAudio.h"

#include <atomic>

// Registers a factory for the policy object once per process and passes the daemon's update and
// uninstall announcements to the engine, either the given one or the shared one.
bool TNAudioPolicies::registerPoliciesClass()
{
    static const bool registered = HDXAudioPolicies::registerPoliciesClass(kClassName, [] { return create(); });
    return registered;
}

std::shared_ptr<TNAudioPolicies> TNAudioPolicies::create(std::shared_ptr<TNAudio> engine)
{
    // make_shared cannot reach the protected constructor; this local subclass can.
    struct Made : TNAudioPolicies {
        explicit Made(std::shared_ptr<TNAudio> engine) : TNAudioPolicies(std::move(engine)) { }
    };
    return std::make_shared<Made>(std::move(engine));
}

TNAudioPolicies::TNAudioPolicies(std::shared_ptr<TNAudio> engine)
    : m_engine(std::move(engine))
{
    setAudiodEnabled(true);
    setStereoMixdownDeviceEnabled(true);
}

TNAudio& TNAudioPolicies::engine() const
{
    // Looked up at each call, so creating the policies does not itself ask for the shared engine.
    return m_engine ? *m_engine : *TNAudio::shared();
}

void TNAudioPolicies::audiodWillUninstall()
{
    engine().beginExpectedORBRestart();
}

void TNAudioPolicies::audiodWillUpdate()
{
    engine().beginExpectedORBRestart();
}

void TNAudioPolicies::audiodDidUpdate()
{
    engine().endExpectedORBRestart();
}

void TNAudioPolicies::audiodDidUninstall()
{
    engine().handleORBUninstall();
}

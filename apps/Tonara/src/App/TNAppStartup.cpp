/*
 * Runs the application's launch as a fixed sequence of replaceable steps and writes the models
 * back at its end. application() fills a Steps with lambdas that reach the shared engine and
 * models list, the constructor keeps them, and applicationDidFinishLaunching() calls them in turn.
 * The m_launched flag ties the two ends together: it lets the launch run once and keeps
 * termination from storing anything before it.
 */
#include "TNAppStartup.h"

#include "AppSourceProcessRefresh.h"
#include "HDXAudioPolicies.h"
#include "ModelsList.h"
#include "TNAudio.h"
#include "TNAudioProcessManager.h"
#include "TNGraphController.h"
#include "TNSimulatedApplications.h"

TNAppStartup::Steps TNAppStartup::Steps::application()
{
    Steps steps;
    steps.startEngine = [] {
        HDXAudioPolicies::policies()->setAudiodEnabled(true);
        (void)TNAudio::shared();
    };
    steps.makeModelsList = [] { (void)ModelsList::shared(); };
    steps.followProcesses = [] {
        TNFollowSimulatedApplications();
        // Lives with the process, as the sources it keeps up to date do.
        static auto* const following = new platform::combine::AnyCancellable(followApplicationProcesses(*TNAudioProcessManager::shared()));
        (void)following;
    };
    steps.switchOnEngine = [] {
        const auto& engine = TNAudio::shared();
        engine->setMultiChannel(true);
        engine->setTapsEnabled(true);
        engine->setMetersEnabled(true);
        engine->setDirectOutputGroupFanout(true);
    };
    steps.startGraphControl = [] { TNGraphController::start(); };
    // Empty but still assigned, because calling a std::function that has no target throws
    // std::bad_function_call.
    steps.makeMainPopover = [] { };
    steps.storeModels = [] {
        const std::shared_ptr<ModelsList>& models = ModelsList::shared();
        // A list that could not be loaded is never written over: its file is kept for the person to look at.
        if (!models->successfullyLoaded())
            return platform::Result<void>(platform::Error {"TNAppStartup", 1, "the models could not be loaded; nothing was written"});
        return models->store(false);
    };
    return steps;
}

TNAppStartup::TNAppStartup(Steps steps) : m_steps(std::move(steps)) { }

void TNAppStartup::applicationDidFinishLaunching()
{
    if (m_launched)
        return;
    // Set before the steps run, so a call made from inside a step returns at once; a step that
    // throws also leaves the launch marked as done.
    m_launched = true;
    m_steps.startEngine();
    m_steps.makeModelsList();
    m_steps.followProcesses();
    m_steps.switchOnEngine();
    m_steps.startGraphControl();
    m_steps.makeMainPopover();
}

platform::Result<void> TNAppStartup::applicationWillTerminate()
{
    if (!m_launched)
        return {};
    return m_steps.storeModels();
}

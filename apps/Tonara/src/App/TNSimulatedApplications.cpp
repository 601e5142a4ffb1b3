/*
 * Turns the audio system's process objects into the workspace's simulated application list. A
 * first pass fills the list, and a property listener on the main queue then repeats the whole pass
 * whenever the process list changes. Each pass builds a fresh vector and hands it over complete,
 * so nothing is merged with the previous one here. A process whose pid or bundle identifier cannot
 * be read is skipped without ending the pass, while a failed read of the process list itself gives
 * an empty vector.
 */
#include "TNSimulatedApplications.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/CoreAudio/AudioHardware.h"
#include "platform/CoreAudio/ObjectReference.h"
#include "platform/Dispatch/Queue.h"
#include "platform/System/RunningApplicationsProc.h"

namespace {

constexpr AudioObjectPropertyAddress kProcessList {kFourCC("prs#"), kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};

std::vector<AudioObjectID> processObjects()
{
    UInt32 size = 0;
    if (AudioObjectGetPropertyDataSize(kAudioObjectSystemObject, &kProcessList, 0, nullptr, &size) != kAudioHardwareNoError)
        return {};
    // The size is in bytes and an AudioObjectID takes four, so 12 bytes make room for three
    // objects.
    std::vector<AudioObjectID> objects(size / sizeof(AudioObjectID));
    if (AudioObjectGetPropertyData(kAudioObjectSystemObject, &kProcessList, 0, nullptr, &size, objects.data()) != kAudioHardwareNoError)
        return {};
    // The second call writes back how many bytes it filled. If a process went away between the
    // calls and 8 of 12 bytes came back, this drops the third, unfilled entry.
    objects.resize(size / sizeof(AudioObjectID));
    return objects;
}

std::vector<platform::system::RunningApplication> simulatedApplications()
{
    std::vector<platform::system::RunningApplication> applications;
    for (const AudioObjectID object : processObjects()) {
        SInt32 pid = 0;
        UInt32 size = sizeof pid;
        const AudioObjectPropertyAddress pidAddress {kFourCC("ppid"), kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
        if (AudioObjectGetPropertyData(object, &pidAddress, 0, nullptr, &size, &pid) != kAudioHardwareNoError || pid <= 0)
            continue;
        platform::coreaudio::ObjectReference reference = nullptr;
        // The call above uses size both in and out, so it must be set again to fit this value.
        size = sizeof reference;
        const AudioObjectPropertyAddress bundleAddress {kFourCC("pbid"), kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
        if (AudioObjectGetPropertyData(object, &bundleAddress, 0, nullptr, &size, &reference) != kAudioHardwareNoError)
            continue;
        const std::optional<platform::foundation::Value> bundle = platform::coreaudio::adoptObjectReference(&reference);
        const std::string* text = bundle ? bundle->string() : nullptr;
        if (!text || text->empty())
            continue;
        platform::system::RunningApplication application;
        application.pid = pid;
        application.bundleIdentifier = *text;
        application.localizedName = *text;
        // The process's own executable: what the workspace tells of a running application. A pid no process has
        // gets none, and so is no application.
        std::error_code error;
        const std::filesystem::path executable = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
        if (!error)
            application.executableURL = platform::foundation::URL::fileURL(executable.string());
        applications.push_back(std::move(application));
    }
    return applications;
}

} // namespace

void TNFollowSimulatedApplications()
{
    static std::once_flag once;
    // call_once counts a normal return as done, the early one for a missing provider included, so
    // later calls do nothing.
    std::call_once(once, [] {
        auto provider = std::dynamic_pointer_cast<platform::system::RunningApplicationsProc>(platform::system::RunningApplications::shared());
        if (!provider)
            return;
        provider->setSimulatedApplications(simulatedApplications());
        // Lives with the process, as the provider does.
        static const AudioObjectPropertyListenerBlock listener = std::make_shared<const std::function<void(UInt32, const AudioObjectPropertyAddress*)>>(
            [provider](UInt32, const AudioObjectPropertyAddress*) { provider->setSimulatedApplications(simulatedApplications()); });
        (void)AudioObjectAddPropertyListenerBlock(kAudioObjectSystemObject, &kProcessList, platform::dispatch::Queue::main(), listener);
    });
}

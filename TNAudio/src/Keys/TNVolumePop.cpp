// TNVolumePop: the global setting, its write through the defaults tool, and the coalesced sound.
#include "TNVolumePop.h"

#include "MWCoalesceOnMainQueue.h"
#include "MWModifierKeys.h"

#include "platform/AppKit/Sound.h"
#include "platform/Defaults/Preferences.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Value.h"
#include "platform/Notify/DistributedNotificationCenter.h"
#include "platform/System/SystemRoot.h"

#include <cerrno>
#include <cstring>

#include <spawn.h>
#include <sys/wait.h>

// Reads and writes one global setting and plays a short sound when that setting, or its inversion
// by Shift, asks for it. A write goes to the preferences layer, then through a spawned defaults
// process, and ends with a distributed notification, so listeners hear of it only after both
// attempts. play() asks volumePopEnabled() on each call and keeps no copy; a press that passes
// goes through the main-queue coalescer to a global queue, where the file is loaded and played.
extern char** environ;

using namespace std::chrono_literals;
using platform::Error;
using platform::Result;

namespace {

using platform::defaults::kGlobalPreferencesDomain;
using platform::defaults::Preferences;

constexpr const char* kErrorDomain = "TNVolumePop";

// Runs the defaults tool (below the system root, by its path) and waits.
Result<void> runDefaultsTool(bool enabled)
{
    const std::string path = platform::system::SystemRoot::path(TNVolumePopDefaultsTool);
    // posix_spawn takes pointers to mutable characters, so the arguments are owned strings, which
    // must outlive the call; the null pointer ends the list.
    std::string arguments[] = {"defaults", "write", "-globalDomain", TNVolumePopFeedbackKey, "-int", enabled ? "1" : "0"};
    char* argv[] = {arguments[0].data(), arguments[1].data(), arguments[2].data(), arguments[3].data(),
        arguments[4].data(), arguments[5].data(), nullptr};
    pid_t pid = 0;
    // posix_spawn returns the error number itself, so the message is built from status and not
    // from errno.
    if (int status = posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ); status != 0)
        return Error{kErrorDomain, status, "Could not run " + path + ": " + std::strerror(status)};
    int status = 0;
    // A signal can interrupt the wait; without the retry the child would stay unreaped and its
    // result unread.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return Error{kErrorDomain, errno, "Lost " + path + ": " + std::strerror(errno)};
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return {};
    const std::string how = WIFEXITED(status) ? "exited with status " + std::to_string(WEXITSTATUS(status))
                                              : "ended by signal " + std::to_string(WTERMSIG(status));
    return Error{kErrorDomain, WIFEXITED(status) ? WEXITSTATUS(status) : -1, path + " " + how};
}

void postSettingsChanged()
{
    platform::notify::DistributedNotificationCenter::defaultCenter().post(
        TNVolumePopSettingsChangedNotification, std::string(TNVolumePopSettingsChangedNotification), std::nullopt);
}

} // namespace

bool TNVolumePop::volumePopEnabled()
{
    const platform::foundation::Dictionary global = Preferences::persistentDomain(kGlobalPreferencesDomain);
    const platform::foundation::Value* value = global.find(TNVolumePopFeedbackKey);
    // A value of another kind, such as the string "1", counts as off, just like an absent key.
    if (!value || !(value->isBoolean() || value->isNumber()))
        return false;
    return value->boolValue().value_or(false);
}

Result<void> TNVolumePop::setVolumePopEnabled(bool enabled)
{
    // The one key, not the whole domain: other programs change theirs meanwhile.
    Result<void> stored = Preferences::setValue(TNVolumePopFeedbackKey, platform::foundation::Value(enabled),
        kGlobalPreferencesDomain, platform::defaults::PreferencesUser::Current, platform::defaults::PreferencesHost::Any);
    Result<void> tool = runDefaultsTool(enabled);
    postSettingsChanged();
    // The tool has run either way; when both writes fail, the caller gets the preferences error.
    if (!stored)
        return stored;
    return tool;
}

void TNVolumePop::play(bool shiftIsDown, double volume)
{
    const bool inverted = shiftIsDown && !MWIsOptionDownEvenIfWeAreInBackground();
    // Equal means silence: setting on with Shift is true == true, so nothing plays, while setting
    // off with Shift is false == true and plays. With Option also down, inverted is false and the
    // setting alone decides.
    if (volumePopEnabled() == inverted)
        return;
    MWCoalesceOnMainQueue("volumePop", [volume] {
        platform::dispatch::Queue::global()->async([volume] {
            auto sound = platform::appkit::Sound::createWithContentsOfFile(platform::system::SystemRoot::path(TNVolumePopSoundPath));
            if (!sound)
                return;
            sound->setVolume(static_cast<float>(volume));
            sound->play();
        });
    }, 100ms);
}

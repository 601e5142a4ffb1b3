// KSInstallLayout: the layout's paths, joined below the system root.
#include "KSInstallLayout.h"

#include "platform/System/SystemRoot.h"

using platform::system::SystemRoot;

namespace {

constexpr const char* kAudiodBundle = "/Contents/Resources/Open Relay Bus (ORB).app";
constexpr const char* kAudiodExecutable = "/Contents/MacOS/orbaudiod";
constexpr const char* kToolExecutable = "/Contents/Resources/orbconfig";

} // namespace

std::string KSDriverBundlePath()
{
    return SystemRoot::path("/Library/Audio/Plug-Ins/HAL/ORB.driver");
}

std::string KSDriverAudiodBundlePath()
{
    return KSDriverBundlePath() + kAudiodBundle;
}

std::string KSDriverAudiodExecutablePath()
{
    return KSDriverAudiodBundlePath() + kAudiodExecutable;
}

std::string KSDriverToolExecutablePath()
{
    return KSDriverBundlePath() + kToolExecutable;
}

std::string KSPlugInBundlePath()
{
    return SystemRoot::path("/Library/Preferences/Audio/.com.velmora.ORB.plugin");
}

std::string KSPlugInAudiodBundlePath()
{
    return KSPlugInBundlePath() + kAudiodBundle;
}

std::string KSPlugInAudiodExecutablePath()
{
    return KSPlugInAudiodBundlePath() + kAudiodExecutable;
}

std::string KSPlugInToolExecutablePath()
{
    return KSPlugInBundlePath() + kToolExecutable;
}

std::string KSPlugInLibraryPath()
{
    return KSPlugInBundlePath() + "/Contents/MacOS/ORB";
}

std::string KSEscrowAgentExecutablePath()
{
    return SystemRoot::path(KSEscrowAgentLayoutPath);
}

std::string KSEscrowAgentLaunchdPListPath()
{
    return KSEscrowAgentExecutablePath() + ".plist";
}

std::string KSEscrowAgentToolPath()
{
    return SystemRoot::path("/Library/Preferences/Audio/.com.velmora.orbescrowtool");
}

std::string KSBrokenMarkerPath()
{
    return SystemRoot::path("/Library/Preferences/Audio/.com.velmora.ORB.broken");
}

std::string KSSystemVersionIgnoredMarkerPath()
{
    return SystemRoot::path("/Library/Preferences/Audio/.com.velmora.osversion-ignored");
}

std::string KSSystemVersionPListPath()
{
    return SystemRoot::path("/System/Library/CoreServices/SystemVersion.plist");
}

std::string KSLaunchAgentPListPath(const std::string& name)
{
    return SystemRoot::path("/Library/LaunchAgents/com.velmora." + name + ".plist");
}

std::string KSSystemProgramPath(const std::string& absolute)
{
    return SystemRoot::path(absolute);
}

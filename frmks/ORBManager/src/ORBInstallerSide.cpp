#include "ORBInstallerSide.h"

#include "HDXAudioPolicies.h"
#include "KSInstaller.h"

#include <atomic>
#include <cstdio>

namespace {

class KestrelInstallerSide final : public ORBInstallerSide {
public:
    bool isAudiodSupported(HDXAudioPolicies& policies) override { return policies.isAudiodSupported(); }
    void removeClientRegistry(HDXAudioPolicies& policies) override { policies.removeClientRegistry(); }
    std::vector<std::string> warnAboutClientURLsForAction(HDXAudioPolicies& policies, KSInstallerAction action) override
    {
        return policies.warnAboutClientURLsForAction(action);
    }
    bool performAction(KSInstallerAction action, std::optional<KSInstallerError>& error) override
    {
        KSInstaller installer;
        return installer.performAction(action, error);
    }
    std::optional<std::string> installedVersion() override { return KSInstallerBase::installedVersion(); }
    std::optional<std::string> installableVersion() override { return KSInstallerBase::installableVersion(); }
    bool isInstallBroken() override { return KSInstallerBase::isInstallBroken(); }
    bool isInstallBrokenDueToLoginItems() override { return KSInstallerBase::isInstallBrokenDueToLoginItems(); }
    bool isInstallHotSwappable() override { return KSInstallerBase::isInstallHotSwappable(); }
    double audiodStartupGraceRemaining() override { return KSInstallerBase::audiodStartupGraceRemaining(); }
    // No settings application here: the request is kept, and told on standard error.
    void openSystemSettingsLoginItems() override
    {
        ++loginItemsOpenings();
        std::fprintf(stderr, "ORBManager: the Login Items settings are asked for\n");
    }
};

} // namespace

std::atomic<int>& ORBInstallerSide::loginItemsOpenings()
{
    static auto* openings = new std::atomic<int>(0);
    return *openings;
}

std::shared_ptr<ORBInstallerSide> ORBInstallerSide::system()
{
    return std::make_shared<KestrelInstallerSide>();
}

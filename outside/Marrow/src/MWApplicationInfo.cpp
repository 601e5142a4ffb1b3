// MWApplicationInfo: the running application's version and whether it has launched before, from the launch record.
#include "MWApplicationInfo.h"

#include "platform/Foundation/Bundle.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace {

// The next component of a dotted version, consumed from `text`.
uint64_t nextComponent(std::string_view& text)
{
    const auto dot = text.find('.');
    // Without a dot, `dot` is npos and substr() takes the whole text.
    const std::string_view component = text.substr(0, dot);
    // Each call shortens a text that is not empty, which is what ends the loop in
    // MWCompareVersions().
    text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    uint64_t value = 0;
    for (char c : component) {
        // "10b3" counts as 10 and "b3" as 0. The cast is needed because isdigit() is undefined for
        // a negative char.
        if (!std::isdigit(static_cast<unsigned char>(c)))
            break;
        // Saturates: a component this long is no real version, but it must still order.
        value = value > (UINT64_MAX - 9) / 10 ? UINT64_MAX : value * 10 + uint64_t(c - '0');
    }
    return value;
}

} // namespace

MWApplicationInfo* MWApplicationInfo::applicationInfo()
{
    static auto* shared = new MWApplicationInfo(MWPreferences::sharedPrefs(), mainBundleVersion());
    return shared;
}

MWApplicationInfo::MWApplicationInfo(std::shared_ptr<MWPreferences> preferences, std::string version)
    : m_preferences(std::move(preferences)), m_version(std::move(version))
{
}

std::string MWApplicationInfo::mainBundleVersion()
{
    // The value lives in the bundle: keep the bundle while it is read.
    const auto bundle = platform::foundation::Bundle::mainBundle();
    const auto* version = bundle->objectForInfoDictionaryKey("CFBundleVersion");
    if (version && version->isString() && !version->string()->empty())
        return *version->string();
    return "0";
}

bool MWApplicationInfo::readLaunchedBefore() const
{
    // The count is needed beside the version: with no launch recorded the highest version reads
    // "0", and a running version of "0" would compare equal to it.
    return m_preferences->launchCount() > 0
        && MWCompareVersions(m_preferences->versionHighestLaunched(), m_version) >= 0;
}

bool MWApplicationInfo::hasThisVersionLaunchedBefore() const
{
    {
        std::lock_guard lock(m_mutex);
        if (m_launchedBefore)
            return *m_launchedBefore;
    }
    return readLaunchedBefore();
}

std::string MWApplicationInfo::versionHighestLaunchedBefore() const
{
    {
        std::lock_guard lock(m_mutex);
        if (m_highestBefore)
            return *m_highestBefore;
    }
    return m_preferences->versionHighestLaunched();
}

platform::Result<void> MWApplicationInfo::noteLaunch()
{
    // Both answers are read before anything is stored. With 3 launches up to "4.1" recorded and
    // "4.2" running, false and "4.1" are kept; after the stores below the record says 4 and "4.2",
    // and readLaunchedBefore() would answer true.
    const bool launchedBefore = readLaunchedBefore();
    std::string highestBefore = m_preferences->versionHighestLaunched();
    {
        std::lock_guard lock(m_mutex);
        m_launchedBefore = launchedBefore;
        m_highestBefore = std::move(highestBefore);
    }
    // A negative stored count is taken as 0, so this launch becomes the first.
    const int64_t count = std::max<int64_t>(m_preferences->launchCount(), 0);
    // At INT64_MAX the count stays put, as adding one would overflow. When the count cannot be
    // stored, the highest version is not raised either.
    if (auto stored = m_preferences->setLaunchCount(count == INT64_MAX ? count : count + 1); !stored)
        return stored;
    // Only ever raised: running "4.1" after "4.2" leaves "4.2" in the record.
    if (MWCompareVersions(m_preferences->versionHighestLaunched(), m_version) < 0)
        return m_preferences->setVersionHighestLaunched(m_version);
    return {};
}

int MWCompareVersions(std::string_view left, std::string_view right)
{
    while (!left.empty() || !right.empty()) {
        const uint64_t a = nextComponent(left);
        const uint64_t b = nextComponent(right);
        if (a != b)
            return a < b ? -1 : 1;
    }
    return 0;
}

// TNAudioScreenSharingPolicy: the three known clients.
#include "TNAudioScreenSharingPolicy.h"

const TNAudioScreenSharingPolicy& TNAudioScreenSharingPolicy::shared()
{
    static const TNAudioScreenSharingPolicy* instance = new TNAudioScreenSharingPolicy;
    return *instance;
}

TNAudioScreenSharingPolicy::TNAudioScreenSharingPolicy()
{
    for (Policy row : {
             Policy{"net.telestream.screenflowrecorder", "ScreenFlow Recording", true},
             Policy{"com.apple.replayd", "", false},
             Policy{"com.apple.avconferenced", "", false},
         })
        m_policies.emplace(row.bundleID, row);
}

const TNAudioScreenSharingPolicy::Policy* TNAudioScreenSharingPolicy::policy(const std::string& bundleID) const
{
    auto found = m_policies.find(bundleID);
    return found == m_policies.end() ? nullptr : &found->second;
}

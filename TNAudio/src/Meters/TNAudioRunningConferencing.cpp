// TNAudioRunningConferencing: a publisher over the running-applications snapshot and its conferencing pids.
#include "TNAudioRunningConferencing.h"

#include "TNAudioKnownBundleIDs.h"

#include "platform/Combine/ObservationPublishers.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Observation/NotificationCenter.h"

using platform::combine::Publisher;
using platform::combine::Subscriber;

namespace {

HDXRunningApplications currentSnapshot()
{
    // A missing snapshot counts as no running applications, so subscribers still get a first
    // value.
    auto snapshot = HDXGetRunningApplicationsSnapshot();
    return snapshot ? *snapshot : HDXRunningApplications();
}

} // namespace

Publisher<HDXRunningApplications> TNAudioRunningApplicationsSnapshotPublisher()
{
    // The notification only signals that something changed; its content is ignored and the
    // snapshot is read afresh.
    auto refreshes = platform::combine::notificationPublisher(platform::observation::NotificationCenter::defaultCenter(),
        std::string(HDXRunningApplicationsSnapshotDidUpdateNotification))
                         .map([](const platform::observation::Notification&) { return currentSnapshot(); });
    return Publisher<HDXRunningApplications>([refreshes](Subscriber<HDXRunningApplications> subscriber) {
        // Runs for each subscriber, so each starts from the snapshot at the time it subscribes,
        // not when the publisher was made. This must come before the next line, which moves the
        // subscriber away.
        subscriber.receive(currentSnapshot());
        return refreshes.subscribe(std::move(subscriber));
    })
        .receiveOn(platform::dispatch::Queue::main())
        .removeDuplicates();
}

Publisher<std::vector<pid_t>> TNAudioRunningConferencingProcessIDs()
{
    return TNAudioRunningApplicationsSnapshotPublisher()
        .map([](const HDXRunningApplications& applications) {
            std::vector<pid_t> pids;
            for (const auto& application : applications) {
                if (AVConferencedRelatedBundleIds().contains(application.bundleIdentifier))
                    pids.push_back(application.pid);
            }
            // Starting an unrelated application changes the snapshot but not this list: {310}
            // stays {310}, and the removeDuplicates() below holds it back. The same pids in
            // another order do count as a change.
            return pids;
        })
        .removeDuplicates();
}

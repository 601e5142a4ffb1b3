// AXAnnounce: the recorder.
#include "AXAnnounce.h"

#include <deque>
#include <mutex>

namespace {

struct Recorder {
    std::mutex mutex;
    std::deque<AXAnnouncement> kept;  // Guarded by mutex.
};

Recorder& recorder()
{
    // Allocated once and never destroyed, so an announcement made while the process exits still
    // finds a live mutex and queue.
    static auto& shared = *new Recorder;
    return shared;
}

} // namespace

void AXAnnounce(const std::string& text, int priority)
{
    // Nothing to say is not an announcement.
    if (text.empty())
        return;
    auto& shared = recorder();
    std::lock_guard lock(shared.mutex);
    shared.kept.push_back(AXAnnouncement{text, priority});
    // One is added per call, so dropping one is enough: the 257th announcement pushes out the
    // first and 256 remain.
    if (shared.kept.size() > AXAnnouncementRecorder::kMaxKept)
        shared.kept.pop_front();
}

std::vector<AXAnnouncement> AXAnnouncementRecorder::announcements()
{
    auto& shared = recorder();
    std::lock_guard lock(shared.mutex);
    // Copied while the lock is held, so the caller's list is unaffected by later announcements or
    // a clear.
    return {shared.kept.begin(), shared.kept.end()};
}

void AXAnnouncementRecorder::clear()
{
    auto& shared = recorder();
    std::lock_guard lock(shared.mutex);
    shared.kept.clear();
}

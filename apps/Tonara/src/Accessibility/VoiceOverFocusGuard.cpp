// VoiceOverFocusGuard: one record for the process, read against the Dispatch clock's uptime.
#include "VoiceOverFocusGuard.h"

#include "platform/Dispatch/Uptime.h"

namespace {

// The initial zero lies before any running uptime, so nothing is protected until the first record.
struct Record {
    std::weak_ptr<platform::appkit::View> owner;
    double until = 0;
};

Record& record()
{
    static auto& kept = *new Record();
    return kept;
}

} // namespace

void VoiceOverFocusGuard::record(const std::shared_ptr<platform::appkit::View>& owner, double until)
{
    ::record() = Record {owner, until};
}

std::shared_ptr<platform::appkit::View> VoiceOverFocusGuard::owner()
{
    // The end moment is excluded: with an end of 100.6, uptime 100.5 still gives the owner and
    // 100.6 gives none.
    return platform::dispatch::systemUptime() < ::record().until ? ::record().owner.lock() : nullptr;
}

double VoiceOverFocusGuard::until()
{
    return ::record().until;
}

bool VoiceOverFocusGuard::protects(const platform::appkit::View& view)
{
    return owner().get() == &view;
}

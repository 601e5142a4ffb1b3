// OSDVolumeViewController: the will-change publisher, merged from every published field's announcements.
#include "OSDVolumeViewController.h"

using platform::combine::Publisher;
using platform::combine::Void;

Publisher<Void> OSDVolumeViewController::objectWillChange() const
{
    auto announcement = [](const auto&) { return Void{}; };
    // Each field's publisher begins with its current value, which is no change.
    return platform::combine::merge(std::vector<Publisher<Void>>{
        isMuted.publisher().dropFirst().map(announcement),
        volume.publisher().dropFirst().map(announcement),
        deviceName.publisher().dropFirst().map(announcement),
        deviceSymbolName.publisher().dropFirst().map(announcement),
        deviceIcon.publisher().dropFirst().map(announcement),
    });
}

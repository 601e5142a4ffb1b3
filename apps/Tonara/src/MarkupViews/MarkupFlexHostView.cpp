// MarkupFlexHostView: the info taken, and the patches installed by the first host.
#include "MarkupFlexHostView.h"

#include <mutex>

#include "TNQXLayerPainting.h"

platform::Result<void> MarkupFlexHostView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    auto taken = QXFlexHostView::vlSetInfo(info);
    if (!taken)
        return taken;
    installFreshMotionExchange();
    installLayerRedisplayPatches();
    (void)installPlainViewLayerUpdates();
    return {};
}

void TNQXRegisterMarkupFlexHostView()
{
    static std::once_flag registered;
    std::call_once(registered, [] { QXRegisterInfoClass("MarkupFlexHostView", [] { return std::make_shared<MarkupFlexHostView>(); }); });
}

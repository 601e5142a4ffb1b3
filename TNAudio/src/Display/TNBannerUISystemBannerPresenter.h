// TNBannerUI::SystemBannerPresenter: the own banner's content and its phases hidden, shown and dismissing.
#pragma once

// present() shows or replaces the content; dismiss() starts taking the banner
// down and keeps one completion, called once when the view's fade-out or the
// 0.6 s fallback ends it, whichever comes first. A present() in between drops
// that completion uncalled, and the counter dismissGeneration() makes the late
// fallback harmless. Observers (the banner view) hear each published change
// before it is stored. Main queue only.
//
//     auto presenter = SystemBannerPresenter::create();
//     presenter->present(content);
//     presenter->dismiss(true, [] { orderOut(); });

#include <functional>
#include <memory>
#include <optional>

#include "TNBannerUIVolumeSystemBannerContent.h"
#include "platform/Combine/Published.h"

namespace TNBannerUI {

class SystemBannerPresenter : public std::enable_shared_from_this<SystemBannerPresenter> {
    struct PassKey { };

public:
    enum class Phase { Hidden, Shown, Dismissing };

    static std::shared_ptr<SystemBannerPresenter> create();
    explicit SystemBannerPresenter(PassKey) { }

    platform::combine::Published<std::optional<VolumeSystemBannerContent>> content{std::nullopt};
    platform::combine::Published<Phase> phase{Phase::Hidden};

    // Always true.
    bool present(VolumeSystemBannerContent newContent);
    // False, keeping nothing, when the banner is not shown.
    bool dismiss(bool animated, std::function<void()> completion);
    // Ends a dismissal: hidden, and the kept completion called once. Nothing while shown.
    void finishDismiss();

    int dismissGeneration() const { return m_dismissGeneration; }

private:
    std::function<void()> m_dismissCompletion;
    int m_dismissGeneration = 0;
};

} // namespace TNBannerUI

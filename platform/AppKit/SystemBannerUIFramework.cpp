// platform::appkit::systembannerui: installing the members as exported symbols, and the recording presenter.
#include "platform/AppKit/SystemBannerUIFramework.h"

#include "platform/System/PrivateSymbols.h"

using platform::system::PrivateSymbols;

namespace platform::appkit::systembannerui {

// Switches the banner framework's symbols on or off and records what its presenter is asked to do.
// Each install sets all seven symbols, so it replaces the previous choice instead of adding to it.
// Dismissals that are accepted queue their completions until finishDismissals runs them.
void install(Members members)
{
    PrivateSymbols::setExported(kPresenterClassSymbol, members.presenterClass);
    PrivateSymbols::setExported(kPresentSymbol, members.present);
    PrivateSymbols::setExported(kMakeBannerViewSymbol, members.makeBannerView);
    PrivateSymbols::setExported(kDismissSymbol, members.dismiss);
    PrivateSymbols::setExported(kVolumeFactorySymbol, members.volumeFactory);
    PrivateSymbols::setExported(kVolumeWithEditingFactorySymbol, members.volumeWithEditingFactory);
    PrivateSymbols::setExported(kMuteFactorySymbol, members.muteFactory);
}

void uninstall()
{
    // One false per member, by position: a member added to Members would default to true and stay
    // exported unless this list grows too.
    install({false, false, false, false, false, false, false});
}

bool SystemBannerPresenter::present(VolumeSystemBannerContent content, SystemBannerTrigger)
{
    m_presented.push_back(std::move(content));
    return true;
}

std::shared_ptr<DeclarativeView> SystemBannerPresenter::makeBannerView(int64_t displayID)
{
    // The view takes the size as it is now; a later size change reaches only views made
    // afterwards.
    return std::make_shared<BannerContentView>(displayID, m_fittingSize);
}

bool SystemBannerPresenter::dismiss(bool, std::function<void()> completion)
{
    ++m_dismissals;
    // A refused dismissal is still counted, but its completion is dropped and will not run.
    if (!m_dismissAnswer)
        return false;
    m_pendingCompletions.push_back(std::move(completion));
    return true;
}

void SystemBannerPresenter::finishDismissals()
{
    // The queue is emptied before anything runs, so a completion that dismisses again waits for
    // the next call and does not alter the list being walked.
    auto completions = std::exchange(m_pendingCompletions, {});
    for (auto& completion : completions) {
        if (completion)
            completion();
    }
}

} // namespace platform::appkit::systembannerui

// platform::appkit::systembannerui: the platform's private banner framework as a recorder: its presenter, content factories and symbols, present or absent.
#pragma once

// The private framework that draws the system's own banners is weakly
// linked, and its members are found by their exported symbols
// (platform::system::PrivateSymbols). Linux has none of it: nothing is
// exported until a test calls install(). Its presenter records every
// content it is asked to present and every dismissal, answers dismissals as
// scripted, and keeps their completions for the test to call. Main thread.
//
//     systembannerui::install({.muteFactory = false});
//     auto presenter = systembannerui::SystemBannerPresenter::create();
//     presenter->present(content, systembannerui::SystemBannerTrigger::UserInitiated);

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AppKit/HostingView.h"
#include "platform/CoreGraphics/Image.h"

namespace platform::appkit::systembannerui {

inline constexpr const char* kPresenterClassSymbol = "SystemBannerUI.SystemBannerPresenter";
inline constexpr const char* kPresentSymbol = "SystemBannerUI.SystemBannerPresenter.present(_:trigger:)";
inline constexpr const char* kMakeBannerViewSymbol = "SystemBannerUI.SystemBannerPresenter.makeBannerView(for:)";
inline constexpr const char* kDismissSymbol = "SystemBannerUI.SystemBannerPresenter.dismiss(animated:completion:)";
inline constexpr const char* kVolumeFactorySymbol = "SystemBannerUI.VolumeSystemBannerContent.volume(value:range:deviceImage:"
                                                    "displayName:displaysDetailedInformation:duration:isEnabled:onValueChanged:)";
inline constexpr const char* kVolumeWithEditingFactorySymbol = "SystemBannerUI.VolumeSystemBannerContent.volume(value:range:"
    "deviceImage:displayName:displaysDetailedInformation:duration:isEnabled:onValueChanged:onEditingChanged:)";
inline constexpr const char* kMuteFactorySymbol = "SystemBannerUI.VolumeSystemBannerContent.mute(value:range:deviceImage:"
                                                  "displayName:displaysDetailedInformation:duration:isEnabled:onValueChanged:)";

// Which members the installed framework exports.
struct Members {
    bool presenterClass = true;
    bool present = true;
    bool makeBannerView = true;
    bool dismiss = true;
    bool volumeFactory = true;
    bool volumeWithEditingFactory = true;
    bool muteFactory = true;
};
void install(Members members = {});
// Nothing exported, nothing recorded.
void uninstall();

enum class SystemBannerTrigger { UserInitiated };
enum class ContentFactory { Volume, VolumeWithEditing, Mute };

// A content as one of the factories made it.
struct VolumeSystemBannerContent {
    ContentFactory factory = ContentFactory::Volume;
    double value = 0;
    double lower = 0;
    double upper = 1;
    std::optional<graphics::Image> deviceImage;
    std::optional<std::string> displayName;
    bool displaysDetailedInformation = false;
    std::optional<double> duration;
    bool isEnabled = true;
    std::function<void(double, double)> onValueChanged;
    bool hasEditingChangedCallback = false;
};

// The framework's banner view: it draws nothing here, and fits the size a test gives it.
class BannerContentView : public DeclarativeView {
public:
    explicit BannerContentView(int64_t displayID, CGSize fittingSize) : m_displayID(displayID), m_fittingSize(fittingSize) { }
    int64_t displayID() const { return m_displayID; }
    CGSize fittingSize() const override { return m_fittingSize; }
    void draw(graphics::DrawingContext&) const override { }

private:
    const int64_t m_displayID;
    const CGSize m_fittingSize;
};

class SystemBannerPresenter {
public:
    static std::shared_ptr<SystemBannerPresenter> create() { return std::make_shared<SystemBannerPresenter>(); }

    bool present(VolumeSystemBannerContent content, SystemBannerTrigger trigger);
    std::shared_ptr<DeclarativeView> makeBannerView(int64_t displayID);
    bool dismiss(bool animated, std::function<void()> completion);

    // What was presented, in order, and the dismissals asked for.
    const std::vector<VolumeSystemBannerContent>& presented() const { return m_presented; }
    int dismissals() const { return m_dismissals; }
    // What the next dismissals answer (true: a banner was up), and the size its views fit.
    void setDismissAnswer(bool answer) { m_dismissAnswer = answer; }
    void setBannerViewFittingSize(CGSize size) { m_fittingSize = size; }
    // Runs the completions of the dismissals answered true, as the framework would once they end.
    void finishDismissals();

private:
    std::vector<VolumeSystemBannerContent> m_presented;
    int m_dismissals = 0;
    bool m_dismissAnswer = true;
    CGSize m_fittingSize{352, 149};
    std::vector<std::function<void()>> m_pendingCompletions;
};

} // namespace platform::appkit::systembannerui

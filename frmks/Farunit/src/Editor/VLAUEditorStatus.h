// VLAUEditorStatus: the editor container's spinner and status line: the spinner while an editor loads, the line
// that says why no editor shows (the component is missing or disabled, or its hosting service restarts), their
// layout over the editor area, their colours, and the container's loading flag with its notice.
#pragma once

// Owned by the container, which it holds by reference; the container tells
// it what it shows through the inputs callback. Main thread.

#include "platform/AppKit/ProgressIndicator.h"
#include "platform/AppKit/TextField.h"
#include "platform/CoreGraphics/Color.h"
#include "platform/Dispatch/Clock.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// Posted with the container as object whenever an editor is installed and whenever loading ends.
inline constexpr const char* VLUAUViewRemoteViewLoadedNotification = "VLUAUViewRemoteViewLoadedNotification";

inline constexpr const char* VLAUEditorStatusMissingText = "⚠️ Audio Component Missing";
inline constexpr const char* VLAUEditorStatusDisabledText = "⚠️ Audio Component Disabled";
inline constexpr const char* VLAUEditorStatusRestartingText = "Hosting Service Restarting ...";

// A colour-clamp filter: every drawn component kept between the two colours.
struct VLAUColorClamp {
    platform::graphics::Color minimum;
    platform::graphics::Color maximum;
    bool operator==(const VLAUColorClamp&) const = default;
};

// The indeterminate spinning indicator, drawn through an optional clamp that tints it.
class VLAUEditorSpinner : public platform::appkit::ProgressIndicator {
public:
    VLAUEditorSpinner();
    const std::optional<VLAUColorClamp>& colorClamp() const { return m_colorClamp; }
    void setColorClamp(std::optional<VLAUColorClamp> clamp) { m_colorClamp = std::move(clamp); }
    void sizeToFit() { setFrameSize(CGSizeMake(32, 32)); }

private:
    std::optional<VLAUColorClamp> m_colorClamp;
};

class VLAUEditorStatus {
public:
    static constexpr CGFloat kOverlayInset = 18;
    static constexpr CGFloat kGenericSpinnerInset = 84;
    static constexpr CGFloat kSideMargin = 16;
    static constexpr CGFloat kSpinnerGap = 8;
    static constexpr CGFloat kLargestFontSize = 18;
    static constexpr CGFloat kSmallestFontSize = 11;
    static constexpr platform::graphics::Color kSystemGray{142.0 / 255, 142.0 / 255, 147.0 / 255, 1};
    static constexpr platform::graphics::Color kDarkGray{1.0 / 3, 1.0 / 3, 1.0 / 3, 1};

    // What the container shows and knows when the line or the spinner is updated.
    struct Inputs {
        bool validOnDisk = true;
        bool enabled = true;
        bool hasCurrentError = false;
        bool inProcess = true;
        bool hasInvalidated = false;
        std::shared_ptr<platform::appkit::View> editorView;
        std::shared_ptr<platform::appkit::View> genericView;
        bool showsGeneric = false;   // The generic editor is the one to show.
    };

    VLAUEditorStatus(platform::appkit::View& container, std::function<Inputs()> inputs);
    ~VLAUEditorStatus();

    const std::shared_ptr<VLAUEditorSpinner>& spinner() const { return m_spinner; }
    const std::shared_ptr<platform::appkit::TextField>& statusTextView() const { return m_status; }
    // The spinner is in the container and turning.
    bool isSpinnerShown() const;

    void startAnimatingSpinner();
    // Starts the spinner after `delay` unless it is started or stopped meanwhile.
    void startAnimatingSpinnerAfter(platform::dispatch::Duration delay);
    void cancelDelayedStart();
    void stopAnimatingSpinner();
    const std::optional<platform::graphics::Color>& loadingSpinnerColor() const { return m_ownerColor; }
    void setLoadingSpinnerColor(std::optional<platform::graphics::Color> color);
    void updateSpinnerColor();

    bool loadingView() const { return m_loadingView; }
    // Ending a load posts VLUAUViewRemoteViewLoadedNotification every time.
    void setLoadingView(bool loading);

    void updateStatusTextView();
    void layoutSpinnerOnlyIfNeeded();
    void layoutStatusTextView();

private:
    void applyColor(const std::optional<platform::graphics::Color>& color);
    CGRect overlayRect(CGFloat topInset) const;
    CGFloat spinnerTopInset() const;
    void layoutRow();
    void layoutStatusAlone();

    platform::appkit::View& m_container;
    std::function<Inputs()> m_inputs;
    std::shared_ptr<VLAUEditorSpinner> m_spinner;
    std::shared_ptr<platform::appkit::TextField> m_status;
    std::optional<platform::graphics::Color> m_ownerColor;
    bool m_loadingView = true;
    std::shared_ptr<bool> m_delayedStart;   // Cleared to cancel; a new one each time.
};

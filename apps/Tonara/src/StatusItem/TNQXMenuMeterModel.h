// TNQXMenuMeterModel: what one source's menu-bar item shows: its icon for light and dark menu bars, muted, whether
// its meter shows and draws, the meter's rate, and the tool tip and accessibility texts.
#pragma once

// sync() reads the source: muted (through its volume controller's tracked
// read), the meter shown when muted or when the source wants it, drawing
// off by the source's own rule, the meter at 5 frames a second only while
// unmuted, shown and drawing (else 0). The tool-tip handler hears each
// distinct text once ("Music, Muted"); the model announces a change only
// when the icons changed or the name did. The source is held weakly; once
// it went, sync() does nothing. Main thread, but for the rendering of an
// application's icon (see TNQXMenuMeterIcons.h), which comes back to the
// main queue before it touches a model.
//
// Made with a source alone, the model registers a meter of its own at the
// source's level-meter address with the meter controller, re-syncs on every
// change of the source, its effective volume, its mute and its tap activity,
// and leaves the source's observers when released.
//
//     auto model = TNQXMenuMeterModel::create(source);
//     model->setToolTipHandler([button](const std::string& text) { button->setToolTip(text); });
//     model->sync();

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Combine/AnyCancellable.h"
#include "platform/CoreGraphics/Image.h"

#include "QXModelBase.h"
#include "QXModelUpdating.h"
#include "SourceImage.h"

class TNMeter;
class TNModelSource;
class TNQXModelChangeObserver;

class TNQXMenuMeterModel : public QXModelBase {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static constexpr double kMeterFps = 5;

    // Registers a meter of its own for the source and follows the source.
    static std::shared_ptr<TNQXMenuMeterModel> create(const std::shared_ptr<TNModelSource>& source);
    // Over a meter the caller made; syncs only when asked.
    static std::shared_ptr<TNQXMenuMeterModel> create(const std::shared_ptr<TNModelSource>& source, std::shared_ptr<TNMeter> meter);
    TNQXMenuMeterModel(PassKey, const std::shared_ptr<TNModelSource>& source, std::shared_ptr<TNMeter> meter);
    ~TNQXMenuMeterModel() override;
    std::string className() const override { return "TNQXMenuMeterModel"; }

    // The source's meter draws nothing (meterDrawDisabled of the source).
    static bool meterDrawDisabled(const TNModelSource& source);
    // "<name>, Muted" or "<name>, Unmuted".
    static std::string toolTipText(const std::string& name, bool muted);

    void sync();

    std::shared_ptr<TNModelSource> source() const { return m_source.lock(); }
    const std::shared_ptr<TNMeter>& meter() const { return m_meter; }
    using ToolTipHandler = std::function<void(const std::string& toolTip)>;
    const ToolTipHandler& toolTipHandler() const { return m_toolTipHandler; }
    void setToolTipHandler(ToolTipHandler handler) { m_toolTipHandler = std::move(handler); }

    bool iconMuted() const { return m_iconMuted.get(); }
    bool muteOverlayVisible() const { return iconMuted(); }
    bool meterVisible() const { return m_meterVisible.get(); }
    bool meterDrawDisabled() const { return m_meterDrawDisabled.get(); }
    const std::optional<std::string>& publishedToolTip() const { return m_publishedToolTip; }
    const std::optional<std::string>& publishedName() const { return m_publishedName; }

    // Template images for a device's icon; monochrome renditions for an application's. Absent until made.
    const std::optional<platform::graphics::Image>& iconImageLight() const { return m_iconImageLight; }
    const std::optional<platform::graphics::Image>& iconImageDark() const { return m_iconImageDark; }
    const std::optional<platform::graphics::Image>& iconImageWithDarkMode(bool dark) const;

    // "" once the source went.
    std::string sourceName() const;
    // False once the source went.
    bool muteEnabled() const;
    // "Muted" or "Unmuted".
    std::string accessibilityValue() const;
    // "VO–Space Bar to mute" (or "unmute"), only where the source's mute can be controlled.
    std::optional<std::string> accessibilityHint() const;

private:
    void follow(const std::shared_ptr<TNModelSource>& source);
    // True when the icons changed now; an application's icon not yet rendered lands later, with a change of its own.
    bool refreshIconImages(TNModelSource& source);
    bool refreshApplicationIcons(const std::shared_ptr<TNModelSource>& source);
    bool refreshDeviceIcons(TNModelSource& source);
    void renderedApplicationIcons(const TNModelSource* source, platform::graphics::Image light, platform::graphics::Image dark);

    std::weak_ptr<TNModelSource> m_source;
    std::shared_ptr<TNMeter> m_meter;
    std::vector<platform::combine::AnyCancellable> m_cancellables;
    std::shared_ptr<TNQXModelChangeObserver> m_sourceObserver;
    ToolTipHandler m_toolTipHandler;
    std::optional<platform::graphics::Image> m_iconImageLight;
    std::optional<platform::graphics::Image> m_iconImageDark;
    QXModelUpdating<bool> m_iconMuted {false};
    QXModelUpdating<bool> m_meterVisible {false};
    QXModelUpdating<bool> m_meterDrawDisabled {false};
    std::optional<std::string> m_publishedToolTip;
    std::optional<std::string> m_publishedName;
    std::optional<SourceImage> m_iconSourceImage;
};

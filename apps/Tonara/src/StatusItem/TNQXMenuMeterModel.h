// TNQXMenuMeterModel: what one source's menu-bar meter icon shows: muted, whether its meter shows and draws, the
// meter's rate, and the tool tip with the source's name.
#pragma once

// sync() reads the source: muted (through its volume controller's tracked
// read), the meter shown when muted or when the source wants it, drawing
// off by the source's own rule, the meter at 5 frames a second only while
// unmuted, shown and drawing (else 0). The tool-tip handler hears each
// distinct text once ("Music, Muted"); the model announces a change only
// when the icons changed or the name did. The source is held weakly; once
// it went, sync() does nothing. Main thread.
//
//     auto model = TNQXMenuMeterModel::create(source, meter);
//     model->setToolTipHandler([button](const std::string& text) { button->setToolTip(text); });
//     model->sync();

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "QXModelBase.h"
#include "QXModelUpdating.h"

class TNMeter;
class TNModelSource;

class TNQXMenuMeterModel : public QXModelBase {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static constexpr double kMeterFps = 5;

    static std::shared_ptr<TNQXMenuMeterModel> create(const std::shared_ptr<TNModelSource>& source, std::shared_ptr<TNMeter> meter);
    TNQXMenuMeterModel(PassKey, const std::shared_ptr<TNModelSource>& source, std::shared_ptr<TNMeter> meter);
    std::string className() const override { return "TNQXMenuMeterModel"; }

    // The source's meter draws nothing (meterDrawDisabled of the source).
    static bool meterDrawDisabled(const TNModelSource& source);
    // "<name>, Muted" or "<name>, Unmuted".
    static std::string toolTipText(const std::string& name, bool muted);

    void sync();

    std::shared_ptr<TNModelSource> source() const { return m_source.lock(); }
    const std::shared_ptr<TNMeter>& meter() const { return m_meter; }
    using ToolTipHandler = std::function<void(const std::string& toolTip)>;
    void setToolTipHandler(ToolTipHandler handler) { m_toolTipHandler = std::move(handler); }

    bool iconMuted() const { return m_iconMuted.get(); }
    bool meterVisible() const { return m_meterVisible.get(); }
    bool meterDrawDisabled() const { return m_meterDrawDisabled.get(); }
    const std::optional<std::string>& publishedToolTip() const { return m_publishedToolTip; }
    const std::optional<std::string>& publishedName() const { return m_publishedName; }

protected:
    // Brings the icon images up to date; true when they changed. The icon's own drawing overrides it.
    virtual bool refreshIconImages() { return false; }

private:
    std::weak_ptr<TNModelSource> m_source;
    std::shared_ptr<TNMeter> m_meter;
    ToolTipHandler m_toolTipHandler;
    QXModelUpdating<bool> m_iconMuted {false};
    QXModelUpdating<bool> m_meterVisible {false};
    QXModelUpdating<bool> m_meterDrawDisabled {false};
    std::optional<std::string> m_publishedToolTip;
    std::optional<std::string> m_publishedName;
};

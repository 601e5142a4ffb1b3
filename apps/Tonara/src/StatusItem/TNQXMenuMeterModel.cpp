#include "TNQXMenuMeterModel.h"

#include "TNMeter.h"
#include "TNModelSource+RowMeter.h"
#include "TNModelSource.h"
#include "VolumeController.h"

using platform::observation::AnyValue;

std::shared_ptr<TNQXMenuMeterModel> TNQXMenuMeterModel::create(const std::shared_ptr<TNModelSource>& source, std::shared_ptr<TNMeter> meter)
{
    return std::make_shared<TNQXMenuMeterModel>(PassKey(), source, std::move(meter));
}

TNQXMenuMeterModel::TNQXMenuMeterModel(PassKey, const std::shared_ptr<TNModelSource>& source, std::shared_ptr<TNMeter> meter)
    : m_source(source)
    , m_meter(std::move(meter))
{
    setRegisteringClass("TNQXMenuMeterModel");
    registerKey("iconMuted", [this] { return AnyValue(iconMuted()); });
    registerKey("meterVisible", [this] { return AnyValue(meterVisible()); });
    registerKey("meterDrawDisabled", [this] { return AnyValue(meterDrawDisabled()); });
}

bool TNQXMenuMeterModel::meterDrawDisabled(const TNModelSource& source)
{
    return ::meterDrawDisabled(source);
}

std::string TNQXMenuMeterModel::toolTipText(const std::string& name, bool muted)
{
    return name + ", " + (muted ? "Muted" : "Unmuted");
}

void TNQXMenuMeterModel::sync()
{
    const std::shared_ptr<TNModelSource> source = m_source.lock();
    if (!source)
        return;
    const std::shared_ptr<VolumeController> volume = source->volumeController();
    const bool muted = volume && volume->muted();
    m_iconMuted.set(muted, *this);
    m_meterVisible.set(muted || source->shouldEnableMeter(), *this);
    m_meterDrawDisabled.set(meterDrawDisabled(*source), *this);
    if (m_meter)
        m_meter->setFps(!muted && meterVisible() && !meterDrawDisabled() ? kMeterFps : 0);

    const std::string name = source->name();
    const std::string toolTip = toolTipText(name, muted);
    if (m_publishedToolTip != toolTip) {
        m_publishedToolTip = toolTip;
        if (m_toolTipHandler)
            m_toolTipHandler(toolTip);
    }
    const bool iconsChanged = refreshIconImages();
    if (iconsChanged || m_publishedName != name) {
        m_publishedName = name;
        modelChanged();
    }
}

/*
 * Keeps what a menu-bar meter shows about one source: mute state, meter visibility and rate,
 * tooltip, name and icons. Changes in the source, its volume controller and its tap activity all
 * lead to sync(), which reads everything again and announces only what differs. Device icons are
 * made within sync(), while application icons come from the shared caches or from a background
 * render that reports back on the main queue. The source is held weakly, so the getters have to
 * cope with its absence.
 */
#include "TNQXMenuMeterModel.h"

#include <mutex>

#include "platform/Dispatch/Queue.h"

#include "ObservedPublishers.h"
#include "TNAppModelSource.h"
#include "TNAudioTapActivityTracker.h"
#include "TNMeter.h"
#include "TNMeterController.h"
#include "TNModelSource+RowMeter.h"
#include "TNModelSource+RowVolume.h"
#include "TNModelSource.h"
#include "TNQXMenuMeterIcons.h"
#include "TNQXModelChangeObserver.h"
#include "VolumeController.h"

using platform::graphics::Image;
using platform::observation::AnyValue;

std::shared_ptr<TNQXMenuMeterModel> TNQXMenuMeterModel::create(const std::shared_ptr<TNModelSource>& source)
{
    std::shared_ptr<TNMeter> meter;
    if (source) {
        TNMeterController& controller = TNMeterController::shared();
        // The controller's lock is held while the meter is made and let go before the model is
        // built and synced.
        const std::lock_guard<std::recursive_mutex> guard(controller.lock());
        meter = controller.makeMeter(TNMeterAddress::forSource(*source));
    }
    auto model = std::make_shared<TNQXMenuMeterModel>(PassKey(), source, std::move(meter));
    // The first sync fills the values before any subscription can report a change. Both steps need
    // the shared pointer to exist already, since they use shared_from_this(), so they cannot move
    // into the constructor.
    model->sync();
    if (source)
        model->follow(source);
    return model;
}

std::shared_ptr<TNQXMenuMeterModel> TNQXMenuMeterModel::create(const std::shared_ptr<TNModelSource>& source, std::shared_ptr<TNMeter> meter)
{
    // This overload neither syncs nor follows the source, so the values stay at their initial
    // state until sync() is called.
    return std::make_shared<TNQXMenuMeterModel>(PassKey(), source, std::move(meter));
}

TNQXMenuMeterModel::TNQXMenuMeterModel(PassKey, const std::shared_ptr<TNModelSource>& source, std::shared_ptr<TNMeter> meter)
    : m_source(source)
    , m_meter(std::move(meter))
{
    setRegisteringClass("TNQXMenuMeterModel");
    // Each key calls its getter when read, so a reader gets the current value and not one captured
    // at registration.
    registerKey("iconMuted", [this] { return AnyValue(iconMuted()); });
    registerKey("muteOverlayVisible", [this] { return AnyValue(muteOverlayVisible()); });
    registerKey("meterVisible", [this] { return AnyValue(meterVisible()); });
    registerKey("meterDrawDisabled", [this] { return AnyValue(meterDrawDisabled()); });
    registerKey("sourceName", [this] { return AnyValue(sourceName()); });
    registerKey("muteEnabled", [this] { return AnyValue(muteEnabled()); });
    registerKey("accessibilityValue", [this] { return AnyValue(accessibilityValue()); });
    registerKey("accessibilityHint", [this] {
        // A missing hint is passed on as an empty value, which keeps it distinct from an empty
        // string.
        const std::optional<std::string> hint = accessibilityHint();
        return hint ? AnyValue(*hint) : AnyValue();
    });
}

TNQXMenuMeterModel::~TNQXMenuMeterModel()
{
    // The observer takes itself off the source as it goes; the subscriptions end with their tokens.
    if (m_sourceObserver)
        m_sourceObserver->cancel();
}

void TNQXMenuMeterModel::follow(const std::shared_ptr<TNModelSource>& source)
{
    std::weak_ptr<TNQXMenuMeterModel> weak = std::static_pointer_cast<TNQXMenuMeterModel>(shared_from_this());
    // All subscriptions share this callback and ignore the value they are sent, because sync()
    // reads the whole state itself. The weak capture keeps the subscriptions, which the model
    // owns, from keeping the model alive.
    auto resync = [weak] {
        if (auto self = weak.lock())
            self->sync();
    };
    m_sourceObserver = TNQXModelChangeObserver::create(source, resync);
    if (const std::shared_ptr<VolumeController> volume = source->volumeController()) {
        m_cancellables.push_back(observedDoublePublisher([](VolumeController& c) { return c.effectiveVolume(); }, volume)
                                     .sink([resync](double) { resync(); }));
        m_cancellables.push_back(
            observedBoolPublisher([](VolumeController& c) { return c.muted(); }, volume).sink([resync](bool) { resync(); }));
    }
    if (const std::shared_ptr<TNAudioTapActivityTracker>& tracker = source->tapActivity()) {
        // Activity changes are moved to the main queue first, because sync() changes the model and
        // may call the tooltip handler.
        m_cancellables.push_back(
            tracker->isActivePublisher().receiveOn(platform::dispatch::Queue::main()).sink([resync](bool) { resync(); }));
    }
}

bool TNQXMenuMeterModel::meterDrawDisabled(const TNModelSource& source)
{
    // The leading colons pick the free function; without them the call would find this member and
    // recurse without end.
    return ::meterDrawDisabled(source);
}

std::string TNQXMenuMeterModel::toolTipText(const std::string& name, bool muted)
{
    return name + ", " + (muted ? "Muted" : "Unmuted");
}

const std::optional<Image>& TNQXMenuMeterModel::iconImageWithDarkMode(bool dark) const
{
    // The reference is to the model's own slot, whose content a later sync or finished render
    // replaces, so a caller that keeps the image must copy it.
    return dark ? m_iconImageDark : m_iconImageLight;
}

std::string TNQXMenuMeterModel::sourceName() const
{
    const std::shared_ptr<TNModelSource> held = source();
    return held ? held->name() : std::string();
}

bool TNQXMenuMeterModel::muteEnabled() const
{
    const std::shared_ptr<TNModelSource> held = source();
    return held && ::muteEnabled(*held);
}

std::string TNQXMenuMeterModel::accessibilityValue() const
{
    return iconMuted() ? "Muted" : "Unmuted";
}

std::optional<std::string> TNQXMenuMeterModel::accessibilityHint() const
{
    if (!muteEnabled())
        return std::nullopt;
    // The hint names the action, the opposite of the state: a muted source, whose value reads
    // "Muted", gets "unmute".
    return std::string("VO\u2013Space Bar to ") + (iconMuted() ? "unmute" : "mute");
}

void TNQXMenuMeterModel::sync()
{
    // Once the source is gone the last values stay as they are.
    const std::shared_ptr<TNModelSource> source = m_source.lock();
    if (!source)
        return;
    const std::shared_ptr<VolumeController> volume = source->volumeController();
    const bool muted = volume && volume->muted();
    m_iconMuted.set(muted, *this);
    // A muted source counts as visible even when its metering is off. The two values are set
    // before the rate because the rate reads them back: muted gives visible but 0 frames, while
    // unmuted, enabled and drawable gives kMeterFps.
    m_meterVisible.set(muted || source->shouldEnableMeter(), *this);
    m_meterDrawDisabled.set(meterDrawDisabled(*source), *this);
    if (m_meter)
        m_meter->setFps(!muted && meterVisible() && !meterDrawDisabled() ? kMeterFps : 0);

    const std::string name = source->name();
    const std::string toolTip = toolTipText(name, muted);
    if (m_publishedToolTip != toolTip) {
        // Recorded before the handler runs, so a handler that leads back into sync() does not find
        // the same text new again.
        m_publishedToolTip = toolTip;
        if (m_toolTipHandler)
            m_toolTipHandler(toolTip);
    }
    // Runs on every sync, whether or not the name changed, and a change of both is announced by
    // one modelChanged().
    const bool iconsChanged = refreshIconImages(*source);
    if (iconsChanged || m_publishedName != name) {
        m_publishedName = name;
        modelChanged();
    }
}

bool TNQXMenuMeterModel::refreshIconImages(TNModelSource& source)
{
    // Only application sources take the cached, asynchronous way; every other source has its icon
    // made before this returns.
    if (dynamic_cast<TNAppModelSource*>(&source))
        return refreshApplicationIcons(std::static_pointer_cast<TNModelSource>(source.shared_from_this()));
    return refreshDeviceIcons(source);
}

bool TNQXMenuMeterModel::refreshApplicationIcons(const std::shared_ptr<TNModelSource>& source)
{
    std::optional<Image> light = TNQXMenuMeterIconCache::light().find(*source);
    std::optional<Image> dark = TNQXMenuMeterIconCache::dark().find(*source);
    // Both renditions must be present, as one alone would leave the other appearance without a
    // matching icon. A miss ends in false, since nothing has changed yet and
    // renderedApplicationIcons() announces the result later.
    if (light && dark) {
        // Compared before the moves below, which empty the two locals.
        const bool changed = light != m_iconImageLight || dark != m_iconImageDark;
        m_iconImageLight = std::move(light);
        m_iconImageDark = std::move(dark);
        return changed;
    }
    // The descriptor is read here, where the source lives; decoding and rasterising go to the render queue.
    const SourceImage large = source->sourceImageFor(TNQXMenuMeterIconCache::kApplicationImageSide);
    // The render may outlast the model and the source, so neither is kept alive for it. The work
    // uses only its own copy of the image description.
    std::weak_ptr<TNQXMenuMeterModel> weakModel = std::static_pointer_cast<TNQXMenuMeterModel>(shared_from_this());
    std::weak_ptr<TNModelSource> weakSource = source;
    TNQXMenuMeterIconCache::render([large, weakModel, weakSource] {
        const std::optional<Image> copy = menuMeterTemplateImage(large);
        // With nothing to draw, the caches and the model's present icons stay untouched.
        if (!copy)
            return;
        Image light = menuBarRendition(*copy, false);
        Image dark = menuBarRendition(*copy, true);
        platform::dispatch::Queue::main()->async([light, dark, weakModel, weakSource] {
            const std::shared_ptr<TNModelSource> rendered = weakSource.lock();
            // Without a living source there is no key to store under, so the renditions are
            // dropped.
            if (!rendered)
                return;
            // Stored before the model is looked up, so the work is kept even if this model is gone
            // and the source's next one finds it.
            TNQXMenuMeterIconCache::light().store(rendered, light);
            TNQXMenuMeterIconCache::dark().store(rendered, dark);
            if (auto model = weakModel.lock())
                model->renderedApplicationIcons(rendered.get(), light, dark);
        });
    });
    return false;
}

void TNQXMenuMeterModel::renderedApplicationIcons(const TNModelSource* rendered, Image light, Image dark)
{
    // A model that follows another source by now only had the caches filled.
    if (source().get() != rendered)
        return;
    m_iconImageLight = std::move(light);
    m_iconImageDark = std::move(dark);
    // The sync that asked for the render has long returned false, so the change has to be
    // announced here.
    modelChanged();
}

bool TNQXMenuMeterModel::refreshDeviceIcons(TNModelSource& source)
{
    const SourceImage stored = source.sourceImage();
    // An image that draws nothing is not made again on every sync: the same stored image means nothing new.
    if (m_iconSourceImage == stored)
        return false;
    // Remembered before decoding, so an image that fails to decode is also tried only once.
    m_iconSourceImage = stored;
    const std::optional<Image> copy = menuMeterTemplateImage(source.sourceImageFor(TNQXMenuMeterIconCache::kIconSide));
    // Both slots get the same uncoloured template, as the drawing view tints it. An empty result
    // is assigned too and still counts as a change, so the previous icon does not linger.
    m_iconImageLight = copy;
    m_iconImageDark = copy;
    return true;
}

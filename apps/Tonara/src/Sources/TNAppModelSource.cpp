// TNAppModelSource: creation, the live and special sources, finding a source for a reference, the process list and
// its observers, application changes, activity and visibility.
#include "TNAppModelSource.h"

#include <algorithm>
#include <cstdlib>

#include "CPKAudioSourceMenu.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "MWApplicationReference+Display.h"
#include "MWApplicationReference+TNAudio.h"
#include "MWVoiceOver.h"
#include "SourceList.h"
#include "StorableClassRegistry.h"
#include "TNAudioPolicy.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/Check.h"

using platform::combine::cancelAll;

namespace {

// Every live application source, in creation order. Main thread.
std::vector<TNAppModelSource*>& liveSources()
{
    // The pointers own nothing: the constructor adds the source and the destructor takes it out.
    static auto* sources = new std::vector<TNAppModelSource*>;
    return *sources;
}

// No value means the list has not been made yet; an empty vector means it was made or set and
// holds none.
std::optional<std::vector<std::shared_ptr<TNAppModelSource>>>& specialSources()
{
    static auto* sources = new std::optional<std::vector<std::shared_ptr<TNAppModelSource>>>;
    return *sources;
}

bool underTestRunner()
{
    return std::getenv("XCTestConfigurationFilePath") != nullptr;
}

} // namespace

void TNAppModelSource::registerStorableClass()
{
    TNModelSource::registerStorableClasses();
}

// Made and verified on the first call, then shared: several sources may hold this same reference
// at once.
const MWApplicationReferencePtr& TNAppModelSource::placeholderAppRef()
{
    static const auto* reference = new MWApplicationReferencePtr([] {
        MWApplicationReferencePtr made = MWApplicationReference::initWithFileRef(MWFileRef::initWithPath("/"), "no_bid", std::nullopt);
        made->verifyApplicationFile();
        return made;
    }());
    return *reference;
}

TNAppModelSource::TNAppModelSource(PassKey)
    : TNModelSource(true)
    , m_appRef(placeholderAppRef())
{
    registerStorableClass();
    supportedEffects.push_back(TNEffectDescriptor(kVolumeNodeUID));
    // create() builds one effect for each descriptor in this order, so the default chain is
    // volume, then equalizer.
    defaultEffects = {TNEffectDescriptor(kVolumeNodeUID), TNEffectDescriptor(kEqualizer10NodeUID)};
    setDeviceSelection(DeviceSelectionController::create(DeviceList::applications(), !underTestRunner(),
        [] { return noRedirectDevice(); }));
    hasBoost = true;
    hasFave = true;
    // This comes last: if an earlier step threw, the destructor would not run, and an entry made
    // before it would be left dangling.
    liveSources().push_back(this);

}

std::shared_ptr<TNAppModelSource> TNAppModelSource::create()
{
    auto source = std::make_shared<TNAppModelSource>(PassKey());
    // The chain joins the model tree, which needs the source owned: the rest of the set-up follows here.
    const platform::foundation::Dictionary* decoding = decodingPlist();
    // A record being decoded that has an "effects" key skips the default chain, even when its list
    // is empty; a record without the key still gets the defaults.
    if (!decoding || !decoding->contains("effects")) {
        TNEffectList chain;
        for (const auto& descriptor : source->defaultEffects)
            chain.push_back(TNEffectModel::makeEffect(descriptor));
        // Whatever was deferred is dropped first, so that a later loadDeferredEffects() has
        // nothing to load over this chain.
        source->clearDeferredEffects();
        source->setEffects(std::move(chain));
    }
    // The class's override ties the controller's maximum to the boost effect in the chain, so the
    // chain is settled first.
    source->setVolumeController(std::make_shared<VolumeController>());
    source->finishBootstrap();
    return source;
}

// The address must leave the list here, or allAppModels() would read a destroyed source.
TNAppModelSource::~TNAppModelSource()
{
    cancelAll(m_processObservers);
    std::vector<TNAppModelSource*>& live = liveSources();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

// Class level.

std::vector<std::shared_ptr<TNAppModelSource>> TNAppModelSource::allAppModels()
{
    // The result holds strong references, so callers can loop over it while sources are made or
    // released.
    std::vector<std::shared_ptr<TNAppModelSource>> sources;
    for (TNAppModelSource* source : liveSources()) {
        // A source still in its initialiser has no owner yet.
        if (auto owned = std::dynamic_pointer_cast<TNAppModelSource>(source->weak_from_this().lock()))
            sources.push_back(std::move(owned));
    }
    return sources;
}

const std::vector<std::shared_ptr<TNAppModelSource>>& TNAppModelSource::specialApps()
{
    std::optional<std::vector<std::shared_ptr<TNAppModelSource>>>& special = specialSources();
    if (!special) {
        // The list counts as made before it is filled, so a nested call while the sources are
        // being made gets the part made so far and does not start over.
        special.emplace();
        for (const auto& [identifier, uid] : TNAudioPolicy::specialSources()) {
            // Passing false for reuse keeps findOrMake() from calling matchingRef(), which may
            // itself ask for this list.
            if (MWApplicationReferencePtr reference = CPKAudioSourceMenu::appRefForSpecialApp(identifier))
                special->push_back(findOrMake(reference, uid, false, false));
        }
    }
    return *special;
}

// The standard list is made first and then replaced as a whole. Setting an empty list does not
// make specialApps() build it again.
void TNAppModelSource::setSpecialApps(std::vector<std::shared_ptr<TNAppModelSource>> sources)
{
    (void)specialApps();
    specialSources() = std::move(sources);
}

bool TNAppModelSource::sameApplication(MWApplicationReference& reference, MWApplicationReference& other)
{
    const auto& bundleID = reference.bundleID();
    const auto& otherBundleID = other.bundleID();
    // Identifiers decide only when both are present and they differ: "a.b" against "a.c" is false
    // at once, while "a.b" against a missing or empty one goes on to the comparison below.
    if (bundleID && otherBundleID && !bundleID->empty() && !otherBundleID->empty() && *bundleID != *otherBundleID)
        return false;
    return matchesIngoringCustomName(reference, other);
}

std::shared_ptr<TNAppModelSource> TNAppModelSource::matchingRef(const MWApplicationReferencePtr& reference)
{
    if (!reference)
        return nullptr;
    // A special reference is told apart by its custom name, which sameApplication() leaves aside.
    // If no special source has that name, the search goes on through the live sources.
    if (isSpecialSource(*reference)) {
        for (const auto& special : specialApps()) {
            if (special->appRef()->customName() == reference->customName())
                return special;
        }
    }
    // The first match in creation order wins.
    for (const auto& source : allAppModels()) {
        if (sameApplication(*source->appRef(), *reference))
            return source;
    }
    return nullptr;
}

// Finds or makes a source, then brings its uid, reference, flag and name into line. Each is
// written only when it differs, so repeating a call with equal arguments sets nothing again.
std::shared_ptr<TNAppModelSource> TNAppModelSource::findOrMake(const MWApplicationReferencePtr& reference,
    const std::optional<std::string>& uid, std::optional<bool> faved, bool reuseExisting)
{
    // Without reuse a new source is made even if one already exists for the application.
    std::shared_ptr<TNAppModelSource> source = reuseExisting ? matchingRef(reference) : nullptr;
    if (!source)
        source = create();
    if (uid && *uid != source->uid())
        source->adoptUID(*uid);
    // A plain reference of a special source's application finds that source (its processes belong
    // there), but must not take the place of the special reference: the source would stop being special.
    const bool keepsSpecialReference = reference && source->appRef() && isSpecialSource(*source->appRef())
        && !isSpecialSource(*reference);
    // setAppRef() verifies the file and sets up the icon again, so the same or an equal reference
    // is passed over.
    if (reference && !keepsSpecialReference
        && !(source->appRef() == reference || (source->appRef() && source->appRef()->isEqual(*reference))))
        source->setAppRef(reference);
    if (faved && *faved != source->faved())
        source->setFaved(*faved);
    // The name follows the reference the source ends up with: its own special one when that was
    // kept, else the one given. With a null reference the name stays.
    const MWApplicationReferencePtr& named = keepsSpecialReference ? source->appRef() : reference;
    if (named && source->name() != tnDisplayName(*named))
        source->setName(tnDisplayName(*named));
    return source;
}

// The application.

void TNAppModelSource::setAppRef(MWApplicationReferencePtr reference)
{
    // Null turns into the placeholder, because isActive() and controlsDisabled() dereference
    // m_appRef without a check.
    m_appRef = reference ? std::move(reference) : placeholderAppRef();
    appRefDidChange();
}

void TNAppModelSource::appRefDidChange()
{
    // The icon closure below captures this local copy, so it needs no pointer to the source and
    // keeps the reference alive itself.
    MWApplicationReferencePtr reference = m_appRef;
    reference->verifyApplicationFile();
    // Tries the application's icon, then a generic symbol, then an empty image. The icon is always
    // fetched at the default size; the requested size only goes into the SourceImage.
    iconProvider.imageAt = [reference](double size) {
        if (std::optional<MWImage> icon = tnDisplayIcon(reference, MWImageCenter::kDefaultIconSize)) {
            SourceImage image = SourceImage::empty(size);
            image.appIcon = *icon;
            return image;
        }
        if (auto symbol = platform::graphics::Image::systemSymbol("app.fill"))
            return SourceImage{std::nullopt, *symbol, size, true};
        return SourceImage::empty(size);
    };
    // The builder is handed to the source itself, so it captures a weak pointer: a strong one kept
    // there would hold the source alive through itself.
    std::weak_ptr<QXModelBase> weakSelf = weak_from_this();
    setSourceImageBuilder([weakSelf] {
        auto self = std::dynamic_pointer_cast<TNAppModelSource>(weakSelf.lock());
        return self ? self->iconProvider.imageAt(MWImageCenter::kDefaultIconSize) : SourceImage::empty(MWImageCenter::kDefaultIconSize);
    });
    if (!weakSelf.expired()) {
        // The image is built in a later turn of the main queue, not during this call, and only if
        // nothing has cached one by then. A source that ended in the meantime is skipped.
        platform::dispatch::Queue::global(platform::dispatch::QoS::Utility)->async([weakSelf] {
            platform::dispatch::Queue::main()->async([weakSelf] {
                if (auto self = std::dynamic_pointer_cast<TNAppModelSource>(weakSelf.lock()); self && !self->cachedSourceImage())
                    (void)self->sourceImage();
            });
        });
    }
    // The name is set before the VoiceOver branch, which copies name() into the controller.
    setName(tnDisplayName(*reference));
    if (isVO(*reference)) {
        hostsFX = false;
        setMenuBar(false);
        // This needs the volume controller that create() installs, so a VoiceOver reference can be
        // set only after that.
        volumeController()->VOMuteRejection = name();
    }
    if (isChromePWA(*reference))
        hostsFX = false;
}

// Processes.

std::vector<TNAudioProcessPtr> TNAppModelSource::processes() const
{
    std::lock_guard lock(m_updateLock);
    return m_processes;
}

void TNAppModelSource::setProcesses(std::vector<TNAudioProcessPtr> list)
{
    platform::check(platform::dispatch::isMainThread(), "an application source's processes are written on the main thread only");
    // Noted now, because the list is moved from below.
    bool loadEffects = !list.empty();
    bool changed = false;
    {
        std::lock_guard lock(m_updateLock);
        // Compared before the move, and order counts: {A, B} after {B, A} is a change and renews
        // the observers.
        changed = list != m_processes;
        m_processes = std::move(list);
    }
    // Outside the lock, which is never held while others are called: writes all come from the main
    // thread, so no other write can slip in before the observers follow this one.
    if (changed)
        refreshProcessObservers();
    // Deferred effects load once there is a process, even if the list is unchanged; an empty list
    // leaves them deferred.
    if (loadEffects)
        loadDeferredEffects();
}

void TNAppModelSource::refreshProcessObservers()
{
    // The old subscriptions go first, or a process that stays in the list would cause two redraws
    // for each change.
    cancelAll(m_processObservers);
    std::weak_ptr<int> lifetime = lifetimeToken();
    // A value already queued for the main thread may arrive after the source has ended, so the raw
    // pointer travels with the lifetime token.
    auto redraw = [this, lifetime](auto&&) { actWhileAlive(lifetime, this, [](TNModelSource& source) { source.modelChanged(); }); };
    for (const TNAudioProcessPtr& process : processes()) {
        const auto main = platform::dispatch::Queue::main();
        // The first value of each publisher is dropped, so subscribing causes no redraw for each
        // one; the single modelChanged() at the end covers the new list.
        process->isRunningPublisher().dropFirst().receiveOn(main).sink(redraw).store(m_processObservers);
        process->hoggingDevicePublisher().dropFirst().receiveOn(main).sink(redraw).store(m_processObservers);
        process->unmixableDevicePublisher().dropFirst().receiveOn(main).sink(redraw).store(m_processObservers);
        // The process's other observable state: whether it plays now, and whether it played a moment ago.
        process->isActivePublisher().dropFirst().receiveOn(main).sink(redraw).store(m_processObservers);
        process->recentlyActivePublisher().dropFirst().receiveOn(main).sink(redraw).store(m_processObservers);
    }
    modelChanged();
}

// Activity and visibility.

bool TNAppModelSource::isActive() const
{
    std::vector<TNAudioProcessPtr> list = processes();
    // An excluded source goes by its processes' recent activity alone; the tap is not asked.
    if (isExcluded())
        return std::any_of(list.begin(), list.end(), [](const TNAudioProcessPtr& process) { return process->recentlyActive(); });
    // For a favourite whose application is ignored the tap alone decides, and the process list
    // plays no part.
    if (faved() && ignored(*m_appRef))
        return tapActivity() && tapActivity()->isActive();
    // Otherwise both sides must agree: an active tap with an empty process list is still inactive,
    // and so is a running process without an active tap.
    if (!tapActivity() || !tapActivity()->isActive())
        return false;
    return std::any_of(list.begin(), list.end(), [](const TNAudioProcessPtr& process) { return process->isRunningOrRecentlyActive(); });
}

bool TNAppModelSource::isVisibleRegardlessOfFaveStatus() const
{
    // The root list is checked first, so that isSelected() is not reached before the list exists.
    if (SourceList::rootInitialized() && isSelected() && MWIsVoiceOverActive())
        return true;
    if (faved() || isActive())
        return true;
    // The minimum time point means no hot key was used yet; it is ruled out first because
    // subtracting it from now would overflow. A trigger 14 seconds ago still shows the row, one 15
    // seconds ago does not.
    if (lastHotkeyTrigger != Clock::time_point::min() && Clock::now() - lastHotkeyTrigger < std::chrono::seconds(15))
        return true;
    if (menuPresented())
        return true;
    // An open effect popover keeps the row it belongs to visible even when the source falls
    // silent.
    TNEffectList chain = currentEffects();
    return std::any_of(chain.begin(), chain.end(), [](const auto& effect) { return effect->rowFace().popoverPresented(); });
}

bool TNAppModelSource::showInMenuBar() const
{
    // Being a favourite is not enough here, unlike in visible(): the source must be active.
    return menuBar() && !isExcluded() && isActive() && canShowInMenuBar;
}

bool TNAppModelSource::controlsDisabled() const
{
    // When this is true, contentExpandedVisible() is false whatever the source's other state.
    return isChromePWA(*m_appRef);
}

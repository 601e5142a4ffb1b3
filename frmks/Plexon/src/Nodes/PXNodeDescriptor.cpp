#include "PXNodeDescriptor.h"

#include <mutex>

#include "PXAUNodeDescriptor.h"
#include "PXDrawView.h"
#include "PXNode.h"
#include "PXNodeUI.h"
#include "PXParametricBandPlotView.h"
#include "PXPopover.h"
#include "PXSwitchPainters.h"
#include "QXAssets.h"
#include "QXInfo.h"
#include "QXObjectFromInfo.h"
#include "QXView.h"
#include "WLNode.h"
#include "ZLDebug.h"
#include "platform/Observation/NotificationCenter.h"

using platform::Error;
using Value = platform::foundation::Value;

namespace {

struct Catalogue {
    std::mutex lock;
    // The catalogue's monitor for effect units, registered by the first list.
    VLAUDescriptor::MonitorToken unitMonitor;  // Guarded by lock.
    bool descriptorsLoaded = false;
    bool builtinMade = false;
    std::vector<std::shared_ptr<PXNodeDescriptor>> builtin;
    std::optional<std::vector<std::shared_ptr<PXNodeDescriptor>>> all;
    std::optional<std::filesystem::path> savedPresetsURL;
};

// Reached from any thread while the process exits: never destroyed.
Catalogue& catalogue()
{
    static auto& shared = *new Catalogue;
    return shared;
}

std::mutex& loadLock()
{
    static auto& lock = *new std::mutex;
    return lock;
}

Error nodeError(PXNodeError code, std::string message)
{
    return Error{PXNodeErrorDomain, static_cast<int64_t>(code), std::move(message)};
}

} // namespace

void PXNodeUI::_loadDescriptors()
{
    // Held for the whole load, so a second caller waits until the infos are there.
    std::lock_guard guard(loadLock());
    if (catalogue().descriptorsLoaded)
        return;
    catalogue().descriptorsLoaded = true;
    PXDescriptorLoader loader(PXNodeUI::frameworkResourceURL(), "descriptors");
    // Our own markup, or the host's edit of it: a dictionary that does not
    // merge leaves the registry as it was, and no kind appears.
    (void)QXInfo::mergeInfoDictionary(loader.loadJavaScriptInfo());
    // Resources without images are fine: the assets are only looked up by name.
    (void)QXAssets::loadAssetsFromBundle(PXNodeUI::frameworkResourceURL().string());
}

PXNodeDescriptor::PXNodeDescriptor(std::shared_ptr<QXInfo> info) : m_info(std::move(info)) { }

bool PXNodeDescriptor::isEqual(const PXNodeDescriptor& other) const
{
    return isKindOf(other) && uid() == other.uid();
}

platform::Result<std::shared_ptr<PXNode>> PXNodeDescriptor::createNode() const
{
    const std::string graphClass = m_info ? m_info->stringForKey(wlNodeClass) : std::string();
    const std::string modelClass = m_info ? m_info->stringForKey(pxNodeClass) : std::string();
    auto graphNode = WLNode::createWithClassName(graphClass);
    if (!graphNode)
        return nodeError(PXNodeError::UnknownClass, "No graph node class is named \"" + graphClass + "\" for `" + name() + "`");
    const PXNodeMaker* maker = PXNodeMakerForClassName(modelClass);
    if (maker == nullptr)
        return nodeError(PXNodeError::UnknownClass, "No node class is named \"" + modelClass + "\" for `" + name() + "`");
    return (*maker)(std::const_pointer_cast<PXNodeDescriptor>(shared_from_this()), std::move(graphNode));
}

namespace {

std::shared_ptr<QXView> plainViewFrom(const std::shared_ptr<QXInfo>& markup)
{
    if (!markup)
        return nullptr;
    PXParametricBandPlotView::registerInfoClass();
    PXDrawView::registerInfoClass();
    PXBaseSwitchPainter::registerInfoClasses();
    auto view = vlObjectFromInfo<QXView>(markup, "QXView");
    if (!view)
        return nullptr;
    // Constraints that cannot be read leave the view its own frame. Without a
    // superview yet, a fixed width and height are the view's size, which its
    // host measures before placing it.
    auto constraints = vlLoadConstraints(**view, *markup);
    if (constraints && constraints->width && constraints->height && !(*view)->superview())
        (*view)->setFrameSize(CGSizeMake(*constraints->width, *constraints->height));
    return *view;
}

} // namespace

std::shared_ptr<QXView> PXNodeDescriptor::createView() const
{
    return plainViewFrom(m_info ? m_info->childInfoForKey(pxNodeView) : nullptr);
}

std::shared_ptr<QXView> PXNodeDescriptor::createPresetsView() const
{
    return plainViewFrom(m_info ? m_info->childInfoForKey(pxNodePresets) : nullptr);
}

std::shared_ptr<PXPopover> PXNodeDescriptor::createPopover() const
{
    PXPopover::registerInfoClass();
    // The kinds' popovers take their header and containers from the editors' markup.
    PXNodeUI::_loadEditorsMarkup();
    auto markup = m_info ? m_info->childInfoForKey(pxNodePopover) : nullptr;
    auto popover = markup ? vlObjectFromInfo<PXPopover>(markup, "PXPopover")
                          : platform::Result<std::shared_ptr<PXPopover>>(platform::Error {QXInfoErrorDomain, 6, "none"});
    if (!popover) {
        ZLLogf(ZLLogLevelError, "Could not find a popover for `%@`\n", name());
        return nullptr;
    }
    auto settings = createView();
    if (!settings) {
        ZLLogf(ZLLogLevelError, "Could not find a settings view for `%@`\n", name());
        return nullptr;
    }
    (*popover)->insertConfigurationView(settings);
    if (auto presets = createPresetsView())
        (*popover)->insertPresetsView(presets);
    return *popover;
}

std::vector<Value> PXNodeDescriptor::defaultPresets() const
{
    auto presets = m_info ? m_info->childInfoForKey(pxNodePresets) : nullptr;
    const Value* list = presets ? presets->objectForKey("qxDefaultPresets") : nullptr;
    if (list == nullptr || list->array() == nullptr)
        return {};
    return std::vector<Value>(list->array()->begin(), list->array()->end());
}

std::vector<std::shared_ptr<PXNodeDescriptor>> PXNodeDescriptor::descriptors()
{
    // Once, before anything else: units run out of process. The host may
    // switch that off again; this framework never switches it a second time.
    static const bool hostingSwitched = [] {
        VLAUDescriptor::setEnableFarunitHosting(true);
        return true;
    }();
    (void)hostingSwitched;
    watchInstalledUnits();
    auto builtin = PXVLNodeDescriptor::availableNodes();
    {
        std::lock_guard guard(catalogue().lock);
        if (catalogue().all)
            return *catalogue().all;
    }
    // Asked outside the lock: the catalogue takes its own, and until its first
    // scan has answered it lists nothing (the monitor rebuilds then).
    auto units = PXAUNodeDescriptor::availableNodes(VLAUDescriptor::availableUnitsSorted());
    std::lock_guard guard(catalogue().lock);
    if (!catalogue().all) {
        builtin.insert(builtin.end(), units.begin(), units.end());
        catalogue().all = std::move(builtin);
    }
    return *catalogue().all;
}

void PXNodeDescriptor::watchInstalledUnits()
{
    std::lock_guard guard(catalogue().lock);
    if (catalogue().unitMonitor)
        return;
    // Effects and music effects: the kinds a chain can hold. The catalogue
    // calls the block on the main thread after each change of its list, and
    // once at registration when it has a list already.
    catalogue().unitMonitor = VLAUDescriptor::monitorAvailableAudioUnits(
        {kAudioUnitType_Effect, kAudioUnitType_MusicEffect}, [](const VLAUDescriptor::UnitList&) { _availableNodesDidChange(); });
}

std::shared_ptr<PXNodeDescriptor> PXNodeDescriptor::descriptorFromUID(const std::string& uid)
{
    if (uid.empty())
        return nullptr;
    for (const auto& descriptor : PXVLNodeDescriptor::availableNodes())
        if (descriptor->uid() == uid)
            return descriptor;
    // Deny-listed and uninstalled units are found too.
    return PXAUNodeDescriptor::descriptorWithUID(uid);
}

void PXNodeDescriptor::_availableNodesDidChange()
{
    {
        std::lock_guard guard(catalogue().lock);
        catalogue().all.reset();
    }
    (void)descriptors();
    platform::observation::NotificationCenter::defaultCenter().post(PXNodeAvailableNodesDidChangeNotification);
}

std::string PXVLNodeDescriptor::name() const
{
    return info()->stringForKey(pxNodeName);
}

std::string PXVLNodeDescriptor::uid() const
{
    return info()->stringForKey("pxNodeUID");
}

std::string PXVLNodeDescriptor::overview() const
{
    return info()->stringForKey(pxNodeOverview);
}

std::optional<std::filesystem::path> PXVLNodeDescriptor::userPresetsURL() const
{
    auto root = savedPresetsURL();
    if (!root)
        return std::nullopt;
    return *root / name();
}

std::vector<std::shared_ptr<PXNodeDescriptor>> PXVLNodeDescriptor::availableNodes()
{
    PXNodeUI::_loadDescriptors();
    std::lock_guard guard(catalogue().lock);
    if (catalogue().builtinMade)
        return catalogue().builtin;
    catalogue().builtinMade = true;
    auto lists = QXInfo::infoForKey("PXVLDescriptors");
    const Value* allowList = lists ? lists->objectForKey("allowList") : nullptr;
    if (allowList == nullptr || allowList->dictionary() == nullptr)
        return {};
    for (const auto& entry : *allowList->dictionary()) {
        // An entry naming no info, or an info without its uid or name, is no
        // kind: it is left out rather than stopping the process.
        auto info = entry.value.string() ? QXInfo::infoForKey(*entry.value.string()) : nullptr;
        if (!info || info->stringForKey("pxNodeUID").empty() || info->stringForKey(pxNodeName).empty())
            continue;
        catalogue().builtin.push_back(std::make_shared<PXVLNodeDescriptor>(std::move(info)));
    }
    return catalogue().builtin;
}

std::optional<std::filesystem::path> PXVLNodeDescriptor::savedPresetsURL()
{
    std::lock_guard guard(catalogue().lock);
    return catalogue().savedPresetsURL;
}

void PXVLNodeDescriptor::setSavedPresetsURL(std::optional<std::filesystem::path> url)
{
    std::lock_guard guard(catalogue().lock);
    catalogue().savedPresetsURL = std::move(url);
}

void plexon_testing::resetDescriptorCatalogue()
{
    std::lock_guard loading(loadLock());
    std::lock_guard guard(catalogue().lock);
    VLAUDescriptor::stopMonitoringAvailableAudioUnits(catalogue().unitMonitor);
    catalogue().unitMonitor.reset();
    catalogue().descriptorsLoaded = false;
    catalogue().builtinMade = false;
    catalogue().builtin.clear();
    catalogue().all.reset();
    catalogue().savedPresetsURL.reset();
}

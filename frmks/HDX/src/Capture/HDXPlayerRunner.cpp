// HDXPlayerRunner: makes one player of a capture sound: an output node per matching device, filled from the capture at the player's volume.
#include "HDXPlayerRunner.h"

#include "HDXDevice.h"
#include "HDXDeviceManager.h"
#include "HDXDispatchQueue.h"
#include "ZLDebug.h"

#include "platform/Foundation/Check.h"
#include "platform/Foundation/Format.h"

#include <algorithm>
#include <cctype>

namespace {

// The single-precision limits, widened, as the volume control stores them.
constexpr double kSilentVolume = double(0.001f);
// Volumes above this count as full. Widening from float keeps a volume that was itself a float
// 0.999 equal to the bound rather than to one side of it.
constexpr double kFullVolume = double(0.999f);

std::string folded(std::string text)
{
    // Goes through unsigned char because tolower is undefined for negative values, which a plain
    // char can hold for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

} // namespace

std::shared_ptr<HDXPlayerRunner> HDXPlayerRunner::initWithCapture(std::shared_ptr<HDXCapturePlayback> capture, const HDXPlayer& player)
{
    // The pass key is private to the class, which keeps construction here even though make_shared
    // needs a public constructor. Shared ownership is required, as the notifier and the IO block
    // both use weak_from_this().
    auto runner = std::make_shared<HDXPlayerRunner>(PassKey(), std::move(capture), player);
    ZLLogf(ZLLogLevelDebug, "Created for %@ [%@]\n", player.description(), runner->description());
    return runner;
}

HDXPlayerRunner::HDXPlayerRunner(PassKey, std::shared_ptr<HDXCapturePlayback> capture, const HDXPlayer& player)
    : m_capture(std::move(capture))
    , m_player(std::make_shared<HDXPlayer>(player))
    , m_uid(player.uid())
{
    // Tests the member, since the parameter has already been moved from. The IO block later uses
    // m_capture without testing it.
    platform::check(m_capture != nullptr, "a player runner plays a capture");
}

HDXPlayerRunner::~HDXPlayerRunner()
{
    ZLLogf(ZLLogLevelDebug, "Dealloc [%@]\n", description());
}

std::string HDXPlayerRunner::description() const
{
    return platform::foundation::format("<HDXPlayerRunner: %p, %@>", static_cast<const void*>(this), m_uid);
}

float HDXPlayerRunner::gainForVolume(double volume)
{
    // The bound is about 0.00100000005, so a double of 0.001 falls just below it and is silent,
    // while a float 0.001 widened to double equals it and sounds. Negative volumes give 0, 0.5
    // stays 0.5, and 1.2 is held to 1.
    if (volume < kSilentVolume)
        return 0.0f;
    return volume <= kFullVolume ? float(volume) : 1.0f;
}

std::vector<std::shared_ptr<HDXDevice>> HDXPlayerRunner::devices() const
{
    std::vector<std::shared_ptr<HDXDevice>> devices;
    for (const auto& [device, node] : m_deviceNodeMap)
        devices.push_back(device);
    // The map is ordered by pointer, which says nothing to a reader, hence the sort by name:
    // "alpha" comes before "Beta". Devices of equal name keep their map order.
    std::stable_sort(devices.begin(), devices.end(), [](const auto& a, const auto& b) { return folded(a->name()) < folded(b->name()); });
    return devices;
}

HDXDeviceNodePtr HDXPlayerRunner::nodeForDevice(const std::shared_ptr<HDXDevice>& device) const
{
    auto found = m_deviceNodeMap.find(device);
    return found == m_deviceNodeMap.end() ? nullptr : found->second;
}

void HDXPlayerRunner::update(const HDXPlayer& player)
{
    // Taken before the swap, since afterwards player() returns the new one and the channel maps
    // could not be compared. m_uid does not change here: it is set once, when the runner is made.
    auto previous = this->player();
    auto next = std::make_shared<HDXPlayer>(player);
    // Whole, so that a cycle reading it meanwhile sees one player or the other.
    m_player.setObjectReference(next);
    // A change of volume alone ends here. The IO block reads the volume afresh each cycle, so the
    // nodes need not be touched.
    if (previous->channelMap()->isEqual(*next->channelMap()))
        return;
    for (const auto& [device, node] : m_deviceNodeMap)
        node->updateChannelMappings(next->channelMappings());
}

void HDXPlayerRunner::sessionRunnerWillStart()
{
    auto runner = sessionRunner();
    platform::check(runner != nullptr, "a player runner starts with a session runner");
    // Holds the player runner weakly, so a registered notifier does not keep it alive. The three
    // sets passed in are ignored; the full set of connected devices is compared with the nodes
    // instead.
    auto notifier = std::make_shared<HDXDeviceNotifierBlock>(
        [weak = weak_from_this()](const HDXDeviceSet&, const HDXDeviceSet&, const HDXDeviceSet&) {
            if (auto self = weak.lock())
                self->devicesDidUpdate(HDXDeviceManager::sharedDeviceManager()->connectedDevices());
        });
    m_deviceNotifier = notifier;
    runner->addDeviceNotifier(m_deviceNotifier);
    // The first pass is made directly, so devices that are already connected get their nodes
    // without waiting for a change.
    devicesDidUpdate(HDXDeviceManager::sharedDeviceManager()->connectedDevices());
}

void HDXPlayerRunner::sessionRunnerDidStop()
{
    auto runner = sessionRunner();
    platform::check(runner != nullptr, "a player runner stops with a session runner");
    // The notifier goes first, so that no device change asks for new nodes while the old ones are
    // being taken away.
    if (m_deviceNotifier) {
        runner->removeDeviceNotifier(m_deviceNotifier);
        m_deviceNotifier = nullptr;
    }
    // The devices are copied out first because removeNodeForDevice erases from the map, which
    // would invalidate the iterator of a loop over it.
    std::vector<std::shared_ptr<HDXDevice>> devices;
    for (const auto& [device, node] : m_deviceNodeMap)
        devices.push_back(device);
    for (const auto& device : devices)
        removeNodeForDevice(device);
    m_deviceNodeMap.clear();
}

void HDXPlayerRunner::devicesDidUpdate(const HDXDeviceSet& devices)
{
    auto runner = sessionRunner();
    // The session runner is held weakly, so a late notice may find it gone. That is simply ignored
    // here, whereas starting and stopping insist on a runner.
    if (!runner)
        return;
    platform::check(runner->queue()->isDispatchedOnCurrentThread(), "a player runner follows devices on its runner's queue");
    const auto current = player();
    // Changes are collected first and applied together. With matching devices A and B, both
    // connected, and nodes for B and C, A is added, C is removed and B's node is left alone.
    std::vector<std::shared_ptr<HDXDevice>> toAdd;
    std::vector<std::shared_ptr<HDXDevice>> toRemove;
    HDXDeviceSet matching;
    for (const auto& device : devices) {
        if (current->deviceReference().isMatchForDevice(device))
            matching.insert(device);
    }
    for (const auto& device : matching) {
        if (device->isConnected() && !m_deviceNodeMap.contains(device))
            toAdd.push_back(device);
    }
    for (const auto& [device, node] : m_deviceNodeMap) {
        if (!(device->isConnected() && matching.contains(device)))
            toRemove.push_back(device);
    }
    // Leaves the runner undisturbed when a device change does not concern this player.
    if (toAdd.empty() && toRemove.empty())
        return;
    // The block refers to locals of this method, so it depends on being run before
    // stopDispatchStart returns.
    runner->stopDispatchStart([&] {
        for (const auto& device : toRemove)
            removeNodeForDevice(device);
        for (const auto& device : toAdd)
            addNodeForDevice(device);
    });
}

void HDXPlayerRunner::addNodeForDevice(const std::shared_ptr<HDXDevice>& device)
{
    platform::check(!m_deviceNodeMap.contains(device), "a player runner keeps one node per device");
    auto runner = sessionRunner();
    // The node reaches the runner and itself weakly: it is filled in once made.
    auto self = std::weak_ptr<HDXPlayerRunner>(weak_from_this());
    // The block is needed to make the node, yet has to reach that node, so it gets a slot that is
    // filled afterwards. The slot is weak because a strong one would form a cycle: the node owns
    // the block, and the block would own the node.
    auto nodeSlot = std::make_shared<std::weak_ptr<HDXDeviceNode>>();
    HDXDeviceNodeIOBlock ioblock = [self, nodeSlot](uint64_t sampleTime, HDXBuffer& buffer) {
        // Both are locked for the whole cycle, so neither can be destroyed halfway through. If
        // either is gone, the buffer is left as it came.
        auto owner = self.lock();
        auto node = nodeSlot->lock();
        if (!owner || !node)
            return;
        owner->m_capture->performPlayerOutputCycle(sampleTime, buffer, node->channelGraph().mappings(), owner->m_uid);
        // Read once, after the capture has filled the buffer, so one gain applies to the whole
        // cycle. Without a player the volume counts as 0, which gives silence.
        const auto player = owner->m_player.copyObjectReferenceAs<const HDXPlayer>();
        const float gain = gainForVolume(player ? player->volume() : 0.0);
        if (gain != 1.0f)
            buffer.applyGain(gain);
    };
    auto node = HDXDeviceNode::initWithDevice(device, m_capture->channelCount(), player()->channelMappings(), std::move(ioblock));
    // A device for which no node can be made is not entered in the map, so the next
    // devicesDidUpdate tries it again.
    if (!node)
        return;
    *nodeSlot = node;
    m_deviceNodeMap.emplace(device, node);
    runner->addDeviceNode(node);
}

void HDXPlayerRunner::removeNodeForDevice(const std::shared_ptr<HDXDevice>& device)
{
    auto runner = sessionRunner();
    auto found = m_deviceNodeMap.find(device);
    platform::check(runner != nullptr && found != m_deviceNodeMap.end(), "a player runner removes a node it holds");
    // The node is handed to the runner before the erase, which drops the map's hold on it and
    // invalidates the iterator.
    runner->removeDeviceNode(found->second);
    m_deviceNodeMap.erase(found);
}

// TNHolderGraph: the graph that keeps applications captured, and muted, on an output where they have no controller.
#pragma once

// A holder graph has one holder source node per application held on its
// device and sends nothing anywhere. Its identifier depends on the device
// and the process only, so a change of the applications held is applied in
// place; a graph that is missing or lost its link to the daemon is made
// again. Made, updated and released on the update queue only; releasing a
// holder deletes its graph.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Result.h"

class HDXDevice;
class TNAppModelSource;
class WLGraph;
class WLRemoteGraph;

class TNHolderGraph {
public:
    explicit TNHolderGraph(std::shared_ptr<HDXDevice> device);
    ~TNHolderGraph();
    TNHolderGraph(const TNHolderGraph&) = delete;
    TNHolderGraph& operator=(const TNHolderGraph&) = delete;

    const std::shared_ptr<HDXDevice>& device() const { return m_device; }
    const std::shared_ptr<WLGraph>& graph() const { return m_graph; }
    const std::shared_ptr<WLRemoteGraph>& remoteGraph() const { return m_remoteGraph; }
    const std::optional<std::string>& lastAppliedFingerprint() const { return m_lastAppliedFingerprint; }

    // Holds `applications` on the device, in their order; on a failure the holder keeps no graph.
    [[nodiscard]] platform::Result<void> update(const std::vector<std::shared_ptr<TNAppModelSource>>& applications);
    // Stops the graph and deletes it in the daemon; a refused delete is ignored.
    void stop();

    // The holders that exist, by device. Update queue only.
    using Table = std::map<std::shared_ptr<HDXDevice>, std::shared_ptr<TNHolderGraph>>;
    static Table& holderGraphs();

private:
    platform::Result<void> create(const std::string& uid, const std::string& fingerprint,
        const platform::foundation::Dictionary& description, size_t applications);

    const std::shared_ptr<HDXDevice> m_device;
    std::shared_ptr<WLGraph> m_graph;
    std::shared_ptr<WLRemoteGraph> m_remoteGraph;
    std::optional<std::string> m_lastAppliedFingerprint;
};

// CPAudioNode: a node of the effects library's processing graphs, as far as its holders switch and identify one.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

// Shared by the effect chain that owns it and the graphs that run it;
// compared by identity (the address of the object). `bypassed` may be read
// on an audio thread while another thread sets it. Any thread.
class CPAudioNode {
public:
    static std::shared_ptr<CPAudioNode> create() { return std::make_shared<CPAudioNode>(); }
    CPAudioNode() = default;
    virtual ~CPAudioNode() = default;
    CPAudioNode(const CPAudioNode&) = delete;
    CPAudioNode& operator=(const CPAudioNode&) = delete;

    bool bypassed() const noexcept { return m_bypassed.load(std::memory_order_relaxed); }
    void setBypassed(bool bypassed) noexcept { m_bypassed.store(bypassed, std::memory_order_relaxed); }

private:
    static_assert(std::atomic<bool>::is_always_lock_free);
    std::atomic<bool> m_bypassed{false};
};

// A node that hosts an Audio Unit; the uid of the unit's descriptor, when it has one.
class CPAudioUnitNode : public CPAudioNode {
public:
    static std::shared_ptr<CPAudioUnitNode> create(std::optional<std::string> descriptorUID)
    {
        return std::make_shared<CPAudioUnitNode>(std::move(descriptorUID));
    }
    explicit CPAudioUnitNode(std::optional<std::string> descriptorUID) : m_descriptorUID(std::move(descriptorUID)) { }

    const std::optional<std::string>& descriptorUID() const { return m_descriptorUID; }

private:
    const std::optional<std::string> m_descriptorUID;
};

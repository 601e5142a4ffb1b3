/*
 * Runs the bands in series over the channels and carries their settings across to render(). Edits
 * end in publish(), which copies the bands into atomic slots and raises m_generation; render()
 * designs new coefficients only when that number differs from the one it last designed for. Stored
 * bands pass checkField() first, then applyField() builds fresh bands and gives them to
 * setBands().
 */
#include "WLParametricEqualizerNode.h"

using platform::foundation::Array;

void WLParametricEqualizerNode::setBands(std::vector<std::shared_ptr<WLParametricBand>> bands)
{
    if (bands.size() > kMaxBands)
        bands.resize(kMaxBands);
    std::erase(bands, nullptr);
    // Old bands are detached before the new ones are wired: a band in both lists gets its handler
    // back below, and a dropped one no longer reaches this node.
    for (const auto& band : m_bands)
        band->setChangeHandler(nullptr);
    m_bands = std::move(bands);
    // A band may be held elsewhere and outlive the node; lock() then fails and `this` is not
    // touched. A shared pointer here would make node and band keep each other alive.
    std::weak_ptr<WLNode> weak = weak_from_this();
    for (const auto& band : m_bands)
        band->setChangeHandler([this, weak] {
            if (auto alive = weak.lock()) {
                publish();
                announce("bands");
            }
        });
    publish();
    announce("bands");
}

void WLParametricEqualizerNode::publish()
{
    const size_t count = m_bands.size();
    for (size_t i = 0; i < count; ++i) {
        m_slots[i].type.store(m_bands[i]->type(), std::memory_order_relaxed);
        m_slots[i].frequency.store(m_bands[i]->frequency(), std::memory_order_relaxed);
        m_slots[i].gain.store(m_bands[i]->gain(), std::memory_order_relaxed);
        m_slots[i].q.store(m_bands[i]->Q(), std::memory_order_relaxed);
    }
    m_bandCount.store(static_cast<uint32_t>(count), std::memory_order_relaxed);
    // Raised last, with release order, so that a render() which reads the new number also sees the
    // slots written before it.
    m_generation.fetch_add(1, std::memory_order_release);
}

WLNode::Value WLParametricEqualizerNode::fieldValue(const std::string&) const
{
    Array bands;
    for (const auto& band : m_bands)
        bands.append(band->plistRepresentation());
    return bands;
}

bool WLParametricEqualizerNode::checkField(const std::string&, const Value& value) const
{
    const Array* bands = value.array();
    if (bands == nullptr || bands->size() > kMaxBands)
        return false;
    // Each band has to be checked here, because applyField() ignores the result of its update.
    for (const auto& band : *bands)
        if (!WLParametricBand::isAcceptablePlist(band))
            return false;
    return true;
}

void WLParametricEqualizerNode::applyField(const std::string&, const Value& value)
{
    std::vector<std::shared_ptr<WLParametricBand>> bands;
    for (const auto& plist : *value.array()) {
        auto band = std::make_shared<WLParametricBand>();
        (void)band->updateFromPlistRepresentation(plist);
        bands.push_back(std::move(band));
    }
    setBands(std::move(bands));
}

void WLParametricEqualizerNode::reset(double)
{
    for (auto& channels : m_state)
        channels.fill({});
    // Differs from the starting m_generation of 1 and so forces a new design: the coefficients
    // depend on the sample rate.
    m_designedGeneration = 0;
}

void WLParametricEqualizerNode::render(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept
{
    const uint32_t generation = m_generation.load(std::memory_order_acquire);
    if (generation != m_designedGeneration) {
        m_designedCount = std::min<uint32_t>(m_bandCount.load(std::memory_order_relaxed), kMaxBands);
        for (uint32_t b = 0; b < m_designedCount; ++b) {
            const Slot& slot = m_slots[b];
            m_coefficients[b] = WLBiquadDesign(slot.type.load(std::memory_order_relaxed), slot.frequency.load(std::memory_order_relaxed),
                slot.gain.load(std::memory_order_relaxed), slot.q.load(std::memory_order_relaxed), sampleRate());
        }
        // Keeps the number read before the slots, so a publish() that arrived during the design is
        // picked up by the next block.
        m_designedGeneration = generation;
    }
    for (uint32_t b = 0; b < m_designedCount; ++b)
        for (uint32_t c = 0; c < channelCount; ++c) {
            float* samples = channels[c];
            for (uint32_t i = 0; i < frames; ++i)
                samples[i] = m_state[b][c].step(m_coefficients[b], samples[i]);
        }
}

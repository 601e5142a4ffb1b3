// MWHotKey2: the combination taken, the process's table of taken combinations, and the recording registrar.
#include "MWHotKey2.h"

#include <algorithm>
#include <map>
#include <utility>

#include "platform/Dispatch/Queue.h"

namespace {

struct ComboOrder {
    bool operator()(const MWHotKeyCombo& a, const MWHotKeyCombo& b) const
    {
        return std::pair(a.keyCode(), a.modifiers()) < std::pair(b.keyCode(), b.modifiers());
    }
};

// Which hot key holds each registered combination; one holder per combination.
std::map<MWHotKeyCombo, MWHotKey2*, ComboOrder>& holders()
{
    static auto& table = *new std::map<MWHotKeyCombo, MWHotKey2*, ComboOrder>();
    return table;
}

std::shared_ptr<MWHotKeyRegistrar>& registrarSlot()
{
    static auto& slot = *new std::shared_ptr<MWHotKeyRegistrar>(std::make_shared<MWRecordingHotKeyRegistrar>());
    return slot;
}

} // namespace

MWHotKey2::~MWHotKey2()
{
    m_block = nullptr;
    if (m_registered)
        setHotKeyCombo(std::nullopt);
}

void MWHotKey2::setHotKeyCombo(std::optional<MWHotKeyCombo> combo)
{
    m_given.push_back(combo);
    if (m_registered && m_combo) {
        MWHotKeyRegistrar::current().unregisterCombo(*m_combo);
        auto held = holders().find(*m_combo);
        if (held != holders().end() && held->second == this)
            holders().erase(held);
        m_registered = false;
    }
    m_combo = std::move(combo);
    // A combination another of our hot keys holds stays with that one: the system gives a combination to one taker.
    if (m_combo && !holders().contains(*m_combo) && MWHotKeyRegistrar::current().registerCombo(*m_combo)) {
        holders()[*m_combo] = this;
        m_registered = true;
    }
}

void MWHotKey2::fire() const
{
    if (std::function<void()> block = m_block)
        block();
}

MWHotKeyRegistrar& MWHotKeyRegistrar::current()
{
    return *registrarSlot();
}

void MWHotKeyRegistrar::setCurrent(std::shared_ptr<MWHotKeyRegistrar> registrar)
{
    registrarSlot() = registrar ? std::move(registrar) : std::make_shared<MWRecordingHotKeyRegistrar>();
}

MWHotKey2* MWHotKeyRegistrar::holder(const MWHotKeyCombo& combo)
{
    auto held = holders().find(combo);
    return held == holders().end() ? nullptr : held->second;
}

bool MWHotKeyRegistrar::deliverPress(const MWHotKeyCombo& combo)
{
    if (!holder(combo))
        return false;
    // Looked up again on the turn: the hot key may be released or gone by then.
    platform::dispatch::Queue::main()->async([combo] {
        if (MWHotKey2* key = holder(combo))
            key->fire();
    });
    return true;
}

bool MWRecordingHotKeyRegistrar::registerCombo(const MWHotKeyCombo& combo)
{
    if (std::find(m_refused.begin(), m_refused.end(), combo) != m_refused.end())
        return false;
    m_events.push_back({true, combo});
    return true;
}

void MWRecordingHotKeyRegistrar::unregisterCombo(const MWHotKeyCombo& combo)
{
    m_events.push_back({false, combo});
}

MWRecordingHotKeyRegistrar* MWCurrentRecordingHotKeyRegistrar()
{
    return dynamic_cast<MWRecordingHotKeyRegistrar*>(&MWHotKeyRegistrar::current());
}

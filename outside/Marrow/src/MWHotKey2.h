// MWHotKey2: one system-wide hot key: the combination it takes (or none), the block a press of it runs, and the
// registrar that takes combinations from the system.
#pragma once

// The contract:
// - Giving a combination registers it with the current registrar (releasing
//   the one taken before); none unregisters. Every combination given is kept
//   in order (givenCombos) for tests and tools to read.
// - A press of a registered combination runs the block on the main queue; a
//   hot key released or destroyed before the turn comes runs nothing.
// - The registrar is process-wide: MWRecordingHotKeyRegistrar (what is
//   registered and when, and press() for a test or a script) unless the
//   application installs another, such as the X11 one.
// Main thread.
//
//     MWHotKey2 key([weakOwner] { if (auto owner = weakOwner.lock()) owner->fire(); });
//     key.setHotKeyCombo(MWHotKeyCombo::initWithKeyCode(kVK_ANSI_A, kEventModifierFlagCommand));
//     key.setHotKeyCombo(std::nullopt);    // released: the combination reaches applications again

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MWHotKeyCombo.h"

class MWHotKey2 {
public:
    MWHotKey2() = default;
    explicit MWHotKey2(std::function<void()> block) : m_block(std::move(block)) { }
    ~MWHotKey2();
    MWHotKey2(const MWHotKey2&) = delete;
    MWHotKey2& operator=(const MWHotKey2&) = delete;

    void setBlock(std::function<void()> block) { m_block = std::move(block); }
    bool hasBlock() const { return static_cast<bool>(m_block); }

    void setHotKeyCombo(std::optional<MWHotKeyCombo> combo);
    const std::optional<MWHotKeyCombo>& hotKeyCombo() const { return m_combo; }
    // Every combination given, in order, none included.
    const std::vector<std::optional<MWHotKeyCombo>>& givenCombos() const { return m_given; }
    // Whether the registrar took the combination (false while none is given,
    // or when the system refused it because another program holds it).
    bool isRegistered() const { return m_registered; }

    // Runs the block now; registrars call it from the main queue.
    void fire() const;

private:
    std::function<void()> m_block;
    std::optional<MWHotKeyCombo> m_combo;
    std::vector<std::optional<MWHotKeyCombo>> m_given;
    bool m_registered = false;
};

// Takes combinations from the system for hot keys. A press found for a
// combination is handed to deliverPress(), which runs the hot key's block on
// the main queue if the combination is still registered then.
class MWHotKeyRegistrar {
public:
    virtual ~MWHotKeyRegistrar() = default;
    // False when the system refuses the combination.
    virtual bool registerCombo(const MWHotKeyCombo& combo) = 0;
    virtual void unregisterCombo(const MWHotKeyCombo& combo) = 0;

    static MWHotKeyRegistrar& current();
    // None puts the recording registrar back. Hot keys registered with the
    // previous registrar stay with it until they are given a combination again.
    static void setCurrent(std::shared_ptr<MWHotKeyRegistrar> registrar);

    // The hot key holding `combo` now, if any.
    static MWHotKey2* holder(const MWHotKeyCombo& combo);
    // Queues the press for the main queue; false when no hot key holds the combination now.
    static bool deliverPress(const MWHotKeyCombo& combo);
};

// What is registered and when; press() stands for the user pressing a combination.
class MWRecordingHotKeyRegistrar : public MWHotKeyRegistrar {
public:
    struct Event {
        bool registered;  // False for an unregistration.
        MWHotKeyCombo combo;
        bool operator==(const Event&) const = default;
    };

    bool registerCombo(const MWHotKeyCombo& combo) override;
    void unregisterCombo(const MWHotKeyCombo& combo) override;

    const std::vector<Event>& events() const { return m_events; }
    void clearEvents() { m_events.clear(); }
    // Combinations the system refuses, as if another program held them.
    void refuse(const MWHotKeyCombo& combo) { m_refused.push_back(combo); }
    // Queues the press; false when nothing holds the combination.
    bool press(const MWHotKeyCombo& combo) { return deliverPress(combo); }

private:
    std::vector<Event> m_events;
    std::vector<MWHotKeyCombo> m_refused;
};

// The recording registrar in use, when it is the current one.
MWRecordingHotKeyRegistrar* MWCurrentRecordingHotKeyRegistrar();

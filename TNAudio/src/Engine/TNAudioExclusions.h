// TNAudioExclusions: the applications the user has excluded, kept in the user's defaults and applied to the daemon.
#pragma once

#include "HDXProcessReference.h"
#include "MWApplicationReference.h"

#include "platform/Combine/Published.h"
#include "platform/Foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

using TNAudioApplicationReference = std::shared_ptr<MWApplicationReference>;
using TNAudioApplicationSet
    = std::unordered_set<TNAudioApplicationReference, MWApplicationReference::Hash, MWApplicationReference::Equal>;

// Defaults keys (standard defaults): arrays of application references' property-list forms.
inline constexpr const char* TNAudioExclusionsDefaultsKey = "TNAudioExclusions";
inline constexpr const char* TNAudioTahoeAutoExclusionsKey = "tahoeAutoExclusions";
inline constexpr const char* TNAudioTahoeAutoExclusionsAddedKey = "tahoeAutoExclusionsAdded";

// The application drops excluded applications from its sources, and the
// daemon is told to stop monitoring their processes: after every change of
// the set the whole set is written back and the process references of every
// excluded application go to the daemon, so the last change always wins
// there. Beside the user's set two lists serve the automatic exclusions of
// system 26: those in force, and every one ever made, so that an application
// the user takes out stays out.
//
// No lock: one thread at a time (the main thread). The change handling,
// the daemon request included, runs synchronously on the writing thread.
class TNAudioExclusions {
public:
    static TNAudioExclusions& shared();
    // Set up as shared() is, with `builtInAutoExclusions` in place of the
    // built-in list: for tests.
    static std::unique_ptr<TNAudioExclusions> create(std::vector<TNAudioApplicationReference> builtInAutoExclusions);
    ~TNAudioExclusions();
    TNAudioExclusions(const TNAudioExclusions&) = delete;
    TNAudioExclusions& operator=(const TNAudioExclusions&) = delete;

    TNAudioApplicationSet exclusions() const { return m_exclusions.get(); }
    // Each runs the change handling once the value is stored.
    void setExclusions(TNAudioApplicationSet exclusions);
    void insert(const TNAudioApplicationReference& reference);
    void remove(const TNAudioApplicationReference& reference);
    // The set now, then each new set, announced before it is stored.
    platform::combine::Publisher<TNAudioApplicationSet> exclusionsPublisher() const { return m_exclusions.publisher(); }

    const std::vector<TNAudioApplicationReference>& tahoeAutoExclusions() const { return m_tahoeAutoExclusions; }
    const std::vector<TNAudioApplicationReference>& tahoeAutoExclusionsAdded() const { return m_tahoeAutoExclusionsAdded; }

    // The applications to exclude automatically: none, on every system.
    static const std::vector<TNAudioApplicationReference>& builtInTahoeAutoExclusions();

    // The process references of one application: the engine's own
    // (hdxReferences) unless a test installs another look-up.
    using ProcessReferencesOf = std::function<std::vector<HDXProcessReference>(MWApplicationReference&)>;
    static void setProcessReferencesOf(ProcessReferencesOf lookup);

private:
    explicit TNAudioExclusions(std::vector<TNAudioApplicationReference> builtInAutoExclusions);
    void startUp();
    void exclusionsDidChange();
    void writeAutoExclusions();
    void writeAutoExclusionsAdded();

    const std::vector<TNAudioApplicationReference> m_builtInAutoExclusions;
    platform::combine::Published<TNAudioApplicationSet> m_exclusions{{}};
    std::vector<TNAudioApplicationReference> m_tahoeAutoExclusions;
    std::vector<TNAudioApplicationReference> m_tahoeAutoExclusionsAdded;
};

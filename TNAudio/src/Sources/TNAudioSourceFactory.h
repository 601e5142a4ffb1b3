// TNAudioSourceFactory: the source of an owning application's identity, made under the engine's policies when there is none yet.
#pragma once

// Refuses this program and its owner, ignored and never-captured programs,
// programs the device library's policy ignores and bundled executables
// without an identifier; names Windows programs after their executable,
// group members after the group's priority application and special sources
// after the source menu's reference. Update queue, with the manager's
// update lock held; a source's own lock is taken only around the addition
// of references.

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "HDXProcessManager.h"
#include "HDXProcessReference.h"
#include "ProcessIdentity.h"
#include "TNAudioHostAppMapping.h"
#include "TNAudioProcess.h"
#include "TNAudioRunningApplicationStore.h"

class TNAudioSourceFactory {
public:
    using SourceMap = std::unordered_map<ProcessIdentity, TNAudioProcessPtr>;
    using SourcesByIdentity = std::unordered_map<ProcessIdentity, TNAudioProcessSet>;

    TNAudioSourceFactory(TNAudioRunningApplicationStore& store, TNAudioHostAppMapping& mapping);

    // The existing source of `identity` (given the references), a new one
    // entered in `sources` and `sourcesByIdentity`, or nothing when the
    // identity may not become a source. A refusal leaves no trace.
    //
    // A source made while nothing told the process's application identifier
    // (the workspace may list a process before its identifier is known) is
    // made again once the snapshot gives one: the one made before leaves both
    // maps and goes into `replaced`, for the applying step to end.
    TNAudioProcessPtr source(const ProcessIdentity& identity, const std::vector<HDXProcessReference>& references,
        TNAudioHostAppMapping::ParentMap& parents, const TNAudioHostAppMapping::WaitBegan& waitBegan, SourceMap& sources,
        SourcesByIdentity& sourcesByIdentity, TNAudioProcessSet& replaced, const HDXProcessManager& processes);

private:
    struct Facts;
    Facts facts(const ProcessIdentity& identity, const std::vector<HDXProcessReference>& references) const;
    bool refused(const Facts& facts, const HDXProcessManager& processes) const;
    MWApplicationReferencePtr groupReference(const Facts& facts) const;
    static MWApplicationReferencePtr generalReference(const Facts& facts);
    bool identifiedSince(const ProcessIdentity& identity, const TNAudioProcess& source) const;

    TNAudioRunningApplicationStore& m_store;
    TNAudioHostAppMapping& m_mapping;
};

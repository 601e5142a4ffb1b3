// SourceList: every source of the application, device sources first, in display order, with its sections and reorders.
#pragma once

// The contract:
// - The sources are the list's sub-models: the system device sources (output,
//   input, sound effects, each at most once), then the application sources.
// - sources() answers the sub-models on the main thread and, on any other
//   thread, the copy that setSources() last made, read under its lock: an old
//   or a new list, never half of one. Sub-models changed another way reach
//   other threads only at the next setSources().
// - The "applications" section shows the application sources that are not
//   excluded and that are favourites, selected under VoiceOver, active,
//   triggered by a hot key less than 15 s ago, showing their menu or an
//   effect's editor; the "excluded" section the excluded ones that are active.
// - Moves and drops change the flags of their section (favourite, excluded,
//   menu-bar item, the engine's excluded applications) and renumber the
//   application sources' positions 0, 1, 2, ...
// - The models root above this layer owns main(), the one list, and tells it
//   whether it finished starting (rootInitialized) and loaded (rootLoaded).
// Main thread, except sources().
//
//     list->place({source}, /*inExcluded*/ false, 4);   // below the fourth row of the section
//     list->moveSources({source}, false, /*up*/ true);

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "QXListDropProtocols.h"
#include "QXModelTree.h"
#include "QXScope.h"

class TNModelSource;
class TNAppModelSource;
class TNDeviceModelSource;

class SourceList : public QXModelTree, public QXListDropOwner {
public:
    static constexpr const char* kApplicationsSection = "applications";
    static constexpr const char* kExcludedSection = "excluded";

    SourceList() = default;
    // A list registered as the root of its own model scope.
    static std::shared_ptr<SourceList> create();
    std::string className() const override { return "SourceList"; }

    // The list the models root holds, made on first use and kept for the process's life.
    static const std::shared_ptr<SourceList>& main();
    static bool mainExists();
    static bool rootInitialized();
    static void setRootInitialized(bool value);
    static bool rootLoaded();
    static void setRootLoaded(bool value);

    std::vector<std::shared_ptr<TNModelSource>> sources() const;
    template<typename T>
    std::vector<std::shared_ptr<T>> sourcesOfType() const
    {
        std::vector<std::shared_ptr<T>> list;
        for (const auto& source : sources()) {
            if (auto typed = std::dynamic_pointer_cast<T>(source))
                list.push_back(std::move(typed));
        }
        return list;
    }
    // The sources that are application sources by their kind (isAppSource()), as sources.
    std::vector<std::shared_ptr<TNModelSource>> appSources() const;
    std::vector<std::shared_ptr<TNAppModelSource>> applicationSources() const;
    std::vector<std::shared_ptr<TNModelSource>> deviceSources() const;
    std::vector<std::shared_ptr<TNAppModelSource>> activeAppSources() const;
    std::vector<std::shared_ptr<TNAppModelSource>> excludedAppSources() const;
    std::vector<std::shared_ptr<TNAppModelSource>> shownAppSources() const;
    std::vector<std::shared_ptr<TNModelSource>> displayedSources() const;
    // The model with that uid anywhere below the list, or none.
    std::shared_ptr<QXModelBase> descendantForUID(const std::string& uid);

    void setSources(const std::vector<std::shared_ptr<TNModelSource>>& sources);
    void setDeviceSources(const std::vector<std::shared_ptr<TNModelSource>>& sources);
    void renumberPositions(const std::vector<std::shared_ptr<TNAppModelSource>>& sources);
    bool moveSources(const std::vector<std::shared_ptr<TNAppModelSource>>& sources, bool inExcluded, bool up);
    void resortAppSources();
    void place(const std::vector<std::shared_ptr<TNAppModelSource>>& sources, bool inExcluded, long index);

    void qxMoveForDrop(const std::vector<std::shared_ptr<QXModelBase>>& items, const std::shared_ptr<QXModelBase>& from,
        long index, const std::optional<std::string>& context) override;
    void qxInsertForDrop(const std::vector<std::shared_ptr<QXModelBase>>& items, long index,
        const std::optional<std::string>& context) override;
    std::vector<std::shared_ptr<TNModelSource>> qxSelectionOrderForList(const std::string&) const { return displayedSources(); }
    bool qxSelectionOrderIncludesUnlistedRows() const { return false; }

private:
    std::vector<std::shared_ptr<TNModelSource>> subModelSources() const;
    std::vector<std::shared_ptr<TNAppModelSource>> sectionRows(bool inExcluded) const;
    void setAppOrderRenumbered(const std::vector<std::shared_ptr<TNAppModelSource>>& order);
    static std::vector<std::shared_ptr<TNAppModelSource>> droppedAppSources(const std::vector<std::shared_ptr<QXModelBase>>& items,
        const std::string& context, bool& inExcluded);

    mutable std::mutex m_sourcesSnapshotLock;
    std::vector<std::shared_ptr<TNModelSource>> m_sourcesSnapshot;  // Guarded by m_sourcesSnapshotLock.
    std::shared_ptr<QXScope> m_scope;
};

// Whether the main popover's shared model exists; effects' editors are closed only then.
bool TNQXMainModelExists();
void TNQXMainModelSetExists(bool exists);

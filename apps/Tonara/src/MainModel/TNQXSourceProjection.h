// TNQXSourceProjection: one section of the main popover over the one source list: which sources get a row
// there, in which order, and what a drop or a selection range in that list means.
#pragma once

// "devices": every device source. "applications": an application that is
// not excluded while it is a favourite, selected under VoiceOver once the
// models list started, playing, within 15 seconds of one of its hot keys,
// or showing its menu or an effect's editor. Any other section (the main
// model's "excluded"): an excluded application while it plays. A source
// that leaves its section stays in the source list. Main thread.
//
//     auto applications = std::make_shared<TNQXSourceProjection>(SourceList::main(), "applications");
//     const auto& rows = applications->rows();   // the same list, untouched, while nothing changed
//     bool none = applications->isEmpty();       // gathers at most one row

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QXListDropProtocols.h"
#include "QXListModelProtocols.h"
#include "QXModelFace.h"

class SourceList;
class TNModelSource;

class TNQXSourceProjection : public QXModelFace, public QXListSelectionOrderProviding, public QXListDropOwner {
public:
    static constexpr const char* kDevicesSection = "devices";
    static constexpr const char* kApplicationsSection = "applications";
    static constexpr const char* kExcludedSection = "excluded";

    // The only way to make one: a projection without its list or section is none.
    TNQXSourceProjection(std::shared_ptr<SourceList> list, std::string section);
    std::string className() const override { return "TNQXSourceProjection"; }

    const std::string& section() const { return m_section; }
    // The section's rows in the list's order. While the sources gathered are the very ones cached, the
    // cached list is kept as it is (shortened in place when sources left its end); a new one replaces it
    // from the first difference on.
    const std::vector<std::shared_ptr<QXModelBase>>& rows();
    // The first rows, gathering no further once `limit` are found; 0 or less gathers all. The cache is not touched.
    std::vector<std::shared_ptr<TNModelSource>> leadingRows(long limit) const;
    bool isEmpty() const { return leadingRows(1).empty(); }

    // The source list's displayed sources, whatever the context: the one order every section's range selection walks.
    std::vector<std::shared_ptr<QXModelBase>> qxSelectionOrderForList(const std::optional<std::string>& context) const override;
    bool qxSelectionOrderIncludesUnlistedRows() const override { return true; }

    // Handed to the source list with the context as the section, or this projection's own without one.
    void qxMoveForDrop(const std::vector<std::shared_ptr<QXModelBase>>& items, const std::shared_ptr<QXModelBase>& from,
        long index, const std::optional<std::string>& context) override;
    void qxInsertForDrop(const std::vector<std::shared_ptr<QXModelBase>>& items, long index,
        const std::optional<std::string>& context) override;

private:
    // Whether `source` has a row in this section now.
    bool hasRow(const TNModelSource& source) const;

    std::shared_ptr<SourceList> m_list;
    const std::string m_section;
    std::vector<std::shared_ptr<QXModelBase>> m_cachedRows;
};

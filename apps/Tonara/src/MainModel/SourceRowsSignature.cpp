// SourceRowsSignature: one row per source of each section, its name kept for the summary rows only.
#include "SourceRowsSignature.h"

#include "TNModelSource+RowLayout.h"
#include "TNModelSource+RowTexts.h"
#include "TNModelSource.h"
#include "TNQXSourceProjection.h"

// Flattens the sections into one list that compares as a whole, in array order, passing over null
// sections and models that aren't sources. Source pointers serve as identities only; the signature
// doesn't keep the sources alive.
SourceRowsSignature SourceRowsSignature::make(const std::array<TNQXSourceProjection*, 3>& sections)
{
    SourceRowsSignature signature;
    for (size_t section = 0; section < sections.size(); ++section) {
        if (!sections[section])
            continue;
        size_t index = 0;
        for (const std::shared_ptr<QXModelBase>& model : sections[section]->rows()) {
            auto* source = dynamic_cast<TNModelSource*>(model.get());
            if (!source)
                continue;
            signature.rows.push_back(Row{static_cast<int>(section), source, qxListItemHeight(*source), source->isSelected(),
                source->isActive(), index < kSummaryRows ? std::optional<std::string>(axDesc(*source)) : std::nullopt});
            // Only sources advance the index, so a skipped model takes none of the named places.
            ++index;
        }
    }
    return signature;
}

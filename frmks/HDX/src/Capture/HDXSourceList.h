// HDXSourceList: the ordered sources of a capture-side record (capture, meter) and their archive entry.
#pragma once

#include "HDXSource.h"

#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

#include <optional>
#include <string_view>
#include <vector>

// Sources are told apart by their uids; the list adds a source only when no
// other carries its uid, but a whole list that is set is kept as it is. A
// value; not locked.
class HDXSourceList {
public:
    // Reads the value of a record's "sources" key: absent gives no sources, an
    // array is read element by element and the first source that fails ends
    // the read with its own error, anything else is "sources not valid".
    [[nodiscard]] static platform::Result<HDXSourceList> fromArchive(const platform::foundation::Value* value);
    // The value of the "sources" key: each source's archive, or with
    // `descriptions` its descriptionForArchive() text (for log lines only;
    // such an entry does not read back). Nothing without sources: the key is
    // then left out.
    std::optional<platform::foundation::Value> archive(bool descriptions) const;

    const std::vector<HDXSource>& sources() const { return m_sources; }
    // Refuses a missing list, and one that HDXSource::areSourcesValid refuses,
    // with the ERROR line "sources not valid" and the old list kept.
    void setSources(const std::vector<HDXSource>* sources);
    // The first source with that uid, or null.
    const HDXSource* sourceForUID(std::string_view uid) const;
    // Appends `source` unless a source with its uid is present.
    void addSource(const HDXSource& source);
    void removeSource(std::string_view uid);

private:
    std::vector<HDXSource> m_sources;
};

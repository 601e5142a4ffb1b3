// HDXSourceList: the ordered sources of a capture-side record (capture, meter) and their archive entry.
#include "HDXSourceList.h"

#include "HDXError.h"
#include "NSObject+HDX.h"
#include "ZLDebug.h"

#include <algorithm>

using platform::foundation::Array;
using platform::foundation::Value;

platform::Result<HDXSourceList> HDXSourceList::fromArchive(const Value* value)
{
    HDXSourceList list;
    // A missing entry means an empty list, matching archive(), which writes no entry when there
    // are no sources.
    if (!value)
        return list;
    if (!hdx_isKindOfArray(value))
        return hdx_errorWithString("sources not valid");
    for (const Value& element : *value->array()) {
        auto source = HDXSource::initWithArchive(&element);
        // The first source that fails ends the reading with its own error, and the sources read so
        // far are dropped. A list is never returned in part.
        if (!source)
            return source.error();
        list.m_sources.push_back(std::move(source.value()));
    }
    return list;
}

std::optional<Value> HDXSourceList::archive(bool descriptions) const
{
    if (m_sources.empty())
        return std::nullopt;
    Array archives;
    // Either form keeps the list order. fromArchive reads elements through
    // HDXSource::initWithArchive, the counterpart of the plain form.
    for (const HDXSource& source : m_sources)
        archives.append(descriptions ? Value(source.descriptionForArchive()) : Value(source.archive()));
    return Value(std::move(archives));
}

void HDXSourceList::setSources(const std::vector<HDXSource>* sources)
{
    // All or nothing: a null or refused list leaves the present sources untouched.
    if (!sources || !HDXSource::areSourcesValid(sources)) {
        ZLLogf(ZLLogLevelError, "sources not valid\n");
        return;
    }
    m_sources = *sources;
}

// The pointer leads into m_sources, so it must not be kept across a call that sets, adds or
// removes sources.
const HDXSource* HDXSourceList::sourceForUID(std::string_view uid) const
{
    auto found = std::find_if(m_sources.begin(), m_sources.end(), [&](const HDXSource& source) { return source.uid() == uid; });
    return found == m_sources.end() ? nullptr : &*found;
}

void HDXSourceList::addSource(const HDXSource& source)
{
    // A source whose uid is already listed is ignored: the one already there stays and is not
    // replaced.
    if (!sourceForUID(source.uid()))
        m_sources.push_back(source);
}

void HDXSourceList::removeSource(std::string_view uid)
{
    // Removing a uid that is not listed does nothing; the sources that remain keep their order.
    std::erase_if(m_sources, [&](const HDXSource& source) { return source.uid() == uid; });
}

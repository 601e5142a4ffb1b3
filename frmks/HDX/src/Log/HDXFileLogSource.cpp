// HDXFileLogSource: the entries of a saved log file, in file order.
#include "HDXFileLogSource.h"

#include "platform/Foundation/Strings.h"

#include <cctype>
#include <fstream>
#include <sstream>

using platform::foundation::Value;

// Loads a saved log in one go and hands its entries out one at a time. initWithPath reads the
// whole file and passes its text to entriesOfText, which groups lines into records and has the
// base class parse each one. After that the object only moves an index over the finished list, so
// neither read call touches the file or waits.
HDXFileLogSource::HDXFileLogSource(PassKey, std::vector<Value> entries)
    : m_entries(std::move(entries)), m_count(m_entries.size())
{
}

std::vector<Value> HDXFileLogSource::entriesOfText(std::string_view text)
{
    std::vector<std::string> texts;
    size_t start = 0;
    // The start may equal the size: for "a\n" the second pass begins at 2, finds an empty line,
    // skips it and moves on to 3, which ends the loop.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty())
            continue;
        // An indented line at the very top has no entry to join, so it opens one.
        if (std::isspace(static_cast<unsigned char>(line.front())) && !texts.empty())
            texts.back() += "\n" + std::string(line);
        else
            texts.emplace_back(line);
    }
    std::vector<Value> entries;
    for (const std::string& entryText : texts) {
        Value entry = entryForBuffer(entryText.data(), entryText.size());
        // Dropping nulls here means a null from readNextEntry can only stand for the end.
        if (!entry.isNull())
            entries.push_back(std::move(entry));
    }
    return entries;
}

platform::Result<std::shared_ptr<HDXFileLogSource>> HDXFileLogSource::initWithPath(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return platform::Error{"HDXErrorDomain", -1, "cannot open log file " + path};
    std::ostringstream contents;
    contents << file.rdbuf();
    if (file.bad())
        return platform::Error{"HDXErrorDomain", -1, "cannot read log file " + path};
    std::string text = contents.str();
    if (!platform::foundation::isValidUTF8(text))
        return platform::Error{"HDXErrorDomain", -1, "log file " + path + " is not UTF-8"};
    return std::make_shared<HDXFileLogSource>(PassKey{}, entriesOfText(text));
}

Value HDXFileLogSource::readNextEntry()
{
    if (m_index >= m_count)
        return Value();
    return m_entries[m_index++];
}

Value HDXFileLogSource::readNextEntry(double)
{
    return readNextEntry();
}

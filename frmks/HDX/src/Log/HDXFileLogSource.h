// HDXFileLogSource: the entries of a saved log file, in file order.
#pragma once

#include "HDXLogSource.h"

#include "platform/Foundation/Result.h"

#include <memory>
#include <string>
#include <vector>

class HDXFileLogSource : public HDXLogSource {
public:
    // Reads and parses the whole file; an error when it cannot be read or is
    // not UTF-8. Lines that start with white space continue the entry before.
    [[nodiscard]] static platform::Result<std::shared_ptr<HDXFileLogSource>> initWithPath(const std::string& path);

    platform::foundation::Value readNextEntry() override;
    // The timeout is ignored: the file's entries are all there.
    platform::foundation::Value readNextEntry(double timeout) override;

    // Splits a saved log's text into entries (without reading a file).
    static std::vector<platform::foundation::Value> entriesOfText(std::string_view text);

private:
    struct PassKey { };

public:
    HDXFileLogSource(PassKey, std::vector<platform::foundation::Value> entries);

private:
    std::vector<platform::foundation::Value> m_entries;
    size_t m_count = 0;
    size_t m_index = 0;
};

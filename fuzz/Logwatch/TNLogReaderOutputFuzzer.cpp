// TNLogReaderOutputFuzzer: what the log reader reads of other processes: the log tool's output in chunks, ps's process list and the readers' records file.
#include "TNLogLineBuffer.h"
#include "TNLogReaderRecords.h"
#include "TNProcessListRow.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Feeds `bytes` in chunks whose sizes the first byte picks; the lines and the
// unfinished rest must be those of one chunk, whatever the cuts.
void checkLineBuffer(std::string_view bytes)
{
    const size_t step = bytes.empty() ? 1 : size_t(static_cast<uint8_t>(bytes.front()) % 7) + 1;
    TNLogLineBuffer whole;
    const std::vector<std::string> expected = whole.append(bytes);
    TNLogLineBuffer chunked;
    std::vector<std::string> lines;
    for (size_t at = 0; at < bytes.size(); at += step) {
        for (std::string& line : chunked.append(bytes.substr(at, step)))
            lines.push_back(std::move(line));
    }
    if (lines != expected || chunked.unfinishedLine() != whole.unfinishedLine())
        __builtin_trap();
    for (const std::string& line : lines) {
        if (line.find('\n') != std::string::npos || !TNLogLineBuffer::isValidUTF8(line))
            __builtin_trap();
    }
    if (!TNLogLineBuffer::isValidUTF8(whole.unfinishedLine()))
        __builtin_trap();
}

void checkProcessList(std::string_view bytes)
{
    while (!bytes.empty()) {
        const size_t end = bytes.find('\n');
        if (auto row = TNProcessListRow::parse(bytes.substr(0, end)); row && row->command.empty())
            __builtin_trap();
        bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
    }
}

void checkRecords(std::string_view bytes)
{
    const auto records = TNLogReaderRecords::parse(bytes);
    if (TNLogReaderRecords::parse(TNLogReaderRecords::format(records)) != records)
        __builtin_trap();
    for (const TNLogReaderRecord& record : records) {
        if (record.shell <= 0)
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    checkLineBuffer(bytes);
    checkProcessList(bytes);
    checkRecords(bytes);
    return 0;
}

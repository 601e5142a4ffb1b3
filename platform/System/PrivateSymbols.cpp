// platform::system::PrivateSymbols: one locked table of exported names and type sizes.
#include "platform/System/PrivateSymbols.h"

#include <map>
#include <mutex>

namespace platform::system {
namespace {

struct Table {
    std::mutex mutex;
    std::map<std::string, std::optional<size_t>, std::less<>> exported;   // Guarded by mutex.
};

Table& table()
{
    static Table* instance = new Table;   // Never destroyed: lookups may run while the process exits.
    return *instance;
}

} // namespace

bool PrivateSymbols::isExported(std::string_view symbol)
{
    std::lock_guard lock(table().mutex);
    return table().exported.find(symbol) != table().exported.end();
}

void PrivateSymbols::setExported(const std::string& symbol, bool exported)
{
    std::lock_guard lock(table().mutex);
    if (exported)
        table().exported.try_emplace(symbol);
    else
        table().exported.erase(symbol);
}

std::optional<size_t> PrivateSymbols::valueSize(std::string_view symbol)
{
    std::lock_guard lock(table().mutex);
    auto found = table().exported.find(symbol);
    return found == table().exported.end() ? std::nullopt : found->second;
}

void PrivateSymbols::setValueSize(const std::string& symbol, size_t bytes)
{
    std::lock_guard lock(table().mutex);
    table().exported[symbol] = bytes;
}

void PrivateSymbols::reset()
{
    std::lock_guard lock(table().mutex);
    table().exported.clear();
}

} // namespace platform::system

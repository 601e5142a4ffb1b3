// platform::iokit::PowerAssertions: the scripted table and its query.
#include "platform/System/PowerAssertions.h"

#include <map>
#include <mutex>

#include "platform/Foundation/Dictionary.h"

namespace platform::iokit {

namespace {

struct Table {
    std::mutex mutex;
    // Guarded by mutex.
    std::map<int32_t, foundation::Array> byPID;
    std::optional<foundation::Value> rawAnswer;
    std::optional<IOReturn> failure;
};

Table& table()
{
    // Never destroyed: a query may come from a queue while the process exits.
    static Table* shared = new Table;
    return *shared;
}

} // namespace

PowerAssertions::Answer PowerAssertions::copyAssertionsByProcess()
{
    Table& state = table();
    std::lock_guard lock(state.mutex);
    if (state.failure)
        return {*state.failure, std::nullopt};
    if (state.rawAnswer)
        return {kIOReturnSuccess, state.rawAnswer};
    foundation::Dictionary answer;
    for (const auto& [pid, records] : state.byPID)
        answer.set(foundation::Value(pid), foundation::Value(records));
    return {kIOReturnSuccess, foundation::Value(std::move(answer))};
}

void PowerAssertions::setAssertions(int32_t pid, foundation::Array records)
{
    Table& state = table();
    std::lock_guard lock(state.mutex);
    if (records.empty())
        state.byPID.erase(pid);
    else
        state.byPID[pid] = std::move(records);
}

void PowerAssertions::setRawAnswer(std::optional<foundation::Value> answer)
{
    Table& state = table();
    std::lock_guard lock(state.mutex);
    state.rawAnswer = std::move(answer);
}

void PowerAssertions::setFailure(std::optional<IOReturn> status)
{
    Table& state = table();
    std::lock_guard lock(state.mutex);
    state.failure = status;
}

void PowerAssertions::reset()
{
    Table& state = table();
    std::lock_guard lock(state.mutex);
    state.byPID.clear();
    state.rawAnswer.reset();
    state.failure.reset();
}

foundation::Value PowerAssertions::record(int32_t pid, std::string type, std::string name, std::optional<int32_t> onBehalfOf)
{
    foundation::Dictionary record;
    record.set(foundation::Value("AssertPID"), foundation::Value(pid));
    record.set(foundation::Value("AssertType"), foundation::Value(std::move(type)));
    record.set(foundation::Value("AssertName"), foundation::Value(std::move(name)));
    if (onBehalfOf)
        record.set(foundation::Value("AssertionOnBehalfOfPID"), foundation::Value(*onBehalfOf));
    return foundation::Value(std::move(record));
}

} // namespace platform::iokit

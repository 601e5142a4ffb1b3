// RoutePickerClientCalls: the picker client's four calls as task functions, for tests that run them as tasks.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "RLYRoutePickerConnection.h"
#include "platform/Concurrency/Async.h"

namespace route_picker_test {

inline platform::concurrency::Async<std::vector<std::string>> namesOf(std::shared_ptr<RLYRoutePickerConnection> picker)
{
    co_return co_await picker->availableDevices();
}

inline platform::concurrency::Async<bool> hasDevicesOf(std::shared_ptr<RLYRoutePickerConnection> picker)
{
    co_return co_await picker->hasDevicesNoPermissions();
}

inline platform::concurrency::Async<void> startOf(std::shared_ptr<RLYRoutePickerConnection> picker)
{
    co_await picker->startBrowsing();
}

inline platform::concurrency::Async<void> stopOf(std::shared_ptr<RLYRoutePickerConnection> picker)
{
    co_await picker->stopBrowsing();
}

} // namespace route_picker_test

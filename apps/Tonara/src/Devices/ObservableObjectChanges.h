// objectDidChange and anyObjectWillChange: two read-only views of an observable object's will-change announcements.
#pragma once

// Both forms of offering the announcements are taken (objectWillChangeOf). Publishers are subscribed to on
// any thread; objectDidChange delivers on the main queue.

#include <chrono>

#include "platform/Combine/ObjectWillChange.h"
#include "platform/Combine/Publisher.h"
#include "platform/Dispatch/Queue.h"

// Each announcement again, 1 ms later on the main queue: by then the change it announced has been made.
template<typename Object>
platform::combine::Publisher<platform::combine::Void> objectDidChange(Object& object)
{
    return platform::combine::objectWillChangeOf(object)
        .map([](const auto&) { return platform::combine::Void {}; })
        .delay(std::chrono::milliseconds(1), platform::dispatch::Queue::main());
}

// The announcements with whatever they carry erased.
template<typename Object>
platform::combine::Publisher<platform::combine::Void> anyObjectWillChange(Object& object)
{
    return platform::combine::objectWillChangeOf(object).map([](const auto&) { return platform::combine::Void {}; });
}

// objectDidChange and anyObjectWillChange: two read-only views of an observable object's will-change announcements.
#pragma once

// An object offers its announcements either as a member publisher function or
// as a subject member; both forms are taken. Publishers are subscribed to on
// any thread; objectDidChange delivers on the main queue.

#include <chrono>

#include "platform/Combine/Publisher.h"
#include "platform/Dispatch/Queue.h"

template<typename Object>
auto objectWillChangeOf(Object& object)
{
    if constexpr (requires { object.objectWillChange(); })
        return object.objectWillChange();
    else
        return object.objectWillChange.publisher();
}

// Each announcement again, 1 ms later on the main queue: by then the change it announced has been made.
template<typename Object>
platform::combine::Publisher<platform::combine::Void> objectDidChange(Object& object)
{
    return objectWillChangeOf(object)
        .map([](const auto&) { return platform::combine::Void {}; })
        .delay(std::chrono::milliseconds(1), platform::dispatch::Queue::main());
}

// The announcements with whatever they carry erased.
template<typename Object>
platform::combine::Publisher<platform::combine::Void> anyObjectWillChange(Object& object)
{
    return objectWillChangeOf(object).map([](const auto&) { return platform::combine::Void {}; });
}

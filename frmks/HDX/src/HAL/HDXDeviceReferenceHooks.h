// HDXDeviceReferenceHooks: the equality and hash of device references, replaceable by a layer above for every reference of the process.
#pragma once

// A layer that widens which references stand for the same device (one that
// stands a placeholder in for a device) replaces both together, so that
// equal references still hash alike. Each replacement gets the library's own
// behaviour as `previous`. Install at start-up, before other threads compare
// references; calls may come from any thread after that.
//
//     HDXDeviceReferenceIsEqualHook().install("placeholders", [](const auto& previous, const auto& a, const auto& b) {
//         return previous(a, b) || standsFor(a, b);
//     });

#include <cstddef>

#include "HDXDeviceReference.h"
#include "platform/ObjectRuntime/HookSlot.h"

using HDXDeviceReferenceEqualitySlot = platform::runtime::HookSlot<bool(const HDXDeviceReference&, const HDXDeviceReference&)>;
using HDXDeviceReferenceHashSlot = platform::runtime::HookSlot<size_t(const HDXDeviceReference&)>;

// "isEqual:": what HDXDeviceReference::isEqual() and operator== answer.
HDXDeviceReferenceEqualitySlot& HDXDeviceReferenceIsEqualHook();
// "hash": what HDXDeviceReference::hash() and std::hash answer.
HDXDeviceReferenceHashSlot& HDXDeviceReferenceHashHook();

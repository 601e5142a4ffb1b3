// RLYPickerSelection: what the route service asks of a picker window: select the receiver, stop browsing, close.
#pragma once

#include <memory>

#include "platform/Concurrency/Async.h"

class AVOutputDeviceProtocol;
class HDXDevice;

// Main actor.
class RLYPickerSelection {
public:
    virtual ~RLYPickerSelection() = default;
    // Selects the receiver of `device`: the output device selected (possibly
    // none), or an RLYDeviceConnectionError or OperationTimeout.
    virtual platform::concurrency::Async<std::shared_ptr<AVOutputDeviceProtocol>> selectDevice(std::shared_ptr<HDXDevice> device) = 0;
    virtual void stopBrowing() = 0;
    virtual void close() = 0;
};

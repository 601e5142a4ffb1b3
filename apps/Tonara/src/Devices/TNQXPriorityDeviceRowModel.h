// TNQXPriorityDeviceRowModel: a row of the preferred device order sheet, as far as the sentences spoken after a move read it.
#pragma once

// The sheet that lists these rows is a later layer; until it lands the row is
// what it shows of itself: its place in the sheet's list and its device.
// Main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "HDXDevice.h"
#include "QXModelObject.h"
#include "TNQXReorderable.h"

class TNQXPriorityDeviceRowModel : public QXModelObject, public TNQXReorderable {
public:
    std::string className() const override { return "TNQXPriorityDeviceRowModel"; }

    // None unless the row is in a list of two rows or more.
    std::optional<TNQXReorderPosition> reorderPosition() const override
    {
        if (listCount > 1 && listPosition > 0)
            return TNQXReorderPosition{listPosition, listCount};
        return std::nullopt;
    }
    // Empty once the device has gone.
    std::string reorderName() const override
    {
        std::shared_ptr<HDXDevice> shown = device.lock();
        return shown ? shown->displayName() : std::string();
    }

    // From 1; 0 or less when the row has no place.
    int64_t listPosition = 0;
    int64_t listCount = 0;
    std::weak_ptr<HDXDevice> device;
};

// TNSourceMeterNode: what a source keeps of its row's level meter, which graph control makes.
#pragma once

// Graph control lies above the sources: its meter (TNMeter) derives from this,
// so a source owns its row's meter without naming graph control's type; the
// layers above graph control read it back as a TNMeter.
class TNSourceMeterNode {
public:
    virtual ~TNSourceMeterNode() = default;

protected:
    TNSourceMeterNode() = default;
    TNSourceMeterNode(const TNSourceMeterNode&) = default;
    TNSourceMeterNode& operator=(const TNSourceMeterNode&) = default;
};

// AUGenericView: the system's generic editor of a unit: one row for each of its global parameters, name and value.
#pragma once

// Made for any unit whose parameters can be read (an LV2 plug-in, a built-in
// unit); a host recognises it by its class name "AUGenericView" and treats
// its editor as generic. The rows are read once, when the view is made; the
// values are read again each time it draws. Main thread.

#include "platform/AppKit/View.h"
#include "platform/AudioToolbox/AudioComponent.h"
#include "platform/AudioToolbox/AudioUnitParameters.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::audiotoolbox {

class AUGenericView : public appkit::View {
public:
    struct Row {
        AudioUnitParameterID identifier = 0;
        std::string name;
        AudioUnitParameterValue minimum = 0;
        AudioUnitParameterValue maximum = 0;
    };

    static constexpr CGFloat kWidth = 360;
    static constexpr CGFloat kRowHeight = 24;
    static constexpr CGFloat kMargin = 8;

    // Null without a unit that answers its parameter list.
    static std::shared_ptr<AUGenericView> create(AudioUnit unit);
    AUGenericView(AudioUnit unit, std::vector<Row> rows);

    std::string className() const override { return "AUGenericView"; }
    AudioUnit audioUnit() const { return m_unit; }
    const std::vector<Row>& rows() const { return m_rows; }
    // The value the row of `identifier` shows now; nothing when it cannot be read.
    std::optional<AudioUnitParameterValue> valueOf(AudioUnitParameterID identifier) const;

    void drawRect(graphics::DrawingContext& context, CGRect dirty) const override;

private:
    AudioUnit m_unit;
    std::vector<Row> m_rows;
};

} // namespace platform::audiotoolbox

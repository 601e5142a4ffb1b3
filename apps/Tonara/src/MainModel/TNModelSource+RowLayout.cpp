// TNModelSource+RowLayout: the row's height in points, one term per part the expanded row shows.
#include "TNModelSource+RowLayout.h"

#include "HDXDevice+TNDevicePresentation.h"
#include "HDXDevice.h"
#include "QXSelection.h"
#include "SourceRowGates.h"
#include "TNModelSource+RowVisibility.h"
#include "TNModelSource.h"

namespace {

// Also the base height of an expanded row that has no sample-rate line.
constexpr double kCollapsedHeight = 40;
constexpr double kSampleRateHeight = 72;
// A 44-point effect row with 8 points below it.
constexpr double kEffectRowHeight = 52;
constexpr double kFooterHeight = 32;

// Null both when the source has no device selection and when the selection shows no device, so the
// icon and the name need a single test.
std::shared_ptr<HDXDevice> displayDevice(const TNModelSource& source)
{
    const std::shared_ptr<DeviceSelectionController>& selection = source.deviceSelection();
    return selection ? selection->displayDevice() : nullptr;
}

} // namespace

// For example, an expanded row with no sample-rate line, two effects and the effects footer is 40
// + 2 × 52 + 32 = 176 points.
double qxListItemHeight(TNModelSource& source)
{
    if (!contentExpandedVisible(source))
        return kCollapsedHeight;
    double height = expansionSampleRateVisible(source) ? kSampleRateHeight : kCollapsedHeight;
    if (source.hostsFX)
        height += kEffectRowHeight * static_cast<double>(source.effects().size());
    // Each footer adds its height independently of the others. These are the visibility flags
    // themselves, so a changed flag also changes the height.
    for (bool footer : {expansionEffectsVisible(source), expansionSimpleFooterVisible(source), expansionOptionsVisible(source)})
        height += footer ? kFooterHeight : 0;
    return height;
}

// The styles are independent and can all apply at once, in this order. A collapsed row with
// nothing selected and no focus gets an empty list.
std::vector<std::string> rowBackgroundStyles(TNModelSource& source)
{
    std::vector<std::string> styles;
    if (source.isExpanded())
        styles.emplace_back("expanded");
    if (source.hasSelectedEffects() || source.holdsFirstResponder())
        styles.emplace_back("selected");
    // The row itself selected in its list; a selected effect or the keyboard focus is "selected" above.
    if (const std::shared_ptr<QXSelection> selection = source.selection(); selection && selection->isSelectedUID(source.uid()))
        styles.emplace_back("parentSelected");
    return styles;
}

std::optional<platform::graphics::Image> deviceIconImage(const TNModelSource& source)
{
    const std::shared_ptr<HDXDevice> device = displayDevice(source);
    return device ? templateIcon(*device, CGSize{20, 16}) : std::nullopt;
}

std::string deviceName(const TNModelSource& source)
{
    const std::shared_ptr<HDXDevice> device = displayDevice(source);
    return device ? device->displayName() : std::string();
}

// TNQXDeviceSectionModel: expansion, the lines a section lists and the permissions body's height.
#include "TNQXDeviceSectionModel.h"

#include <algorithm>
#include <cmath>

#include "TNPreferences.h"
#include "TNQXDeviceRowModel.h"
#include "TNQXDevicesWindowModel.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"

namespace {

// The body's frame around its texts: insets, the gap between notices, the button row.
constexpr double kBodyInsets = 10;
constexpr double kButtonRow = 26;
constexpr double kBottomInset = 5;
constexpr double kBluetoothMinimum = 15;
constexpr double kAirplayMinimum = 20;
// A row gives its texts all but this much of its width.
constexpr double kTextMargin = 73;
// The width laid out before the list knows its own.
constexpr double kUnknownRowTextWidth = 166.5;

// Rounded up to whole points so that the last line is not cut: 27.2 becomes 28. The font has to
// match the one the notices are shown in, or the body's height will not fit them.
double measuredHeight(const std::string& text, double width)
{
    return std::ceil(platform::graphics::CairoDrawingContext::measureWrappedText(text, platform::graphics::Font::system(11), width).height);
}

} // namespace

std::shared_ptr<TNQXDeviceSectionModel> TNQXDeviceSectionModel::create(Kind kind, std::string title)
{
    return std::make_shared<TNQXDeviceSectionModel>(PassKey(), kind, std::move(title));
}

// The expansion starts from the stored preference, looked up by the kind's number. Renumbering the
// kinds would give sections each other's stored state.
TNQXDeviceSectionModel::TNQXDeviceSectionModel(PassKey, Kind kind, std::string title)
    : m_kind(kind)
    , m_title(std::move(title))
    , m_expanded(deviceSectionExpanded(int(kind)))
{
}

// On a change the preference is written and the header refreshed before the window model is told,
// so it finds the new state everywhere. Without a window model above, the change is still stored.
void TNQXDeviceSectionModel::setExpanded(bool expanded)
{
    const bool before = m_expanded.get();
    m_expanded.set(expanded, *this);
    if (expanded == before)
        return;
    setDeviceSectionExpanded(int(m_kind), expanded);
    headerRow()->modelChanged();
    if (auto window = std::dynamic_pointer_cast<TNQXDevicesWindowModel>(superModel()))
        window->sectionExpansionChanged();
}

void TNQXDeviceSectionModel::toggleExpanded()
{
    setExpanded(!expanded());
    // setExpanded() leaves the display loop to its callers; this one runs it at once.
    QXModelBase::runDisplayLoop();
}

void TNQXDeviceSectionModel::setAirplayVisibilityTitle(std::string title)
{
    // The header row reads the title through its section and stores no copy, so it has to be told
    // of a change, and is left alone without one.
    if (title == m_airplayVisibilityTitle)
        return;
    m_airplayVisibilityTitle = std::move(title);
    headerRow()->modelChanged();
}

void TNQXDeviceSectionModel::setPermissions(bool bluetoothMissing, bool airplayMissing, std::string airplayText)
{
    // A change in one of the three is enough to go on, since each can alter the body's texts and
    // height.
    if (bluetoothMissing == m_bluetoothPermissionMissing && airplayMissing == m_airplayPermissionMissing
        && airplayText == m_airplayPermissionText)
        return;
    m_bluetoothPermissionMissing = bluetoothMissing;
    m_airplayPermissionMissing = airplayMissing;
    m_airplayPermissionText = std::move(airplayText);
    permissionsRow()->modelChanged();
}

// The header comes first and gets its gap even when the section is closed. An open section with
// three device rows gives four rows, a closed one just the header.
std::vector<std::shared_ptr<TNQXDeviceRowModel>> TNQXDeviceSectionModel::sidebarRows(bool leadingGap)
{
    std::vector<std::shared_ptr<TNQXDeviceRowModel>> rows {headerRow()};
    rows.front()->setHasLeadingGap(leadingGap);
    if (!expanded())
        return rows;
    if (m_kind == Kind::permissions) {
        rows.push_back(permissionsRow());
        return rows;
    }
    for (const auto& item : m_deviceItems) {
        // Items that are not device row models are left out.
        if (auto row = std::dynamic_pointer_cast<TNQXDeviceRowModel>(item))
            rows.push_back(std::move(row));
    }
    return rows;
}

double TNQXDeviceSectionModel::permissionsTextWidth(double rowWidth)
{
    // A row 240 points wide leaves 167 for text. At 50 the difference would be negative, so 1 is
    // used; at 0 the default of 166.5 applies.
    return rowWidth > 0 ? std::max(rowWidth - kTextMargin, 1.0) : kUnknownRowTextWidth;
}

double TNQXDeviceSectionModel::permissionsBodyHeight(double width) const
{
    const double textWidth = permissionsTextWidth(width);
    const double buttons = kButtonRow + kBottomInset;
    // With no notice to show, the height is 10 + 26 + 5 = 41.
    if (!m_bluetoothPermissionMissing && !m_airplayPermissionMissing)
        return kBodyInsets + buttons;
    double above = kBodyInsets;
    if (m_bluetoothPermissionMissing) {
        // An inset above and one below the Bluetooth text. Measured at 28, it gives 48, and 79
        // with the buttons if it stands alone.
        above = std::max(measuredHeight(bluetoothPermissionText(), textWidth), kBluetoothMinimum) + kBodyInsets + kBodyInsets;
        if (!m_airplayPermissionMissing)
            return above + buttons;
    }
    // The AirPlay notice goes below what is there already. After a Bluetooth part of 48, a text
    // measured at 14 is raised to 20, for 48 + 20 + 10 + 31 = 109; alone it starts from the top
    // inset and gives 71.
    return above + std::max(measuredHeight(m_airplayPermissionText, textWidth), kAirplayMinimum) + kBodyInsets + buttons;
}

const std::shared_ptr<TNQXDeviceRowModel>& TNQXDeviceSectionModel::headerRow()
{
    // Made on first use, not in the constructor, where makeRow()'s shared_from_this() would throw.
    // Later calls return the same row, so its identity stays stable across rebuilt lists.
    if (!m_headerRow)
        m_headerRow = makeRow(int(TNQXDeviceRowModel::Kind::header));
    return m_headerRow;
}

const std::shared_ptr<TNQXDeviceRowModel>& TNQXDeviceSectionModel::permissionsRow()
{
    if (!m_permissionsRow)
        m_permissionsRow = makeRow(int(TNQXDeviceRowModel::Kind::permissions));
    return m_permissionsRow;
}

std::shared_ptr<TNQXDeviceRowModel> TNQXDeviceSectionModel::makeRow(int kind)
{
    auto row = TNQXDeviceRowModel::create(TNQXDeviceRowModel::Kind(kind));
    // The row keeps its section weakly, so the section owning the row makes no cycle.
    row->setSection(std::static_pointer_cast<TNQXDeviceSectionModel>(shared_from_this()));
    // Taken from the section at this moment. The row finds its window model through it, so the
    // section should have its own super model before its rows are first asked for.
    row->setSuperModel(superModel());
    return row;
}

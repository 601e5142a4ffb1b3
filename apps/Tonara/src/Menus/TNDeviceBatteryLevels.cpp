// TNDeviceBatteryLevels: the reading of a device through IOBluetooth, the rounding rule, the case table, the read-out.
#include "TNDeviceBatteryLevels.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>

#include "HDXDevice+TNAudioClassification.h"
#include "HDXDevice+TNDevicePresentation.h"
#include "HDXDevice.h"
#include "HDXDeviceManager.h"
#include "platform/IOBluetooth/IOBluetoothDevice.h"

using platform::iobluetooth::IOBluetoothDevice;

// Reads the battery levels of a device's Bluetooth counterpart and turns them into a read-out, a
// summary, an equality and a hash. currentFor() rounds each reading before it calls the
// constructor, which stores levels as given, so other callers must round for themselves. parts()
// and summary() both take their earbud levels from budLevels() and so make the same choice, and
// equality and hash rest on parts() rather than on the raw levels.
TNDeviceBatteryLevels::TNDeviceBatteryLevels(int64_t single, int64_t combined, int64_t left, int64_t right,
    int64_t caseLevel, std::optional<std::string> caseSymbolName)
    : m_single(single)
    , m_combined(combined)
    , m_left(left)
    , m_right(right)
    , m_caseLevel(caseLevel)
    , m_caseSymbolName(std::move(caseSymbolName))
{
}

int64_t TNDeviceBatteryLevels::rounded(int64_t level)
{
    // A device may send any byte; nothing above full is a charge.
    const int64_t held = std::clamp<int64_t>(level, 0, 100);
    // Dividing as float keeps the half that an integer division would drop: 45 gives 4.5, then 5,
    // then 50. std::round moves halves away from zero, which is upward here because the held value
    // is never negative.
    return int64_t(std::round(float(held) / 10.0f)) * 10;
}

std::optional<std::string> TNDeviceBatteryLevels::caseSymbolNameForProduct(uint32_t productID)
{
    // A product that falls to the default has no case picture, and parts() then leaves its case
    // out even when a level is known.
    switch (productID) {
    case 0x2002:
    case 0x200F:
        return "airpods.chargingcase.fill";
    case 0x2013:
        return "airpods.gen3.chargingcase.wireless.fill";
    case 0x200E:
    case 0x2014:
    case 0x2024:
    case 0x2027:
        return "airpodspro.chargingcase.wireless.fill";
    case 0x2007:
    case 0x2009:
        return "beats.studiobuds.chargingcase.fill";
    case 0x200B:
        return "beats.powerbeatspro.chargingcase.fill";
    default:
        return std::nullopt;
    }
}

std::shared_ptr<TNDeviceBatteryLevels> TNDeviceBatteryLevels::currentFor(const HDXDevice& device)
{
    const std::optional<TNBluetoothCounterpart> counterpart = bluetoothCounterpart(device);
    // The counterpart is tested before it is dereferenced. A null result means there is nothing to
    // read, unlike an object whose levels are all 0.
    if (!counterpart || !isVisible(*counterpart->output) || !counterpart->bluetooth->isConnected())
        return nullptr;
    const std::shared_ptr<IOBluetoothDevice>& bluetooth = counterpart->bluetooth;
    const auto reading = [&](IOBluetoothDevice::BatteryReading which) {
        const std::optional<uint8_t> answer = bluetooth->batteryPercent(which);
        // No answer becomes 0, which budLevels, parts and summary treat as absent; an answer of 4
        // or less rounds to 0 and is absent too.
        return answer ? rounded(*answer) : 0;
    };
    using Reading = IOBluetoothDevice::BatteryReading;
    return std::make_shared<TNDeviceBatteryLevels>(reading(Reading::single), reading(Reading::combined),
        reading(Reading::left), reading(Reading::right), reading(Reading::caseLevel),
        caseSymbolNameForProduct(bluetooth->productID()));
}

namespace {

// The earbuds' levels the read-out and the summary show, with the prefix each
// is spoken with: one level for a headset or for earbuds close together.
struct Shown {
    // Empty when one level stands for both earbuds.
    std::string prefix;
    int64_t level;
};

std::vector<Shown> budLevels(int64_t single, int64_t combined, int64_t left, int64_t right)
{
    // These readings win over left and right. As an absent one is 0, the maximum picks the one
    // that exists: 0 and 70 give 70.
    if (single > 0 || combined > 0)
        return {{"", std::max(single, combined)}};
    // With levels in tens, 80 and 70 merge into 70, while 80 and 60 differ by 20 and stay apart.
    if (left > 0 && right > 0 && std::abs(left - right) <= 19)
        return {{"", std::min(left, right)}};
    // With one side absent only the other is listed; with both absent the list stays empty.
    std::vector<Shown> shown;
    if (left > 0)
        shown.push_back({"L", left});
    if (right > 0)
        shown.push_back({"R", right});
    return shown;
}

} // namespace

std::vector<TNDeviceBatteryLevels::Part> TNDeviceBatteryLevels::parts() const
{
    std::vector<Part> parts;
    for (const Shown& bud : budLevels(m_single, m_combined, m_left, m_right)) {
        if (!bud.prefix.empty())
            parts.push_back(Part::text(bud.prefix));
        parts.push_back(Part::battery(bud.level));
    }
    if (m_caseSymbolName && m_caseLevel > 0) {
        parts.push_back(Part::symbol(*m_caseSymbolName));
        parts.push_back(Part::battery(m_caseLevel));
    }
    return parts;
}

std::string TNDeviceBatteryLevels::summary() const
{
    std::vector<std::string> pieces;
    for (const Shown& bud : budLevels(m_single, m_combined, m_left, m_right))
        pieces.push_back((bud.prefix.empty() ? "" : bud.prefix + " ") + std::to_string(bud.level) + "%");
    // Needs no symbol, unlike the case in parts().
    if (m_caseLevel > 0)
        pieces.push_back("Case " + std::to_string(m_caseLevel) + "%");
    std::string text;
    // The separator goes before every piece but the first, which is known by the text still being
    // empty.
    for (const std::string& piece : pieces)
        text += (text.empty() ? "" : "  ") + piece;
    return text;
}

bool TNDeviceBatteryLevels::isEqualToObject(const platform::foundation::ObjectValue& other) const
{
    // An object of another type casts to null and compares unequal.
    const auto* levels = dynamic_cast<const TNDeviceBatteryLevels*>(&other);
    return levels && isEqual(*levels);
}

size_t TNDeviceBatteryLevels::objectHash() const
{
    // Hashed over parts() because equal values must hash alike. A level that parts() leaves out,
    // such as that of a case without a symbol, counts neither here nor in isEqual.
    size_t hash = 0;
    for (const Part& part : parts())
        hash = hash * 31 + std::hash<std::string>()(part.name) + size_t(part.percent) * 7 + size_t(part.kind);
    return hash;
}

std::string TNDeviceBatteryLevels::objectDescription() const
{
    return "<TNDeviceBatteryLevels " + summary() + ">";
}

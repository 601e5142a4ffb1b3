// TNQXDevicesWindowModel: making the selected device a system default, connecting it, its icon and the icon
// browser, and the rows of its hot keys.
#include "TNQXDevicesWindowModel.h"

#include <algorithm>
#include <fstream>

#include "HDXDevice+TNAudioActivity.h"
#include "HDXDevice+TNAudioClassification.h"
#include "HDXDevice+TNDeviceConnection.h"
#include "HDXDevice+TNDeviceControl.h"
#include "HDXDevice+TNDeviceNames.h"
#include "HDXDevice+TNDevicePresentation.h"
#include "HDXDevice+TNSystemDevice.h"
#include "HDXDevice.h"
#include "HDXDeviceManager+TNAudioDeviceSets.h"
#include "RLYDeviceList.h"
#include "TNFailureReporting.h"
#include "TNQXDeviceHotkeyRowModel.h"
#include "TNQXSymbolBrowserModel.h"
#include "platform/Concurrency/Actor.h"
#include "platform/Concurrency/Task.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/PropertyList.h"

namespace {

// Far past any list of icon names; a larger file is no list the application ships.
constexpr std::streamsize kMaxIconListBytes = 1 << 20;

// Gives nullopt for a missing resource, a file past the size limit, or bytes the property list
// reader rejects. A file that fails to open isn't caught apart: the loop reads nothing and the
// reader gets an empty span.
std::optional<platform::foundation::Value> suggestedIconList()
{
    const auto path = platform::foundation::Bundle::mainBundle()->pathForResource("Symbols-Suggested", "plist");
    if (!path)
        return std::nullopt;
    std::ifstream file(*path, std::ios::binary);
    std::vector<uint8_t> bytes;
    char chunk[4096];
    // The last, short read fails but still leaves its bytes in the chunk, so gcount has to be
    // asked too or the tail would be lost. A file of 5000 bytes gives 4096, then 904 from a failed
    // read, then 0, which ends the loop.
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
        bytes.insert(bytes.end(), chunk, chunk + file.gcount());
        // Tested after each append, so the buffer never grows more than one chunk past the limit.
        // A file of exactly 1048576 bytes still passes.
        if (std::streamsize(bytes.size()) > kMaxIconListBytes)
            return std::nullopt;
    }
    auto list = platform::foundation::PropertyList::read(std::span<const uint8_t>(bytes));
    return list.ok() ? std::optional(*list) : std::nullopt;
}

// Takes the device by value, so the coroutine's own copy keeps it alive while the work is
// suspended. No exception from the connection leaves this function; it goes to the error window
// instead.
platform::concurrency::Async<void> connectReporting(std::shared_ptr<HDXDevice> device)
{
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    std::exception_ptr failure;
    try {
        // Inside the try as well, so that an exception from this question is reported like one
        // from the connection itself.
        const bool visible = isDefaultTN(device);
        (void)co_await connectIfNeeded(device, true, visible);
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached on both paths; after a connection that threw nothing, the pointer passed is null.
    reportToErrorWindow(failure);
}

} // namespace

// All or nothing: a missing list, a value that is no array, or a single element that is no string
// gives an empty result, not a partial one. Otherwise the names come back sorted and without
// repeats, so "mic", "hifi", "mic" becomes "hifi", "mic".
std::vector<std::string> TNQXDevicesWindowModel::iconNamesFrom(const std::optional<platform::foundation::Value>& list)
{
    std::vector<std::string> names;
    const auto* elements = list ? list->array() : nullptr;
    if (!elements)
        return {};
    for (const auto& element : *elements) {
        const std::string* name = element.string();
        if (!name)
            return {};
        names.push_back(*name);
    }
    std::sort(names.begin(), names.end());
    // std::unique drops only neighbouring repeats, so this relies on the sort just before it.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

const std::vector<std::string>& TNQXDevicesWindowModel::deviceIconNames()
{
    // Read once, on the first call, and never freed, so the returned reference stays valid until
    // the process ends. A failed read is kept as well: the list then stays empty for the whole
    // run.
    static const auto* names = new std::vector<std::string>(iconNamesFrom(suggestedIconList()));
    return *names;
}

// Shared by the three commands below. If the selected device doesn't have the wanted direction,
// its counterpart is made the default instead. Hidden devices are left alone.
void TNQXDevicesWindowModel::makeSystemDefault(bool input, bool soundEffects)
{
    auto device = selectedDevice();
    if (!device || hiddenFromUI(*device))
        return;
    // With the input half of a pair selected and output asked for, fits is false and the
    // counterpart becomes the target. Without a counterpart nothing is switched, yet the selection
    // is still refreshed.
    const bool fits = input ? device->isInput() : isOutput(*device);
    if (auto target = fits ? device : counterpart(device))
        makeSystemDevice(target, false, true, soundEffects, [] { });
    refreshSelection();
}

void TNQXDevicesWindowModel::makeInputDefault()
{
    makeSystemDefault(true, false);
}

void TNQXDevicesWindowModel::makeOutputDefault()
{
    makeSystemDefault(false, false);
}

void TNQXDevicesWindowModel::makeEffectsDefault()
{
    makeSystemDefault(false, true);
}

// Starts the connection and returns at once. The task handle is dropped, so connectReporting is
// the one place where a failure can surface.
void TNQXDevicesWindowModel::connectSelectedDevice()
{
    if (auto device = visibleDetailDevice())
        (void)platform::concurrency::runTask(connectReporting, device);
}

std::string TNQXDevicesWindowModel::selectedIconValue() const
{
    auto device = visibleDetailDevice();
    if (!device)
        return {};
    // An empty stored name counts as none, so the default symbol is used for it too. The result is
    // empty only without a device or when the device has no default symbol.
    if (auto name = device->deviceIconName(); name && !name->empty())
        return *name;
    return defaultSymbolName(*device).value_or(std::string());
}

void TNQXDevicesWindowModel::setSelectedIconValue(const std::string& name)
{
    auto device = visibleDetailDevice();
    if (!device)
        return;
    // An empty name means "back to the default": the default symbol's name is then stored, or
    // nullopt if the device has none.
    device->setDeviceIconName(name.empty() ? defaultSymbolName(*device) : std::optional<std::string>(name));
    // Reads the value back instead of passing the name on, so that after an empty name the browser
    // marks the default symbol. The member is tested directly because symbolBrowser() would create
    // a browser just to update it.
    if (m_symbolBrowser)
        m_symbolBrowser->selectSymbol(selectedIconValue());
    modelChanged();
}

std::optional<platform::graphics::Image> TNQXDevicesWindowModel::selectedIconImage() const
{
    // Without a device the icon value is empty, which names no symbol.
    auto device = visibleDetailDevice();
    return device ? templateIcon(*device, CGSize {20, 16}) : std::nullopt;
}

// Created on first use and then kept for the life of the model, with its selection filled in
// before anyone sees it.
const std::shared_ptr<TNQXSymbolBrowserModel>& TNQXDevicesWindowModel::symbolBrowser()
{
    if (!m_symbolBrowser) {
        m_symbolBrowser = TNQXSymbolBrowserModel::create();
        m_symbolBrowser->setSuperModel(shared_from_this());
        // The model owns the browser and the browser owns this callback, so a strong pointer here
        // would form a cycle and neither would be freed.
        std::weak_ptr<TNQXDevicesWindowModel> weak = std::static_pointer_cast<TNQXDevicesWindowModel>(shared_from_this());
        m_symbolBrowser->onChoose = [weak](std::optional<std::string> symbol) {
            if (auto alive = weak.lock())
                alive->chooseIcon(symbol);
        };
        // Has to follow the assignment of m_symbolBrowser, since the sync returns at once while
        // that is null.
        syncSymbolBrowser();
    }
    return m_symbolBrowser;
}

void TNQXDevicesWindowModel::syncSymbolBrowser()
{
    if (!m_symbolBrowser)
        return;
    auto detail = visibleDetailDevice();
    m_symbolBrowser->setDefaultSymbol(detail ? defaultSymbolName(*detail) : std::nullopt);
    m_symbolBrowser->selectSymbol(selectedIconValue());
}

void TNQXDevicesWindowModel::setSymbolPickerPresented(bool presented)
{
    // A false result from set ends the call here, before the browser is created or announced.
    if (!m_symbolPickerPresented.set(presented, *this))
        return;
    // The accessor creates the browser if needed, which is why the next line can use the member
    // without a test.
    symbolBrowser()->setPresented(presented);
    m_symbolBrowser->modelChanged();
}

void TNQXDevicesWindowModel::chooseIcon(const std::optional<std::string>& symbol)
{
    // No symbol becomes an empty name, which setSelectedIconValue turns into the device's default.
    // The icon is stored before the picker closes.
    setSelectedIconValue(symbol.value_or(std::string()));
    setSymbolPickerPresented(false);
}

std::shared_ptr<TNQXDeviceHotkeyRowModel> TNQXDevicesWindowModel::hotkeyRow(const std::shared_ptr<HDXDevice>& device,
    TNHotkeyType type, const std::string& title)
{
    // One row per device reference and hot-key type, held by reference into the map so that a new
    // row is stored in place. Later rebuilds get the same row object back, with its device, type
    // and title set afresh.
    auto& row = m_hotkeyRows[device->reference().string() + "|" + hotkeyTypeName(type)];
    if (!row)
        row = TNQXDeviceHotkeyRowModel::create();
    row->setDevice(device);
    row->setType(type);
    row->setTitle(title);
    row->modelChanged();
    return row;
}

// Fills either the combined list or the input and output lists, never both: a dual device gets the
// two separate lists, any other device the combined one. Without a selection all three stay empty.
void TNQXDevicesWindowModel::rebuildHotkeyItems()
{
    m_selectedHotkeyItems.clear();
    m_selectedHotkeyInputItems.clear();
    m_selectedHotkeyOutputItems.clear();
    auto selected = selectedDevice();
    if (!selected)
        return;
    const bool dual = isDualDevice(*selected);
    Devices devices {selected};
    if (dual) {
        auto other = counterpart(selected);
        // Puts the input half first whichever half is selected. With the output half selected and
        // a counterpart found, devices becomes {other, selected}.
        auto inputHalf = selected->isInput() ? selected : (other ? other : selected);
        auto outputHalf = selected->isInput() ? (other ? other : selected) : selected;
        devices = {inputHalf, outputHalf};
    }
    for (const auto& device : devices) {
        const std::string direction = device->isInput() ? "Input" : "Output";
        // Only titles of a dual device name the direction for mute and volume: "Toggle Input
        // Mute:" there, "Toggle Mute:" otherwise.
        const std::string qualifier = isDualDevice(*device) ? direction + " " : std::string();
        HotkeyRows rows {hotkeyRow(device, TNHotkeyType::setAsSystem, "Set as System " + direction + ":"),
            hotkeyRow(device, TNHotkeyType::toggleMute, "Toggle " + qualifier + "Mute:"),
            hotkeyRow(device, TNHotkeyType::volumeDown, qualifier + "Volume Down:"),
            hotkeyRow(device, TNHotkeyType::volumeUp, qualifier + "Volume Up:")};
        HotkeyRows& list = device->isInput() ? m_selectedHotkeyInputItems : m_selectedHotkeyOutputItems;
        list.insert(list.end(), rows.begin(), rows.end());
    }
    // The loop sorted the rows by direction; for a single device only one of the two lists has
    // rows, so joining them keeps its four rows in order.
    if (!dual) {
        m_selectedHotkeyItems = m_selectedHotkeyInputItems;
        m_selectedHotkeyItems.insert(m_selectedHotkeyItems.end(), m_selectedHotkeyOutputItems.begin(), m_selectedHotkeyOutputItems.end());
        m_selectedHotkeyInputItems.clear();
        m_selectedHotkeyOutputItems.clear();
    }
}

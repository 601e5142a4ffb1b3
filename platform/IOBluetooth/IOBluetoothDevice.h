// IOBluetoothDevice: a paired Bluetooth device, looked up by its address, as a table of records describes it.
#pragma once

// There is no Bluetooth stack behind it: the paired devices are the
// "bluetooth" entries of the simulated world file the audio system reads
// ($TONARA_AUDIO_WORLD, else the shipped world), read at the first look-up,
// so that every process of the user sees the same devices; a world that
// cannot be read gives none, said on standard error. setPairedDevices()
// puts a table of its own in their place (tests) until useWorld(). Each
// look-up answers a fresh object with the record's values at that moment;
// addresses compare without regard to case. Any thread.
//
//     IOBluetoothDevice::setPairedDevices({{"a0-b1-c2-d3-e4-f5", "Buds", true, 0, 0, 80, 35, 0x2014, true}});
//     auto buds = IOBluetoothDevice::deviceWithAddressString("A0-B1-C2-D3-E4-F5");

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/CoreAudio/BluetoothDeviceDescription.h"

namespace platform::iobluetooth {

class IOBluetoothDevice;

// The IOKit results and statuses a link answers.
inline constexpr int32_t kIOReturnSuccess = 0;

// What a connection reports back to the object given as its target.
class IOBluetoothDeviceAsyncCallbacks {
public:
    virtual ~IOBluetoothDeviceAsyncCallbacks() = default;
    virtual void remoteNameRequestComplete(IOBluetoothDevice& device, int32_t status) = 0;
    virtual void sdpQueryComplete(IOBluetoothDevice& device, int32_t status) = 0;
    virtual void connectionComplete(IOBluetoothDevice& device, int32_t status) = 0;
};

class IOBluetoothDevice {
public:
    // The world file's description of a paired device; a test's table gives its own.
    using Record = coreaudio::BluetoothDeviceDescription;

    static void setPairedDevices(std::vector<Record> records);
    // Back to the world file's devices, read afresh at the next look-up.
    static void useWorld();
    static std::vector<std::shared_ptr<IOBluetoothDevice>> pairedDevices();
    // None for an address no paired device has.
    static std::shared_ptr<IOBluetoothDevice> deviceWithAddressString(const std::string& address);

    // What was asked of one address's link since the paired devices were
    // last set: the page time-out of each open, refused or not, and how
    // many closes (tests).
    struct LinkRequests {
        std::vector<uint16_t> openPageTimeouts;
        int closes = 0;
    };
    static LinkRequests linkRequests(const std::string& address);

    // The five battery selectors, each answered (a byte, 0 to 255 as the
    // device sends it) or not answered by a device that lacks it.
    enum class BatteryReading { single, combined, left, right, caseLevel };
    struct BatteryAnswers {
        std::optional<uint8_t> single;
        std::optional<uint8_t> combined;
        std::optional<uint8_t> left;
        std::optional<uint8_t> right;
        std::optional<uint8_t> caseLevel;
    };
    // What one address's battery selectors answer from now on, for every
    // object of that address, until the paired devices are set again (tests:
    // a reading that changes while a menu shows it).
    static void setBatteryAnswers(const std::string& address, BatteryAnswers answers);

    explicit IOBluetoothDevice(Record record) : m_record(std::move(record)) { }
    const std::string& addressString() const { return m_record.address; }
    const std::string& name() const { return m_record.name; }
    // The link as it is now: a connection made or closed since the object
    // was made shows.
    bool isConnected() const;
    // None when the device does not answer the selector: the answers set
    // for its address, else the record's four readings, with no case level.
    std::optional<uint8_t> batteryPercent(BatteryReading reading) const;
    // The answer, 0 when there is none.
    uint8_t batteryPercentSingle() const { return batteryPercent(BatteryReading::single).value_or(0); }
    uint8_t batteryPercentCombined() const { return batteryPercent(BatteryReading::combined).value_or(0); }
    uint8_t batteryPercentLeft() const { return batteryPercent(BatteryReading::left).value_or(0); }
    uint8_t batteryPercentRight() const { return batteryPercent(BatteryReading::right).value_or(0); }
    uint8_t batteryPercentCase() const { return batteryPercent(BatteryReading::caseLevel).value_or(0); }
    uint32_t productID() const { return m_record.productID; }
    // None when the device does not answer the product query.
    std::optional<uint32_t> productIDIfAnswered() const
    {
        return m_record.answersProductID ? std::optional<uint32_t>(m_record.productID) : std::nullopt;
    }
    bool isAppleDevice() const { return m_record.appleDevice; }
    bool isA2DPSink() const { return m_record.a2dpSink; }
    bool isA2DPSource() const { return m_record.a2dpSource; }
    bool isAudioSink() const { return m_record.audioSink; }
    bool isHandsFreeAudioGateway() const { return m_record.handsFreeAudioGateway; }

    // As the device's script says: a refusal answers its result at once;
    // otherwise the completion comes to `target` on the main queue after the
    // script's delay (at once for a link that is up), and a status of 0
    // brings the link up and, after the audio delay, the scripted audio
    // devices into the current audio world. The page time-out is kept
    // among the link's requests; the authentication flag is not used.
    int32_t openConnection(std::shared_ptr<IOBluetoothDeviceAsyncCallbacks> target, uint16_t pageTimeout, bool authenticationRequired);
    // Takes the link down; the audio devices it brought leave the world, and
    // those still to come never do.
    int32_t closeConnection();

private:
    Record m_record;
};

// The machine's Bluetooth controller: present and on unless a test says
// otherwise (setDefaultController()). Any thread.
class IOBluetoothHostController {
public:
    enum class PowerState { off, on };
    struct Record {
        PowerState powerState = PowerState::on;
    };

    // None: the machine has no controller.
    static std::shared_ptr<IOBluetoothHostController> defaultController();
    static void setDefaultController(std::optional<Record> record);

    explicit IOBluetoothHostController(Record record) : m_record(record) { }
    PowerState powerState() const { return m_record.powerState; }

private:
    Record m_record;
};

} // namespace platform::iobluetooth

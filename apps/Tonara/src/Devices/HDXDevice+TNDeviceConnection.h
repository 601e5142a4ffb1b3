// HDXDevice+TNDeviceConnection: a chosen device connected on demand (a paired Bluetooth device that is off, a network
// receiver not yet routed), one attempt per device, and the date a device was last connected.
#pragma once

// Main thread: the entry points hop there first, and the connection tasks
// and the devices' connecting flags are only touched there.
//
//     auto device = co_await connectIfNeeded(placeholder, true, false);   // the real device once it is up

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/Concurrency/Async.h"
#include "platform/Concurrency/Task.h"
#include "platform/Foundation/Date.h"
#include "platform/Foundation/Error.h"

class HDXDevice;
class RLYRouteProcessConnectionManager;
namespace platform::iobluetooth {
class IOBluetoothDevice;
}

// How long connectIfNeeded gives a Bluetooth device to bring its audio device.
inline constexpr double TNBluetoothConnectionTimeout = 10.0;
inline constexpr const char* TNLastConnectionDateKey = "lastConnectionDateKey";
inline constexpr const char* TNErrorDomain = "com.velmora.tonara";

// A failure told as text: in TNErrorDomain, its code the text's hash, its message the text.
class TNTextFailure : public std::runtime_error {
public:
    explicit TNTextFailure(const std::string& text);
    platform::Error error;
};
// The code of a failure told as text: the same for the same text in every run (64-bit FNV-1a of its bytes).
int64_t TNTextHash(std::string_view text);

// The running connection task of each device; an entry goes when its task
// ends. A selection that lets a device go cancels and removes its entry.
using TNConnectionTasks = std::map<std::shared_ptr<HDXDevice>, platform::concurrency::Task<std::shared_ptr<HDXDevice>>>;
TNConnectionTasks& connectionTasks();

// The device to use: `device` when it is connected or needs no connection,
// else what its connection brings (a running attempt is joined, a stale task
// replaced). `userDriven`: the user asked for it, so a pending wait for its
// activity ends; `visible`: a network route may be shown to the user.
// Throws what the connection threw; cancelling the caller cancels the attempt.
// Routes go through `routes`, the process's route manager unless given.
platform::concurrency::Async<std::shared_ptr<HDXDevice>> connectIfNeeded(std::shared_ptr<HDXDevice> device, bool userDriven,
    bool visible, RLYRouteProcessConnectionManager* routes = nullptr);
// The connected audio device of a Bluetooth device about to appear, or
// `device` itself when there is nothing to connect (no paired device, or
// Bluetooth unusable). A second call while an attempt runs waits for it.
platform::concurrency::Async<std::shared_ptr<HDXDevice>> connectBluetooth(std::shared_ptr<HDXDevice> device, double timeout);
// One attempt: opens the baseband link and looks for the placeholder's audio
// device until `timeout` seconds have passed; a link that was up already and
// brings no audio device within a second is closed and opened once more. The
// link stays open on success, failure and time-out, and is closed when the
// attempt is cancelled.
platform::concurrency::Async<std::shared_ptr<HDXDevice>> connectBluetoothAudio(
    std::shared_ptr<platform::iobluetooth::IOBluetoothDevice> device, std::shared_ptr<HDXDevice> placeholder, double timeout);

// The paired device of a Bluetooth key ("aa-bb-cc-dd-ee-ff:output"); none
// for a key without a direction or not of five parts at "-".
std::shared_ptr<platform::iobluetooth::IOBluetoothDevice> pairedBluetoothDevice(const std::string& bluetoothKey);

// Kept among the device's overrides as seconds since 1970; 1970 itself when
// there is none or it is no number. Nothing of the application writes it yet.
platform::foundation::Date lastConnectionDate(const HDXDevice& device);
void setLastConnectionDate(HDXDevice& device, platform::foundation::Date date);

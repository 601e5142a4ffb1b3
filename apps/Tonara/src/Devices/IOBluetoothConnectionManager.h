// IOBluetoothConnectionManager: the target of one Bluetooth connection attempt, keeping the status the link reported.
#pragma once

// Lives for one attempt; IOBluetooth calls it on the main queue, and the
// attempt reads status() at each of its checks, so a completion that comes
// during a wait is seen at the next one. 0: success, or nothing reported yet.

#include <cstdint>

#include "platform/IOBluetooth/IOBluetoothDevice.h"

class IOBluetoothConnectionManager : public platform::iobluetooth::IOBluetoothDeviceAsyncCallbacks {
public:
    int32_t status() const { return m_status; }
    void setStatus(int32_t status) { m_status = status; }

    void remoteNameRequestComplete(platform::iobluetooth::IOBluetoothDevice&, int32_t) override { }
    void sdpQueryComplete(platform::iobluetooth::IOBluetoothDevice&, int32_t) override { }
    void connectionComplete(platform::iobluetooth::IOBluetoothDevice&, int32_t status) override { m_status = status; }

private:
    int32_t m_status = 0;
};

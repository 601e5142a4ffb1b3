// HDXProcessState: one observation of one audio client process, and its archive, the form the audio daemon sends.
#pragma once

#include "HDXProcessReference.h"
#include "platform/CoreAudio/CoreAudioTypes.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

#include <memory>
#include <set>
#include <string>

class HDXDevice;
class HDXPropertyListener;

using HDXDeviceSet = std::set<std::shared_ptr<HDXDevice>>;

// No lock: a process source builds and changes states on its own queue and
// publishes them; for every other thread a published state is read-only.
// Changes of activity or devices are made on a copy() that replaces the
// published state. Device objects are resolved and named through the device
// manager's HDXDeviceDirectory.
class HDXProcessState {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // A reference that fails the brace test is a programming fault.
    static std::shared_ptr<HDXProcessState> initWithReference(const HDXProcessReference& reference);
    // Reads an archive from another process. A rejected archive gives an
    // HDXErrorDomain error naming the first invalid key (checked in a fixed
    // order) and is logged at ERROR; it never stops the process.
    [[nodiscard]] static platform::Result<std::shared_ptr<HDXProcessState>> initWithArchive(const platform::foundation::Value* archive);

    HDXProcessState(PassKey, HDXProcessReference reference) : m_reference(std::move(reference)) { }

    // "a", "bid", "n", "pid", "ref", "v", "ro" always; "ad" and "hd" (device
    // reference texts, sorted) when not empty.
    platform::foundation::Value archive() const;
    // Changes whenever an archived value changes.
    std::string signature() const;
    // The same reference and values; the device sets are copied, the listener is shared.
    std::shared_ptr<HDXProcessState> copy() const;
    std::string description() const;

    bool isActive() const { return m_active; }
    void setActive(bool active) { m_active = active; }
    bool isVirtual() const { return m_virtual; }
    void setVirtual(bool isVirtual) { m_virtual = isVirtual; }
    bool isRunningOutput() const { return m_runningOutput; }
    void setRunningOutput(bool runningOutput) { m_runningOutput = runningOutput; }
    int32_t processID() const { return m_processID; }
    void setProcessID(int32_t processID) { m_processID = processID; }
    AudioObjectID processObjectID() const { return m_processObjectID; }
    void setProcessObjectID(AudioObjectID processObjectID) { m_processObjectID = processObjectID; }
    const std::string& bundleID() const { return m_bundleID; }
    void setBundleID(std::string bundleID) { m_bundleID = std::move(bundleID); }
    const HDXDeviceSet& activeDevices() const { return m_activeDevices; }
    void setActiveDevices(HDXDeviceSet devices) { m_activeDevices = std::move(devices); }
    const HDXDeviceSet& hoggingDevices() const { return m_hoggingDevices; }
    void setHoggingDevices(HDXDeviceSet devices) { m_hoggingDevices = std::move(devices); }
    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    const HDXProcessReference& reference() const { return m_reference; }
    const std::shared_ptr<HDXPropertyListener>& listener() const { return m_listener; }
    void setListener(std::shared_ptr<HDXPropertyListener> listener) { m_listener = std::move(listener); }

private:
    bool m_active = false;
    bool m_virtual = false;
    bool m_runningOutput = false;
    int32_t m_processID = -1;
    AudioObjectID m_processObjectID = 0;
    std::string m_bundleID;
    HDXDeviceSet m_activeDevices;
    HDXDeviceSet m_hoggingDevices;
    std::string m_name;
    const HDXProcessReference m_reference;
    std::shared_ptr<HDXPropertyListener> m_listener;
};

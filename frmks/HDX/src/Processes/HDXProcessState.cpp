// HDXProcessState: defaults, the archive writer and its ordered reader, copies and the readable form.
#include "HDXProcessState.h"

#include "HDXDeviceDirectory.h"
#include "HDXDeviceReference.h"
#include "HDXError.h"
#include "NSObject+HDX.h"
#include "NSObject+HDXKeyPath.h"
#include "ZLDebug.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/Format.h"

#include <algorithm>
#include <vector>

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

Value deviceReferences(const HDXDeviceSet& devices)
{
    std::vector<std::string> texts;
    for (const std::shared_ptr<HDXDevice>& device : devices)
        if (device)
            if (auto reference = HDXDeviceDirectory::reference(*device))
                texts.push_back(reference->string());
    std::sort(texts.begin(), texts.end());
    Array array;
    for (std::string& text : texts)
        array.append(Value(std::move(text)));
    return Value(std::move(array));
}

enum class DeviceRole { Active, Hogging };

// Devices the manager cannot resolve are left out; the archive stays valid.
HDXDeviceSet resolveDevices(const Array& references, DeviceRole role)
{
    HDXDeviceSet devices;
    for (const Value& text : references) {
        auto reference = HDXDeviceReference::convertFromString(&text);
        std::shared_ptr<HDXDevice> device = reference ? HDXDeviceDirectory::device(*reference) : nullptr;
        if (device) {
            devices.insert(std::move(device));
            continue;
        }
        if (role == DeviceRole::Active) {
            if (reference && reference->deviceUID() == HDXStereoMixdownDeviceUID)
                continue;
            ZLLogf(ZLLogLevelError, "Active device not available: %@\n", *text.string());
        } else {
            ZLLogf(ZLLogLevelError, "Hogging device not available: %@\n", *text.string());
        }
    }
    return devices;
}

platform::Error rejected(std::string_view message)
{
    platform::Error error = hdx_errorWithString(message);
    ZLLogf(ZLLogLevelError, "%@\n", error.message);
    return error;
}

} // namespace

std::shared_ptr<HDXProcessState> HDXProcessState::initWithReference(const HDXProcessReference& reference)
{
    Value text = reference.value();
    platform::check(HDXProcessReference::isProcessReferenceValid(&text), "HDXProcessState needs a valid process reference");
    return std::make_shared<HDXProcessState>(PassKey {}, reference);
}

platform::Result<std::shared_ptr<HDXProcessState>> HDXProcessState::initWithArchive(const Value* archive)
{
    if (!hdx_isKindOfDictionary(archive))
        return rejected("archive not valid");
    const Value* active = archive->find("a");
    if (active && !hdx_isKindOfNumber(active))
        return rejected("active not valid");
    const Value* bundleID = archive->find("bid");
    if (bundleID && !hdx_isKindOfString(bundleID))
        return rejected("bundle ID not valid");
    HDXDeviceSet activeDevices;
    if (const Value* texts = archive->find("ad")) {
        if (!HDXDeviceReference::areDeviceReferencesValid(texts))
            return rejected("active devices not valid");
        activeDevices = resolveDevices(*texts->array(), DeviceRole::Active);
    }
    HDXDeviceSet hoggingDevices;
    if (const Value* texts = archive->find("hd")) {
        if (!HDXDeviceReference::areDeviceReferencesValid(texts))
            return rejected("hogging devices not valid");
        hoggingDevices = resolveDevices(*texts->array(), DeviceRole::Hogging);
    }
    const Value* name = archive->find("n");
    if (name && !hdx_isKindOfString(name))
        return rejected("name not valid");
    const Value* pid = archive->find("pid");
    if (pid && !hdx_isKindOfNumber(pid))
        return rejected("process ID not valid");
    // The reference comes from another process: a text that passes the brace
    // test but does not parse rejects the archive like any other bad value.
    const Value* referenceText = archive->find("ref");
    if (!HDXProcessReference::isProcessReferenceValid(referenceText))
        return rejected("reference not valid");
    auto reference = HDXProcessReference::initWithString(*referenceText->string());
    if (!reference)
        return rejected("reference not valid");
    const Value* isVirtual = archive->find("v");
    if (isVirtual && !hdx_isKindOfNumber(isVirtual))
        return rejected("virtual not valid");
    const Value* runningOutput = archive->find("ro");
    if (runningOutput && !hdx_isKindOfNumber(runningOutput))
        return rejected("running output not valid");

    auto state = initWithReference(*reference);
    state->m_active = active && active->boolValue().value_or(false);
    state->m_bundleID = bundleID ? *bundleID->string() : std::string();
    state->m_activeDevices = std::move(activeDevices);
    state->m_hoggingDevices = std::move(hoggingDevices);
    state->m_name = name ? *name->string() : std::string();
    state->m_processID = pid ? pid->intValue().value_or(-1) : -1;
    state->m_virtual = isVirtual && isVirtual->boolValue().value_or(false);
    state->m_runningOutput = runningOutput && runningOutput->boolValue().value_or(false);
    return state;
}

Value HDXProcessState::archive() const
{
    Dictionary archive;
    archive.set(Value("a"), Value(m_active));
    archive.set(Value("bid"), Value(m_bundleID));
    archive.set(Value("n"), Value(m_name));
    archive.set(Value("pid"), Value(m_processID));
    archive.set(Value("ref"), m_reference.value());
    archive.set(Value("v"), Value(m_virtual));
    archive.set(Value("ro"), Value(m_runningOutput));
    if (!m_activeDevices.empty())
        archive.set(Value("ad"), deviceReferences(m_activeDevices));
    if (!m_hoggingDevices.empty())
        archive.set(Value("hd"), deviceReferences(m_hoggingDevices));
    return Value(std::move(archive));
}

std::string HDXProcessState::signature() const
{
    return hdx_keyPathDescription(archive());
}

std::shared_ptr<HDXProcessState> HDXProcessState::copy() const
{
    auto copy = std::make_shared<HDXProcessState>(PassKey {}, m_reference);
    copy->m_active = m_active;
    copy->m_virtual = m_virtual;
    copy->m_runningOutput = m_runningOutput;
    copy->m_processID = m_processID;
    copy->m_processObjectID = m_processObjectID;
    copy->m_bundleID = m_bundleID;
    copy->m_activeDevices = m_activeDevices;
    copy->m_hoggingDevices = m_hoggingDevices;
    copy->m_name = m_name;
    copy->m_listener = m_listener;
    return copy;
}

std::string HDXProcessState::description() const
{
    using platform::foundation::format;
    std::string label;
    std::string text = m_name;
    if (m_name.empty() || m_bundleID.starts_with(m_name))
        text = m_bundleID;
    label = text.empty() ? format("PID %d", m_processID) : format("%@ (%d)", text, m_processID);
    return format("<%@: %p, %@>", std::string("HDXProcessState"), static_cast<const void*>(this), label);
}

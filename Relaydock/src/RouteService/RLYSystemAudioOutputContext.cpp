// RLYSystemAudioOutputContext: the run-time subclass of the system's output-context class and its associated device.
#include "RLYSystemAudioOutputContext.h"

#include "AVOutputContextProtocol.h"
#include "RLYDeviceIdentity.h"

#include "HDXDeviceManager.h"

#include "platform/Foundation/UUID.h"
#include "platform/ObjectRuntime/ClassRegistry.h"
#include "platform/Routing/OutputContext.h"

#include <mutex>

using platform::foundation::Value;
using platform::routing::OutputContext;
using platform::routing::OutputContextClass;
using platform::routing::OutputContextCoder;

namespace {

// The identity of this address is the key of the MAC among a context's associated objects.
const int kMacAddressKey = 0;

// substr clamps its length to the text, so a text shorter than the prefix compares unequal instead
// of failing.
bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// The size check has to come first: for a text of 5 characters and a suffix of 8, the unsigned
// subtraction would wrap round to a huge position and substr would throw.
bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Allocates the pair, adds the methods and registers the class last, so that a lookup by name
// never finds it without its overrides. Answers null when the pair cannot be allocated.
std::shared_ptr<OutputContextClass> makeClass(std::shared_ptr<OutputContextClass> superclass)
{
    auto cls = OutputContextClass::allocateClassPair(superclass, RLYSystemAudioOutputContextClassName);
    if (!cls)
        return nullptr;
    // The overrides live in the new class and hold its superclass weakly, so they do not keep it
    // alive; once it is gone they answer null.
    std::weak_ptr<OutputContextClass> weakSuperclass = superclass;
    auto superclassOf = [weakSuperclass](const OutputContext&) -> std::shared_ptr<platform::runtime::RuntimeClass> {
        return weakSuperclass.lock();
    };
    cls->addMethods({
        // A new ID each time, so every reader gets a context of its own.
        .encodeWithCoder = [](const OutputContext&, OutputContextCoder& coder) {
            coder.encodeObject(Value(platform::foundation::UUID::random().uuidString()),
                platform::routing::kContextIDSerializationKey);
            coder.encodeObject(Value(platform::routing::kSharedSystemAudioContextType),
                platform::routing::kContextTypeSerializationKey);
        },
        .classForCoder = superclassOf,
        .classForKeyedArchiver = superclassOf,
        .associatedAudioDeviceID = [](const OutputContext& context) -> std::optional<std::string> {
            // Worked out anew on each call from the devices connected at that moment, so one
            // context can answer none at first and a UID later. Callers should ask again and not
            // keep an early answer.
            auto mac = RLYSystemAudioOutputContext::macAddress(context);
            if (!mac)
                return std::nullopt;
            auto manager = HDXDeviceManager::sharedDeviceManager();
            if (!manager)
                return std::nullopt;
            return RLYSystemAudioDeviceUID(*mac, manager->connectedDevices());
        },
    });
    platform::runtime::ClassRegistry::registerClass(cls);
    return cls;
}

} // namespace

std::shared_ptr<OutputContextClass> RLYSystemAudioOutputContext::contextClass()
{
    // Two first uses must not make two classes.
    static std::mutex making;
    std::lock_guard lock(making);
    auto existing = platform::runtime::ClassRegistry::lookUpClass(RLYSystemAudioOutputContextClassName);
    // An entry of that name that is not an output-context class fails the cast and is treated as
    // if none were registered.
    if (auto cls = std::dynamic_pointer_cast<OutputContextClass>(existing))
        return cls;
    auto superclass = std::dynamic_pointer_cast<OutputContextClass>(
        platform::runtime::ClassRegistry::lookUpClass(AVOutputContextClassName));
    return superclass ? makeClass(std::move(superclass)) : nullptr;
}

std::shared_ptr<AVOutputContextProtocol> RLYSystemAudioOutputContext::make(std::string macAddress)
{
    return AVOutputContextBinding::wrap(makeSystemContext(std::move(macAddress)));
}

std::shared_ptr<OutputContext> RLYSystemAudioOutputContext::makeSystemContext(std::string macAddress)
{
    auto cls = contextClass();
    if (!cls)
        return nullptr;
    auto context = cls->outputContext();
    // The key is the address of kMacAddressKey, not its value 0. The constant is local to this
    // source, so code elsewhere cannot name the key.
    context->setAssociatedObject(&kMacAddressKey, std::make_shared<std::string>(std::move(macAddress)));
    return context;
}

std::optional<std::string> RLYSystemAudioOutputContext::macAddress(const OutputContext& context)
{
    // The cast is unchecked: it holds because makeSystemContext is what stores under this key, and
    // it stores a std::string. Store no other type there.
    auto mac = std::static_pointer_cast<std::string>(context.associatedObject(&kMacAddressKey));
    return mac ? std::optional(*mac) : std::nullopt;
}

std::optional<std::string> RLYSystemAudioDeviceUID(std::string_view macAddress, const HDXDeviceSet& devices)
{
    // Without this check the prefix would be a bare "-" and could match the device of some other
    // receiver.
    if (macAddress.empty())
        return std::nullopt;
    // The hyphen ends the MAC, so with a MAC of "M" the UID "M-1-airplay" matches and "M1-airplay"
    // does not. The comparison is exact, letter case included.
    const std::string prefix = std::string(macAddress) + "-";
    for (const auto& device : devices) {
        auto uid = device ? device->deviceUID() : std::nullopt;
        if (uid && !startsWith(*uid, RLYDeviceUIDPrefix) && startsWith(*uid, prefix) && endsWith(*uid, "-airplay"))
            return uid;
    }
    return std::nullopt;
}

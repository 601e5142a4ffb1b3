// HostServiceCallsFuzzer: calls from a client into the unit host's service and into a registered unit's processor,
// as a connection hands them over: the envelope read from the peer's bytes, its arguments decoded against the
// method's classes, then the method of the table the service or the processor exports.
#include "FarunitHost.h"
#include "FarunitHostProcessor.h"
#include "VLAUDescriptor.h"
#include "VLAUXPCProtocols.h"
#include "ZLDebug.h"
#include "testing/BuiltInUnitsForTests.h"

#include "fuzz/ScratchBootstrap.h"
#include "fuzz/ScratchSettings.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Check.h"
#include "platform/XPC/XPCWire.h"

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>


namespace {

using platform::xpc::Arguments;
using platform::xpc::Interface;
using platform::xpc::MethodHandler;

struct Table {
    Interface interface;
    std::map<std::string, MethodHandler> methods;
};

struct Service {
    platform::testing::World world;
    std::shared_ptr<FarunitHost> host;
    std::shared_ptr<VLAURegistration> registration;
    Table hostTable;
    Table processorTable;

    Service()
    {
        // Receive ports are checked in by a name the client picks.
        useScratchBootstrap();
        useScratchSettings();
        VLAUUseBuiltInUnitsForTests();
        host = FarunitHost::create(nullptr);
        host->setTerminator([](FarunitHost::Exit, const std::string&) { });
        hostTable = {FarunitHostXPCInterface(), host->exportedMethods()};
        registration = std::make_shared<VLAURegistration>(VLAUDescriptor::unitWithUid("aufx.TnTs.gain"), "fuzz-processor");
        ensureProcessor();
    }

    // One unit registered under the harness's uuid takes the processor's calls. An input may register that uuid
    // again and so replace it: the next processor call then goes to a fresh one, as a client's would after it
    // connected again (a torn-down processor's clients lose their connection instead of an answer).
    void ensureProcessor()
    {
        if (auto current = host->processorForUUID(registration->uuid()); current && current == processor && current->isValid())
            return;
        if (auto stale = host->processorForUUID(registration->uuid()))
            host->deregister(stale->registration());
        bool answered = false;
        host->registerUnit(registration, 48000, 2, platform::foundation::Value(platform::foundation::Dictionary {}),
            [&answered](std::shared_ptr<VLAUInitialState>, int32_t) { answered = true; });
        world.runUntil([&] { return answered; });
        processor = host->processorForUUID(registration->uuid());
        platform::check(processor && processor->isValid(), "the harness's unit did not load");
        processorTable = {FarunitHostProcessorXPCInterface(), processor->exportedMethods()};
    }

    std::shared_ptr<FarunitHostProcessor> processor;
};

// What the input registered goes again, so that every input meets the service with the harness's unit alone.
void deregisterWhatWasRegistered(Service& service, const Arguments& arguments)
{
    auto archive = arguments.empty() ? std::nullopt : VLAUArchiveOf(arguments[0]);
    auto registration = archive ? VLAURegistration::initWithCoder(*archive) : nullptr;
    if (!registration || registration->uuid() == service.registration->uuid())
        return;
    if (auto processor = service.host->processorForUUID(registration->uuid()))
        service.host->deregister(processor->registration());
}

} // namespace

// The first byte picks the table (the low bit: the service's or the processor's) and the method among its
// selectors, so the fuzzer need not spell one; the rest is the envelope of the call, as it arrives. A call
// whose arguments fail the method's classes is dropped there, as the connection drops it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static auto* service = new Service();
    if (size < 1)
        return 0;
    if (data[0] & 1)
        service->ensureProcessor();
    Table& table = (data[0] & 1) ? service->processorTable : service->hostTable;
    auto method = table.methods.begin();
    std::advance(method, (data[0] >> 1) % table.methods.size());
    auto envelope = platform::xpc::decodeEnvelope(std::span(data + 1, size - 1), 0);
    if (!envelope.ok() || envelope.value().isReply())
        return 0;
    const Interface::Method* classes = table.interface.method(method->first);
    if (!classes)
        return 0;
    auto arguments = platform::xpc::decodeArguments(envelope.value().arguments, classes->arguments, {});
    if (!arguments.ok())
        return 0;
    auto replies = std::make_shared<int>(0);
    platform::xpc::ReplyHandler reply;
    if (classes->reply)
        reply = [replies](Arguments) { ++*replies; };
    method->second(arguments.value(), reply);
    service->world.runUntilIdle();
    // Every method with a reply answers, whatever it was given: a client waits for it.
    platform::check(!reply || *replies == 1, "a call with a reply was answered other than once");
    if (method->first.starts_with("register"))
        deregisterWhatWasRegistered(*service, arguments.value());
    service->world.runUntilIdle();
    // A line logged for the input is freed by the log's thread: wait for it, so that the fuzzer does not count it
    // as a leak and scan the whole heap.
    ZLLogFlush();
    return 0;
}

// KSAudiodClient: the request frame, the reply rule, and the helpers every request family sends through.
#include "KSAudiodClient.h"
#include "KSAudiodClientRequest.h"

#include "KSAudiodCall.h"
#include "KSAudiodConnection.h"

#include "HDXError.h"
#include "NSData+HDX.h"
#include "NSDictionary+HDX.h"
#include "ZLDebug.h"

#include "platform/Foundation/Array.h"
#include "platform/Foundation/ErrorValue.h"
#include "platform/Mach/Mach.h"
#include "platform/Mach/MachError.h"

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

// The lock is held from reading the connection to releasing the port, so requests go out one at a
// time and the connection can't be replaced midway. The block can't return a value through
// execute(), so the error is carried out in a local.
platform::Result<void> KSAudiodClient::_performRPC(const RequestBlock& request)
{
    std::optional<platform::Error> error;
    m_requestLock.execute([&] {
        uint32_t port = m_connection ? m_connection->serverPort() : platform::mach::MACH_PORT_NULL;
        if (!platform::mach::isValidName(port)) {
            error = hdx_errorWithString("ORB not available");
            return;
        }
        int32_t code;
        {
            // A daemon that never answers fails this request instead of holding the lock for ever.
            KSAudiodReplyDeadline deadline(m_requestTimeout);
            code = request(port);
        }
        // The deadline's scope has ended by now, so it covers the request alone. The port
        // reference is dropped after success and failure alike; a request must not release or keep
        // it.
        if (code != 0)
            error = KSAudiodUnavailableError(code);
        (void)platform::mach::deallocate(port);
    });
    if (error)
        return *error;
    return {};
}

// The reply is taken over only when the code is 0, and unarchived after the frame has released its
// hold on the lock.
platform::Result<Dictionary> KSAudiodClient::_performDataRPC(const DataRequestBlock& request)
{
    std::vector<uint8_t> data;
    auto framed = _performRPC([&](uint32_t port) {
        void* reply = nullptr;
        uint32_t count = 0;
        int32_t code = request(port, &reply, &count);
        if (code == 0)
            data = KSAudiodTakeReplyData(reply, count);
        return code;
    });
    if (!framed)
        return framed.error();
    if (data.empty())
        return hdx_errorWithString("reply not valid");
    auto reply = hdx_unarchiveDictionary(data);
    if (!reply)
        return reply.error();
    // An "error" entry wins over anything else in the reply, so callers never see a dictionary
    // that contains one.
    if (const Value* error = reply.value().find("error"))
        return KSAudiodErrorFromValue(*error);
    return reply;
}

platform::Result<std::vector<uint8_t>> KSAudiodArchiveBody(const Dictionary& body)
{
    auto data = hdx_archiveData(body);
    if (!data)
        return data.error();
    auto bytes = data.value().bytes();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Archiving comes first, so a body that can't be archived fails without taking the request lock.
// The stub borrows the bytes, which is sound because _performDataRPC() returns only after the stub
// has.
platform::Result<Dictionary> KSAudiodSendArchive(KSAudiodClient& client, KSAudiodDataStub stub, const Dictionary& body)
{
    auto archived = KSAudiodArchiveBody(body);
    if (!archived)
        return archived.error();
    const std::vector<uint8_t>& bytes = archived.value();
    return client._performDataRPC([&](uint32_t port, void** reply, uint32_t* count) {
        return stub(port, bytes.data(), uint32_t(bytes.size()), reply, count);
    });
}

platform::Result<Dictionary> KSAudiodSendHeader(KSAudiodClient& client, KSAudiodHeaderStub stub)
{
    return client._performDataRPC([&](uint32_t port, void** reply, uint32_t* count) { return stub(port, reply, count); });
}

// The code appears in decimal and as its 32-bit pattern: -308 reads "-308, FFFFFECC".
platform::Error KSAudiodUnavailableError(int32_t code)
{
    return hdx_errorWithFormat("ORB not available (%d, %08X, %s)", int(code), unsigned(uint32_t(code)), platform::mach::errorString(code));
}

platform::Error KSAudiodErrorFromValue(const Value& value)
{
    if (const auto* error = value.error())
        return error->toError();
    // Not an error object: its text is still the daemon's word.
    return hdx_errorWithString(value.string() ? *value.string() : value.description());
}

// The array still belongs to the reply, so the reply must outlive the returned pointer.
platform::Result<const Array*> KSAudiodReplyArray(const Dictionary& reply, std::string_view key)
{
    const Value* value = reply.find(key);
    if (!value || !value->array())
        return hdx_errorWithString("reply not valid");
    return value->array();
}

// One element that is not a string fails the whole list, so a partial list is never returned; an
// empty array is a valid, empty answer.
platform::Result<std::vector<std::string>> KSAudiodReplyStrings(const Dictionary& reply, std::string_view key)
{
    auto array = KSAudiodReplyArray(reply, key);
    if (!array)
        return array.error();
    std::vector<std::string> strings;
    for (const Value& element : *array.value()) {
        if (!element.string())
            return hdx_errorWithString("reply not valid");
        strings.push_back(*element.string());
    }
    return strings;
}

// Only the error's message reaches the log.
void KSAudiodLogFailure(std::string_view format, const platform::Error& error)
{
    ZLLogf(ZLLogLevelError, format, error.message);
}

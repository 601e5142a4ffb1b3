// KSAudiodClientRequest: how the client's operations send an archived request and read the reply dictionary.
#pragma once

#include "KSAudiodClient.h"

#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A stub that sends archived data and receives reply data.
using KSAudiodDataStub = int32_t (*)(uint32_t, const void*, uint32_t, void**, uint32_t*);
// A stub whose request is the header alone.
using KSAudiodHeaderStub = int32_t (*)(uint32_t, void**, uint32_t*);

// `body` archived and sent through `stub`; the reply by the client's reply rule.
[[nodiscard]] platform::Result<platform::foundation::Dictionary> KSAudiodSendArchive(
    KSAudiodClient& client, KSAudiodDataStub stub, const platform::foundation::Dictionary& body);
[[nodiscard]] platform::Result<platform::foundation::Dictionary> KSAudiodSendHeader(
    KSAudiodClient& client, KSAudiodHeaderStub stub);

// The keyed archive of `body`, as request data.
[[nodiscard]] platform::Result<std::vector<uint8_t>> KSAudiodArchiveBody(const platform::foundation::Dictionary& body);

// "ORB not available (<code>, <code in hexadecimal>, <the platform's text>)":
// a request the kernel refused with `code`.
platform::Error KSAudiodUnavailableError(int32_t code);

// The daemon's "error" value as this library's error, passed on unchanged.
platform::Error KSAudiodErrorFromValue(const platform::foundation::Value& value);

// `key` of a reply, required to be of its kind; "reply not valid" otherwise.
[[nodiscard]] platform::Result<const platform::foundation::Array*> KSAudiodReplyArray(
    const platform::foundation::Dictionary& reply, std::string_view key);
// The array's strings, in order; "reply not valid" for anything else in it.
[[nodiscard]] platform::Result<std::vector<std::string>> KSAudiodReplyStrings(
    const platform::foundation::Dictionary& reply, std::string_view key);

// The registry's entries decoded in order; the first archive that is no entry
// spoils the whole list with its error, since a partial warning would mislead.
[[nodiscard]] platform::Result<std::vector<KSClientEntry>> KSClientEntriesFromArchives(const platform::foundation::Array& archives);

// An ERROR line "<format with %@>" of the error's message.
void KSAudiodLogFailure(std::string_view format, const platform::Error& error);

// Drops the reply, keeping only whether it succeeded.
template<typename T>
platform::Result<void> KSAudiodSucceeded(const platform::Result<T>& result)
{
    if (!result)
        return result.error();
    return {};
}

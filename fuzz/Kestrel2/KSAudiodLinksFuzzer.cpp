// KSAudiodLinksFuzzer: the meter, tap and capture requests as the daemon stand-in reads them, and the size a
// meter's reply reports as the client reads it.
#include "Archive.h"
#include "KSAudiodMeterReply.h"
#include "Links.h"
#include "ZLLogCapture.h"

#include "platform/Foundation/JSON.h"
#include "platform/Mach/Mach.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

namespace {

constexpr int32_t kRoutines[] = {4830, 4831, 4841, 4842, 4870, 4871};

} // namespace

// The first byte picks what is fed: its low three bits a routine (past the
// six routines, the daemon's control hook); with its top bit clear the rest is
// JSON text made into the body's archive (and read as a meter's reply), with
// it set the rest is the body as it would arrive. Requests bring no right, so
// the daemon drops what they created at the next request.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ZLLogCapture capture;
    static orbaudiod::Links links;
    if (size == 0)
        return 0;
    const uint8_t selector = data[0];
    std::span<const uint8_t> rest(data + 1, size - 1);
    std::vector<uint8_t> body(rest.begin(), rest.end());
    std::optional<platform::foundation::Dictionary> dictionary;
    if (!(selector & 0x80)) {
        auto json = platform::foundation::JSON::read(
            std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()));
        if (!json || !json.value().dictionary())
            return 0;
        dictionary = *json.value().dictionary();
        body = orbaudiod::archive(*dictionary);
        (void)KSAudiodSharedStateSize(*dictionary);
    }
    size_t routine = selector % 8;
    if (routine < std::size(kRoutines)) {
        orbaudiod::Request request;
        request.id = kRoutines[routine];
        request.data = body;
        orbaudiod::Answer answer = links.answer(request);
        if (answer.code != 0 || answer.data.empty())
            abort(); // every request is answered with a dictionary
        // No reply is sent here, so a right the reply would have moved is ours to release.
        if (answer.portDisposition == platform::mach::MACH_MSG_TYPE_MOVE_SEND && platform::mach::isValidName(answer.port))
            (void)platform::mach::deallocate(answer.port);
    } else if (dictionary) {
        (void)links.control(*dictionary);
    }
    capture.clear();
    return 0;
}

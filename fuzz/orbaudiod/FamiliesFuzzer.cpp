// FamiliesFuzzer: a run of decoded requests through the daemon stand-in's request families and what they route to.
#include "Archive.h"
#include "Families.h"
#include "Wire.h"

#include "platform/Foundation/JSON.h"
#include "platform/Mach/Mach.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace {

using namespace platform::mach;

// One request a line: its routine's number, a space, then for a routine that takes
// data the body as JSON text (archived as a client would) or "raw", the body's length
// in bytes, ":" and the bytes as they would arrive (the line goes on after them), and
// for the routine that takes a value a decimal number. Every line goes to the same
// daemon, so a later request meets what earlier ones left.
struct Line {
    int32_t id = 0;
    std::string_view rest;
    std::optional<std::string_view> raw;
};

std::optional<Line> nextLine(std::string_view& text)
{
    Line read;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), read.id);
    size_t used = error == std::errc() ? size_t(end - text.data()) : 0;
    if (used < text.size() && text[used] == ' ')
        ++used;
    std::string_view after = text.substr(used);
    if (after.starts_with("raw")) {
        size_t length = 0;
        auto [colon, lengthError] = std::from_chars(after.data() + 3, after.data() + after.size(), length);
        const size_t offset = size_t(colon - after.data()) + 1;
        if (lengthError == std::errc() && offset <= after.size() && colon[0] == ':' && length <= after.size() - offset) {
            read.raw = after.substr(offset, length);
            after = after.substr(offset + length);
        }
    }
    const size_t newline = after.find('\n');
    read.rest = after.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view() : after.substr(newline + 1);
    if (error != std::errc())
        return std::nullopt;
    return read;
}

std::vector<uint8_t> bodyOf(const Line& line)
{
    if (line.raw)
        return std::vector<uint8_t>(line.raw->begin(), line.raw->end());
    auto json = platform::foundation::JSON::read(line.rest);
    if (!json || !json.value().dictionary())
        return {};
    return orbaudiod::archive(*json.value().dictionary());
}

// A service the daemon would start runs the program its configuration names:
// here it names one that does not exist, so that every start fails as a
// missing program's would and nothing the input names is ever run.
std::vector<uint8_t> withoutPrograms(std::vector<uint8_t> body)
{
    auto read = orbaudiod::readBody(body);
    if (!read)
        return body;
    const platform::foundation::Value* config = read->find("config");
    if (!config || !config->dictionary() || !config->dictionary()->find("program"))
        return body;
    platform::foundation::Dictionary settings = *config->dictionary();
    settings.set("program", platform::foundation::Value("/nonexistent/tonara-fuzz-service"));
    read->set("config", platform::foundation::Value(std::move(settings)));
    return orbaudiod::archive(*read);
}

// What a reply moves or sends after itself is released here, as sending it would.
void release(orbaudiod::Answer& answer)
{
    if (answer.portDisposition == MACH_MSG_TYPE_MOVE_SEND && isValidName(answer.port))
        (void)deallocate(answer.port);
    if (answer.followingMessage.size() >= sizeof(MessageHeader)) {
        MessageHeader header;
        std::memcpy(&header, answer.followingMessage.data(), sizeof header);
        if (isValidName(header.remotePort))
            (void)deallocate(header.remotePort);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    {
        orbaudiod::Families families(orbaudiod::Families::Options {});
        size_t lines = 0;
        while (!text.empty() && lines++ < 64) {
            auto read = nextLine(text);
            if (!read)
                continue;
            const orbaudiod::Routine* routine = orbaudiod::serverRoutine(read->id);
            // The connection's own routine (check-in) is the serving loop's, not the families'.
            if (!routine || routine->id == 4800)
                continue;
            std::vector<uint8_t> body;
            orbaudiod::Request request;
            request.id = routine->id;
            request.connection = 1;
            if (routine->request == orbaudiod::RequestLayout::Value) {
                uint32_t value = 0;
                (void)std::from_chars(read->rest.data(), read->rest.data() + read->rest.size(), value);
                request.value = value;
            } else if (routine->request != orbaudiod::RequestLayout::Header) {
                body = bodyOf(*read);
                if (routine->id == 4880)
                    body = withoutPrograms(std::move(body));
                request.data = body;
            }
            orbaudiod::FollowUp followUp = orbaudiod::FollowUp::None;
            orbaudiod::Answer answer = families.answer(request, "org.tonara.fuzz", followUp);
            // A data reply always carries data, whatever was asked: the client reads an empty one as no reply at all.
            if (answer.code == 0 && routine->reply == orbaudiod::ReplyLayout::Data && answer.data.empty())
                std::abort();
            // Whatever the answer, its reply can be written.
            if (orbaudiod::writeReply(request.id, MACH_PORT_NULL, answer.code ? orbaudiod::ReplyLayout::Status : routine->reply, answer)
                    .size()
                < sizeof(MessageHeader))
                std::abort();
            release(answer);
            if (isValidName(request.port))
                (void)deallocate(request.port);
            if (followUp == orbaudiod::FollowUp::Restart)
                families.restarted();
        }
        families.connectionGone(1);
    }
    return 0;
}

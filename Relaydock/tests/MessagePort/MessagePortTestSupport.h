// MessagePortTestSupport: a bootstrap folder of the test's own, and small question and answer types that travel as JSON.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "RLYMessagePort.h"
#include "platform/Mach/tests/RemoteTestSupport.h"

namespace message_port_test {

// A bootstrap directory of the test's own, which peer processes inherit.
using BootstrapFolder = RemoteTestSupport::Directory;

struct Question {
    std::string text;
    int64_t delayMs = 0;   // The answerer waits this long (on the clock) first.
    bool answer = true;    // False: the answerer gives no reply.
};

struct Answer {
    std::string text;
};

// Reads from any object, {} included.
struct Lenient {
    std::optional<std::string> note;
};

} // namespace message_port_test

template<>
struct RLYWireCoding<message_port_test::Question> {
    static constexpr const char* name = "Question";
    static std::string encode(const message_port_test::Question& q)
    {
        return nlohmann::json{{"question", q.text}, {"delay", q.delayMs}, {"answer", q.answer}}.dump();
    }
    static platform::Result<message_port_test::Question> decode(std::string_view text)
    {
        auto json = nlohmann::json::parse(text, nullptr, false);
        if (!json.is_object() || !json.contains("question") || !json["question"].is_string())
            return platform::Error{"test", 1, "not a question"};
        return message_port_test::Question{json["question"], json.value("delay", int64_t(0)), json.value("answer", true)};
    }
};

template<>
struct RLYWireCoding<message_port_test::Answer> {
    static constexpr const char* name = "Answer";
    static std::string encode(const message_port_test::Answer& a) { return nlohmann::json{{"answer", a.text}}.dump(); }
    static platform::Result<message_port_test::Answer> decode(std::string_view text)
    {
        auto json = nlohmann::json::parse(text, nullptr, false);
        if (!json.is_object() || !json.contains("answer") || !json["answer"].is_string())
            return platform::Error{"test", 2, "keyNotFound(\"answer\")"};
        return message_port_test::Answer{json["answer"]};
    }
};

template<>
struct RLYWireCoding<message_port_test::Lenient> {
    static constexpr const char* name = "Lenient";
    static std::string encode(const message_port_test::Lenient&) { return "{}"; }
    static platform::Result<message_port_test::Lenient> decode(std::string_view text)
    {
        auto json = nlohmann::json::parse(text, nullptr, false);
        if (!json.is_object())
            return platform::Error{"test", 3, "not an object"};
        return message_port_test::Lenient{};
    }
};

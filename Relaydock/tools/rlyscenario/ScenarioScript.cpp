// ScenarioScript: the script's reader, which checks every kind, size and range before it keeps a value.
#include "ScenarioScript.h"

#include <algorithm>
#include <cmath>

#include "platform/Foundation/JSON.h"

namespace relaydock_scenario {

using platform::foundation::Value;

namespace {

const char* kDomain = "RelaydockScenarioErrorDomain";

platform::Error failure(const std::string& where, const std::string& what)
{
    return platform::Error{kDomain, 1, where + ": " + what};
}

// Readers of one member; each gives an error message or nothing.
struct Members {
    const Value& object;
    std::string where;
    std::optional<std::string> error;

    const Value* find(const char* key)
    {
        return object.find(key);
    }
    void fail(const std::string& key, const std::string& what)
    {
        if (!error)
            error = where + "." + key + ": " + what;
    }
    std::optional<std::string> text(const char* key, bool required)
    {
        const Value* value = find(key);
        if (!value) {
            if (required)
                fail(key, "missing");
            return std::nullopt;
        }
        if (!value->string() || value->string()->size() > kMaxTextBytes) {
            fail(key, "not a text of at most 255 bytes");
            return std::nullopt;
        }
        return *value->string();
    }
    std::optional<double> seconds(const char* key, bool required)
    {
        const Value* value = find(key);
        if (!value) {
            if (required)
                fail(key, "missing");
            return std::nullopt;
        }
        const auto number = value->number() ? value->doubleValue() : std::nullopt;
        if (!number || !std::isfinite(*number) || *number < 0 || *number > kMaxSeconds) {
            fail(key, "not a number of seconds from 0 to 3600");
            return std::nullopt;
        }
        return number;
    }
    std::optional<int64_t> integer(const char* key, int64_t low, int64_t high)
    {
        const Value* value = find(key);
        if (!value)
            return std::nullopt;
        const auto number = value->number() ? value->integerValue() : std::nullopt;
        const auto real = value->number() ? value->doubleValue() : std::nullopt;
        if (!number || !real || *real != static_cast<double>(*number) || *number < low || *number > high) {
            fail(key, "not a whole number from " + std::to_string(low) + " to " + std::to_string(high));
            return std::nullopt;
        }
        return number;
    }
    std::optional<bool> flag(const char* key)
    {
        const Value* value = find(key);
        if (!value)
            return std::nullopt;
        if (!value->isBoolean()) {
            fail(key, "not true or false");
            return std::nullopt;
        }
        return value->boolean();
    }
};

std::optional<StepKind> kindNamed(const std::string& name)
{
    static const std::pair<const char*, StepKind> kinds[] = {
        {"enableScanning", StepKind::EnableScanning}, {"startBrowsing", StepKind::StartBrowsing},
        {"stopBrowsing", StepKind::StopBrowsing}, {"performScan", StepKind::PerformScan}, {"scan", StepKind::Scan},
        {"announce", StepKind::Announce}, {"withdraw", StepKind::Withdraw}, {"txt", StepKind::UpdateTXT},
        {"resolveError", StepKind::ResolveError}, {"path", StepKind::Path}, {"sleep", StepKind::Sleep},
        {"wake", StepKind::Wake}, {"active", StepKind::Active}, {"trust", StepKind::Trust}, {"probe", StepKind::Probe},
        {"connected", StepKind::Connected},
    };
    for (const auto& [text, kind] : kinds) {
        if (name == text)
            return kind;
    }
    return std::nullopt;
}

void readTxt(Members& members, Step& step, bool required)
{
    const Value* txt = members.find("txt");
    if (!txt) {
        if (required)
            members.fail("txt", "missing");
        return;
    }
    const auto* dictionary = txt->dictionary();
    if (!dictionary || dictionary->size() > kMaxTxtPairs) {
        members.fail("txt", "not an object of at most 64 texts");
        return;
    }
    for (const auto& [key, value] : *dictionary) {
        const std::string* keyText = key.string();
        const std::string* valueText = value.string();
        // One TXT string holds the key, "=" and the value in 255 bytes.
        if (!keyText || !valueText || keyText->empty() || keyText->size() + 1 + valueText->size() > 255
            || keyText->find('=') != std::string::npos) {
            members.fail("txt", "a pair that is not a key and a text fitting one TXT string");
            return;
        }
        step.txt[*keyText] = *valueText;
    }
}

std::optional<Step> readStep(const Value& value, size_t index, std::string& error)
{
    const std::string where = "steps[" + std::to_string(index) + "]";
    if (!value.dictionary()) {
        error = where + ": not an object";
        return std::nullopt;
    }
    Members members{value, where, std::nullopt};
    Step step;
    step.at = members.seconds("at", false).value_or(0);
    const auto event = members.text("event", true);
    const auto kind = event ? kindNamed(*event) : std::nullopt;
    if (event && !kind)
        members.fail("event", "unknown event \"" + *event + "\"");
    if (kind) {
        step.kind = *kind;
        switch (*kind) {
        case StepKind::EnableScanning:
        case StepKind::Trust:
            step.value = members.flag("value").value_or(true);
            break;
        case StepKind::PerformScan:
        case StepKind::Scan:
            step.seconds = members.seconds("seconds", true).value_or(0);
            break;
        case StepKind::Announce: {
            step.type = members.text("type", false).value_or(step.type);
            step.name = members.text("name", true).value_or("");
            step.host = members.text("host", false);
            step.port = members.integer("port", 0, 65535).value_or(7000);
            if (const Value* addresses = members.find("addresses")) {
                const auto* array = addresses->array();
                if (!array || array->size() > kMaxAddresses) {
                    members.fail("addresses", "not a list of at most 16 texts");
                    break;
                }
                for (const Value& address : *array) {
                    if (!address.string() || address.string()->size() > kMaxTextBytes) {
                        members.fail("addresses", "holds something other than a short text");
                        break;
                    }
                    step.addresses.push_back(*address.string());
                }
            }
            readTxt(members, step, false);
            break;
        }
        case StepKind::Withdraw:
            step.type = members.text("type", false).value_or(step.type);
            step.name = members.text("name", true).value_or("");
            break;
        case StepKind::UpdateTXT:
            step.type = members.text("type", false).value_or(step.type);
            step.name = members.text("name", true).value_or("");
            readTxt(members, step, true);
            break;
        case StepKind::ResolveError:
            step.type = members.text("type", false).value_or(step.type);
            step.name = members.text("name", true).value_or("");
            step.code = members.integer("code", INT32_MIN, INT32_MAX);
            step.domain = members.integer("domain", INT32_MIN, INT32_MAX);
            break;
        case StepKind::Path: {
            const auto status = members.text("status", true);
            if (status && *status != "satisfied" && *status != "unsatisfied")
                members.fail("status", "neither \"satisfied\" nor \"unsatisfied\"");
            step.satisfied = status == "satisfied";
            break;
        }
        case StepKind::Probe: {
            step.host = members.text("host", true);
            const auto outcome = members.text("outcome", true);
            if (outcome == "ready")
                step.outcome = ProbeOutcome::Ready;
            else if (outcome == "refused")
                step.outcome = ProbeOutcome::Refused;
            else if (outcome == "timeout")
                step.outcome = ProbeOutcome::Timeout;
            else if (outcome)
                members.fail("outcome", "not \"ready\", \"refused\" or \"timeout\"");
            break;
        }
        case StepKind::Connected:
            step.uid = members.text("uid", true).value_or("");
            step.value = members.flag("value").value_or(true);
            break;
        case StepKind::StartBrowsing:
        case StepKind::StopBrowsing:
        case StepKind::Sleep:
        case StepKind::Wake:
        case StepKind::Active:
            break;
        }
    }
    if (members.error) {
        error = *members.error;
        return std::nullopt;
    }
    return step;
}

} // namespace

platform::Result<Script> readScript(std::string_view text)
{
    if (text.size() > kMaxScriptBytes)
        return failure("script", "longer than 1 MiB");
    auto parsed = platform::foundation::JSON::read(text);
    if (!parsed)
        return failure("script", parsed.error().message);
    const Value& root = parsed.value();
    if (!root.dictionary())
        return failure("script", "not an object");
    Script script;
    Members members{root, "script", std::nullopt};
    script.verbose = members.flag("verbose").value_or(false);
    const auto until = members.seconds("until", false);
    if (members.error)
        return platform::Error{kDomain, 1, *members.error};
    const Value* steps = root.find("steps");
    if (!steps || !steps->array())
        return failure("script.steps", "missing or not a list");
    if (steps->array()->size() > kMaxSteps)
        return failure("script.steps", "more than 10000 steps");
    size_t index = 0;
    for (const Value& value : *steps->array()) {
        std::string error;
        auto step = readStep(value, index++, error);
        if (!step)
            return platform::Error{kDomain, 1, error};
        script.steps.push_back(std::move(*step));
    }
    std::stable_sort(script.steps.begin(), script.steps.end(), [](const Step& a, const Step& b) { return a.at < b.at; });
    const double last = script.steps.empty() ? 0 : script.steps.back().at;
    script.until = std::max(until.value_or(last), last);
    return script;
}

} // namespace relaydock_scenario

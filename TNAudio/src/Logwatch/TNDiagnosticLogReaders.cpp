// TNDiagnosticLogReaders: mirrors other processes' log messages into the engine's debug log: the system-sound server's alert sounds, network audio's buffers and underruns.
#include "TNDiagnosticLogReaders.h"

#include "HDXDevice+TNAudioDucking.h"

#include "TNAudioDebugLog.h"
#include "TNAudioDiagnosticsLink.h"
#include "TNLegacyLogReaderCleanup.h"
#include "TNLogReader.h"

#include "platform/Dispatch/Once.h"
#include "platform/ObjectRuntime/ClassRegistry.h"

namespace {

// Starts log readers for a few system processes and turns the lines they deliver into debug-log
// text. install() puts the start function into the diagnostics link; when it runs, it first cleans
// up old readers, then creates new ones and keeps them in a process-wide list. Each reader hands
// its lines to a handler that picks out fields with regular expressions and logs a shortened form,
// or drops a line whose shape it does not know.
std::vector<std::unique_ptr<TNLogReader>>& mutableReaders()
{
    static auto* readers = new std::vector<std::unique_ptr<TNLogReader>>;
    return *readers;
}

void startReader(std::string processName, std::vector<std::string> patterns, TNLogReader::Callback callback)
{
    auto reader = std::make_unique<TNLogReader>(std::move(processName), std::move(patterns), std::move(callback));
    reader->start();
    mutableReaders().push_back(std::move(reader));
}

std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// A group can be missing from the match or have taken no part in it; both cases give the fallback.
std::string groupOr(const TNRegularExpression::Match& match, size_t group, std::string_view fallback)
{
    return group < match.size() && match[group] ? *match[group] : std::string(fallback);
}

} // namespace

void startDiagnosticLogReaders()
{
    static platform::dispatch::Once once;
    once.call([] {
        // Comes before the check of the debug log, so orphans of earlier processes are ended even
        // when no reader is started now, and before any new reader exists.
        TNLogReader::cleanUpLegacyReaders();
        if (!TNAudioDebugLogIsActive())
            return;
        TNAudioDebugLog([] { return std::string("Starting log readers"); });
        startReader("systemsoundserverd", {"Incoming Request : actionID"}, systemSoundLineHandler);
        if (platform::runtime::ClassRegistry::lookUpClass("RLYManager")) {
            // Both network readers share one handler and so one set of compiled expressions; the
            // captured shared pointers keep it alive as long as the callbacks. Its call is const
            // and changes no state.
            auto handler = std::make_shared<TNNetworkAudioLineHandler>();
            for (const char* processName : {"AirPlayXPCHelper", "RLYRouteService"})
                startReader(processName, TNNetworkAudioPatterns(), [handler](const std::string& line) { (*handler)(line); });
        }
    });
}

void TNDiagnosticLogReaders::install()
{
    TNAudioDiagnosticsLink::shared().startDiagnosticLogReaders = startDiagnosticLogReaders;
    TNAudioRegisterDuckingKeys();
}

const std::vector<std::unique_ptr<TNLogReader>>& TNDiagnosticLogReaders::readers()
{
    return mutableReaders();
}

std::optional<std::string> systemSoundLogLine(std::string_view line)
{
    // Kept for the process: the readers' thread may use it while the process exits.
    static const auto* expression = new std::optional<TNRegularExpression>(TNRegularExpression::compile(R"(inClientPID \d+\((\w+)\))"));
    // An expression that failed to compile behaves like a line without a match. "inClientPID
    // 512(afplay)" yields "afplay"; a name holding a space or hyphen does not match, since the
    // parentheses may contain word characters only.
    auto match = *expression ? (*expression)->firstMatch(line) : std::nullopt;
    if (!match)
        return std::nullopt;
    return "systemsoundserverd played sound from process: " + groupOr(*match, 1, "");
}

void systemSoundLineHandler(const std::string& line)
{
    if (auto text = systemSoundLogLine(line))
        TNAudioDebugLog([&] { return *text; });
}

// The line expression splits a compact line into time, process name, process number, thread,
// bracketed category and message, as groups 1 to 6. The other three are searched for inside the
// message alone. Hose addresses match with upper-case hex digits only; a message with lower-case
// ones is passed on unshortened.
TNNetworkAudioLineHandler::TNNetworkAudioLineHandler()
    : m_line(TNRegularExpression::compile(
        R"(^(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d+)\s+\S+\s+([^\[]+)\[(\d+):([^\]]+)\]\s+\[([^\]]+)\]\s+(.*)$)"))
    , m_fullness(TNRegularExpression::compile(
          R"(Buffer fullness count (\d+)\s+Capacity (\d+)\s+Fullness percent ([0-9.]+)%\s+FullnessTime \(secs\): ([0-9.]+))"))
    , m_underrunStart(TNRegularExpression::compile(R"(Hose \[(0x[0-9A-F]+)\].*started underrunning at: ([0-9.]+))"))
    , m_underrunStop(TNRegularExpression::compile(
          R"(Hose \[(0x[0-9A-F]+)\].*stopped underrunning at: ([0-9.]+) underrun duration: ([0-9.]+), count: (\d+))"))
{
}

std::optional<std::string> TNNetworkAudioLineHandler::logLine(std::string_view line) const
{
    auto parts = m_line ? m_line->firstMatch(line) : std::nullopt;
    if (!parts)
        return std::nullopt;
    // Group 2 runs up to the opening bracket and can carry trailing blanks, hence the trimming.
    const std::string prefix = "[" + groupOr(*parts, 1, "?") + "] " + std::string(trimmed(groupOr(*parts, 2, "?"))) + ": ";
    const std::string message = groupOr(*parts, 6, line);
    const auto firstMatch = [&](const std::optional<TNRegularExpression>& expression) {
        return expression ? expression->firstMatch(message) : std::nullopt;
    };
    // "Buffer fullness count 12 Capacity 48 Fullness percent 25.0% FullnessTime (secs): 0.5"
    // becomes "fullness 12/48 25.0% 0.5s". The first expression that matches decides the form.
    if (auto g = firstMatch(m_fullness))
        return prefix + "fullness " + groupOr(*g, 1, "") + "/" + groupOr(*g, 2, "") + " " + groupOr(*g, 3, "") + "% "
            + groupOr(*g, 4, "") + "s";
    if (auto g = firstMatch(m_underrunStart))
        return prefix + "UNDERRUN START hose=" + groupOr(*g, 1, "") + " at=" + groupOr(*g, 2, "");
    if (auto g = firstMatch(m_underrunStop))
        return prefix + "UNDERRUN STOP hose=" + groupOr(*g, 1, "") + " at=" + groupOr(*g, 2, "") + " duration="
            + groupOr(*g, 3, "") + " count=" + groupOr(*g, 4, "");
    return prefix + message;
}

void TNNetworkAudioLineHandler::operator()(const std::string& line) const
{
    if (auto text = logLine(line))
        TNAudioDebugLog([&] { return *text; });
}

const std::vector<std::string>& TNNetworkAudioPatterns()
{
    static const auto* patterns = [] {
        // Works on a copy, because the ten shared fragments also form the command lines by which
        // the clean-up recognises old tools; adding these eight to the shared list would change
        // those lines and the old tools would no longer match.
        auto* all = new std::vector<std::string>(TNLegacyLogReaderCleanup::networkAudioFragments());
        all->insert(all->end(), {"didEndClockGrandmasterChangeWithGrandmasterID", "getAnchorTimeWithResync", "<AirPlayClock>",
            "Set Rate and Anchor Time", "response err", "timeline established", "fbapo_setRateAndAnchorTimeInternal",
            "BAOStartupTimes"});
        return all;
    }();
    return *patterns;
}

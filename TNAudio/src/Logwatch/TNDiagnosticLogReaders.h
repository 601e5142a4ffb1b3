// TNDiagnosticLogReaders: mirrors other processes' log messages into the engine's debug log: the system-sound server's alert sounds, network audio's buffers and underruns.
#pragma once

// startDiagnosticLogReaders() runs the clean-up of orphaned log tools, then,
// only while the engine's debug log is active, starts the system-sound
// reader and, when the network-route framework is loaded (a class named
// "RLYManager" exists), the two network-audio readers. The readers live for
// the process and are never stopped; their only output is debug-log lines.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TNRegularExpression.h"

class TNLogReader;

// Once per process; later calls do nothing. The engine's creation calls it
// through TNAudioDiagnosticsLink, which install() fills.
void startDiagnosticLogReaders();

struct TNDiagnosticLogReaders {
    // Joins the log watchers to the engine: its creation starts the readers,
    // and devices answer "duckVolume" by name (TNAudioRegisterDuckingKeys()).
    static void install();
    // Every reader started, in order.
    static const std::vector<std::unique_ptr<TNLogReader>>& readers();
};

// The debug-log line of one system-sound server line: the client process it played an alert for.
std::optional<std::string> systemSoundLogLine(std::string_view line);
void systemSoundLineHandler(const std::string& line);

// One compact line of a network-audio process, read with its own expressions.
class TNNetworkAudioLineHandler {
public:
    TNNetworkAudioLineHandler();
    // The debug-log line: its fullness, an underrun's start or end, or the
    // message as it is; nothing for a line that is not of the compact style.
    std::optional<std::string> logLine(std::string_view line) const;
    void operator()(const std::string& line) const;

private:
    std::optional<TNRegularExpression> m_line;
    std::optional<TNRegularExpression> m_fullness;
    std::optional<TNRegularExpression> m_underrunStart;
    std::optional<TNRegularExpression> m_underrunStop;
};

// The eighteen message fragments of the network-audio readers.
const std::vector<std::string>& TNNetworkAudioPatterns();

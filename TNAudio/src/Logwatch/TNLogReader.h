// TNLogReader: follows the unified system log of one process through the log tool, one line at a time.
#pragma once

// start() runs the log tool in streaming mode inside a small shell script
// (TNLogReaderScript) whose standard input is the lifetime pipe: only this
// reader holds its write end, so the script ends the tool as soon as the
// reader stops, and also when this process dies, since the kernel then
// closes that end. The tool selects the messages itself (predicate()); its
// output is cut into lines (TNLogLineBuffer), the tool's opening
// "Filtering the log data using " line is skipped, and every other line
// goes to the callback and then to logSubject(), on the reader's own serial
// queue, one chunk at a time, in the order of the log. Nothing is reported
// to the caller: failures go to the engine's debug log.
//
// start() and stop() are called by the owner on one thread at a time. A
// stream whose tool ends by itself is not restarted; the next start() or
// stop() clears what it left. Destroying the reader stops it and finishes
// logSubject(). The reader keeps no strong reference to itself anywhere: a
// handler that finds the reader gone does nothing.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Combine/Publisher.h"

namespace platform::dispatch {
class Queue;
}
namespace platform::system {
class ChildProcess;
}

// The shell script the reader runs as `/bin/sh -c <script> TNLogReader <predicate>`.
extern const std::string_view TNLogReaderScript;

class TNLogReader {
public:
    using Callback = std::function<void(const std::string& line)>;

    // A message qualifies when it contains any of `patterns`, ignoring case;
    // with none, every message of the process does. Nothing runs until start().
    TNLogReader(std::string processName, std::vector<std::string> patterns, Callback callback);
    ~TNLogReader();
    TNLogReader(const TNLogReader&) = delete;
    TNLogReader& operator=(const TNLogReader&) = delete;

    // Stops the current stream, if any, and launches a new one; a launch
    // that fails leaves the reader stopped.
    void start();
    // Harmless when nothing runs.
    void stop();

    const std::string& processName() const { return m_processName; }
    const std::vector<std::string>& patterns() const { return m_patterns; }
    // Every delivered line; finished when the reader is destroyed.
    platform::combine::Publisher<std::string> logSubject() const;
    // The running shell; none before the first start and after a stop.
    const std::shared_ptr<platform::system::ChildProcess>& task() const { return m_task; }

    // The tool's predicate: "(process == '<name>')", and with patterns
    // " AND (" and one "(eventMessage CONTAINS[c] '<pattern>')" per pattern,
    // joined by " OR ", and ")". Apostrophes are escaped as "\'".
    static std::string predicate(std::string_view processName, const std::vector<std::string>& patterns);

    // Ends the log tools that readers of earlier processes of this system
    // left orphaned (TNLegacyLogReaderCleanup), at most once per process.
    // Blocks while the process list is read.
    static void cleanUpLegacyReaders();

private:
    struct Delivery;
    struct Stream;

    const std::string m_processName;
    const std::vector<std::string> m_patterns;
    const std::shared_ptr<Delivery> m_delivery;
    const std::shared_ptr<platform::dispatch::Queue> m_queue;
    std::shared_ptr<platform::system::ChildProcess> m_task;
    std::shared_ptr<Stream> m_stream;   // The output handler and the lifetime pipe's write end, with m_task.
    bool m_recorded = false;            // m_task is in TNLogReaderRecords.
};

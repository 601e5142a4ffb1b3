// TNLogReaderRecords: the shells this system's log readers started, remembered across processes so that the clean-up ends only their orphans.
#pragma once

// Each reader's shell leads a process group of its own, which its log tool
// joins, so a log tool is this system's when its group is the pid of a
// recorded shell and it started no earlier than that shell. A record is
// made when a shell is launched and dropped when its reader stops it; the
// records of a process that died stay for the next process's clean-up.
//
// The file is ".log-readers" in the bootstrap directory (private to the
// user), one "<pid> <start time in microseconds since 1970>" line a shell,
// changed under a file lock since every process of the system shares it.
// Any thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

struct TNLogReaderRecord {
    pid_t shell = 0;
    int64_t startMicroseconds = 0;
    bool operator==(const TNLogReaderRecord&) const = default;
};

class TNLogReaderRecords {
public:
    // Empty when the bootstrap directory cannot be made safe: nothing is then recorded.
    static std::string path();

    static void add(pid_t shell, std::chrono::system_clock::time_point start);
    static void remove(pid_t shell);
    static std::vector<TNLogReaderRecord> all();
    // Drops every record for which `keep` is false.
    static void retain(const std::function<bool(const TNLogReaderRecord&)>& keep);

    // The records of a file's text; lines that are not two decimal numbers
    // (a positive pid and a start time) are skipped.
    static std::vector<TNLogReaderRecord> parse(std::string_view text);
    static std::string format(const std::vector<TNLogReaderRecord>& records);

    static int64_t microsecondsOf(std::chrono::system_clock::time_point time);
};

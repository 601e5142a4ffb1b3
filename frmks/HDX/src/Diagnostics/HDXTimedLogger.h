// HDXTimedLogger: runs a callable (typically a log call) at most once per interval.
#pragma once

#include <functional>

// One instance belongs to one thread. Time is the wall clock of the dispatch
// layer (virtual under a test World).
class HDXTimedLogger {
public:
    explicit HDXTimedLogger(double interval) : m_interval(interval) { }
    // Runs `block` when the interval since the last run has passed.
    void execute(const std::function<void()>& block);

private:
    double m_interval;
    double m_deadline = 0; // Seconds since 2001-01-01.
};

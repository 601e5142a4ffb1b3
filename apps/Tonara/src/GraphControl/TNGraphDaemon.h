// TNGraphDaemon: the audio daemon's graph requests as graph control sends them.
#pragma once

// The process's daemon client answers by default; tests install one of their
// own. Requests are synchronous on the caller's thread. Any thread.

#include <memory>
#include <string>

#include "platform/Foundation/Result.h"

class TNGraphDaemon {
public:
    virtual ~TNGraphDaemon() = default;
    [[nodiscard]] virtual platform::Result<void> deleteGraph(const std::string& uid) = 0;

    static std::shared_ptr<TNGraphDaemon> current();
    // None puts the daemon client back.
    static void install(std::shared_ptr<TNGraphDaemon> daemon);
};

// TNLegacyLogReaderCleanup: ends the log tools that readers of earlier processes of this system left orphaned.
#pragma once

// A log tool whose reader died without ending it runs on, adopted by the
// init process (parent 1), with nobody reading it. The clean-up reads the
// process list with "/bin/ps -axo pid=,ppid=,command= -ww" and sends SIGTERM
// to each orphan whose command line is exactly one of the known readers'
// (legacyCommandLines()) and which one of this system's readers started
// (TNLogReaderRecords): a tool the user runs by hand with the same command
// line is left alone. Blocks its caller while ps runs; failures go to the
// engine's debug log.

#include <set>
#include <string>
#include <vector>

class TNLegacyLogReaderCleanup {
public:
    // The ten message fragments the network-audio readers have always asked for.
    static const std::vector<std::string>& networkAudioFragments();

    // The command lines the log tools of the five known readers show.
    static std::set<std::string> legacyCommandLines();

    // Ends the orphans; how many got the signal.
    static int run();
};

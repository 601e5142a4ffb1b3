// MWDebugCenter: the framework's named debuggers, each absent, inactive or active, with the lines written to it.
#pragma once

// The centre knows the debuggers "ORB", "Tonara", "Audio Unit" and
// "Sampler"; each starts inactive, until the user (or a test) activates it.
// A debugger keeps every line written to it in its log (the centre's window
// shows them); tests switch debuggers between absent, inactive and active and
// read the lines back. Any thread.
//
// A person reads a debugger's lines without the window by naming it in
// TONARA_DEBUGGERS, a comma list ("Tonara,Audio Unit"): each debugger named
// there starts active and also writes each line, while active, to standard
// error as "<name>: <line>". Names the centre does not know yet are kept:
// a debugger the application registers later under such a name is activated
// as it is registered.
//
//     if (MWDebugCenter::sharedCenter()->debuggerNamed("Tonara") && ...->isActive()) ...
//     MWLogDebuggerMessage("Tonara", "volume = 0.5");

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "MWDebugger.h"

class MWLogDebugger : public MWDebugger {
public:
    explicit MWLogDebugger(std::string name) : m_name(std::move(name)) { }

    std::string debuggerName() const override { return m_name; }
    void activate() override { setActive(true); }
    bool isActive() const;
    void setActive(bool active);
    // Whether each line also goes to standard error while the debugger is active.
    void setEchoesLines(bool echoes);

    void log(std::string line);
    std::vector<std::string> lines() const;
    void clearLines();

private:
    const std::string m_name;
    mutable std::mutex m_mutex;
    bool m_active = false;            // Guarded by m_mutex.
    bool m_echoes = false;            // Guarded by m_mutex.
    std::vector<std::string> m_lines; // Guarded by m_mutex.
};

enum class MWDebuggerState { Absent, Inactive, Active };

class MWDebugCenter {
public:
    static MWDebugCenter* sharedCenter();

    // Null when the centre has no debugger of that name.
    std::shared_ptr<MWLogDebugger> debuggerNamed(const std::string& name) const;

    // For tests: an absent debugger comes back inactive, with an empty log.
    void setDebuggerState(const std::string& name, MWDebuggerState state);

    // Activates, with their lines echoed, the debuggers a TONARA_DEBUGGERS
    // list names, and keeps the names for debuggers registered later; the
    // centre does this with the variable when it is made.
    void activateDebuggersNamed(std::string_view commaList);

    // Lists the application's debuggers beside the centre's own. Each one a
    // TONARA_DEBUGGERS list named is activated as it is listed (a logger's
    // lines echoed too); one listed already is passed over. A logger whose
    // name the centre has no debugger of becomes its debugger of that name.
    void registerDebuggers(const std::vector<std::shared_ptr<MWDebugger>>& debuggers);
    // The debuggers registered, in their order.
    std::vector<std::shared_ptr<MWDebugger>> registeredDebuggers() const;

private:
    MWDebugCenter();
    mutable std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<MWLogDebugger>> m_debuggers;  // Guarded by m_mutex.
    std::vector<std::string> m_namedActive;                             // Guarded by m_mutex.
    std::vector<std::shared_ptr<MWDebugger>> m_registered;              // Guarded by m_mutex.
};

// The logger an application offers the centre under a name.
class MWDebugLogger {
public:
    // The centre's debugger of that name when it has one, so that lines
    // written by name land in it; else a new, inactive one, for registering.
    static std::shared_ptr<MWLogDebugger> loggerWithName(const std::string& name);
};

// Writes one line to the named debugger's log; nothing when it is absent.
void MWLogDebuggerMessage(const std::string& debuggerName, const std::string& message);

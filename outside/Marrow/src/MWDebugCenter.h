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
// error as "<name>: <line>". Names the centre does not know are passed over.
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
    // list names; the centre does this with the variable when it is made.
    void activateDebuggersNamed(std::string_view commaList);

private:
    MWDebugCenter();
    mutable std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<MWLogDebugger>> m_debuggers;  // Guarded by m_mutex.
};

// Writes one line to the named debugger's log; nothing when it is absent.
void MWLogDebuggerMessage(const std::string& debuggerName, const std::string& message);

// MWDebugCenter: the debuggers and their logs.
#include "MWDebugCenter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

const char* const kDebuggerNames[] = {"ORB", "Tonara", "Audio Unit", "Sampler"};

} // namespace

bool MWLogDebugger::isActive() const
{
    std::lock_guard lock(m_mutex);
    return m_active;
}

void MWLogDebugger::setActive(bool active)
{
    std::lock_guard lock(m_mutex);
    m_active = active;
}

void MWLogDebugger::setEchoesLines(bool echoes)
{
    std::lock_guard lock(m_mutex);
    m_echoes = echoes;
}

void MWLogDebugger::log(std::string line)
{
    // Held across the echo as well as the append, so one debugger's lines reach standard error in
    // the order they are stored.
    std::lock_guard lock(m_mutex);
    // Only the echo depends on the flags; the line is stored below even while the debugger is
    // inactive. The echo has to come first, because push_back moves the line away.
    if (m_active && m_echoes)
        std::fprintf(stderr, "%s: %s\n", m_name.c_str(), line.c_str());
    m_lines.push_back(std::move(line));
}

std::vector<std::string> MWLogDebugger::lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

void MWLogDebugger::clearLines()
{
    std::lock_guard lock(m_mutex);
    m_lines.clear();
}

MWDebugCenter::MWDebugCenter()
{
    // The built-in loggers must exist before the environment list is read, or the names in it
    // would find nothing to activate.
    for (const char* name : kDebuggerNames)
        m_debuggers.emplace(name, std::make_shared<MWLogDebugger>(name));
    // This runs while sharedCenter() is still initialising its static, so nothing called from here
    // may go through sharedCenter(); activateDebuggersNamed works on this object directly.
    if (const char* list = std::getenv("TONARA_DEBUGGERS"))
        activateDebuggersNamed(list);
}

// Cuts the list at commas and trims spaces at both ends of each piece: "Tonara, Audio Unit" yields
// "Tonara" and "Audio Unit", the inner space kept. Names match by exact case.
void MWDebugCenter::activateDebuggersNamed(std::string_view commaList)
{
    while (!commaList.empty()) {
        const auto comma = commaList.find(',');
        std::string_view name = commaList.substr(0, comma);
        // Without a further comma the rest becomes an empty view, which ends the loop. It is
        // advanced before the empty-name check, so that check's continue cannot loop forever on
        // input such as ",,".
        commaList = comma == std::string_view::npos ? std::string_view() : commaList.substr(comma + 1);
        while (!name.empty() && name.front() == ' ')
            name.remove_prefix(1);
        while (!name.empty() && name.back() == ' ')
            name.remove_suffix(1);
        if (name.empty())
            continue;
        {
            // The lock covers just this block, because debuggerNamed below takes the same
            // non-recursive mutex and would deadlock under it.
            std::lock_guard lock(m_mutex);
            if (std::find(m_namedActive.begin(), m_namedActive.end(), name) == m_namedActive.end())
                m_namedActive.emplace_back(name);
        }
        // The name is recorded before this lookup. A logger that another thread registers under a
        // new name therefore either sees its name in m_namedActive or is found here.
        if (auto debugger = debuggerNamed(std::string(name))) {
            debugger->setActive(true);
            debugger->setEchoesLines(true);
        }
    }
}

void MWDebugCenter::registerDebuggers(const std::vector<std::shared_ptr<MWDebugger>>& debuggers)
{
    for (const auto& debugger : debuggers) {
        if (!debugger)
            continue;
        const std::string name = debugger->debuggerName();
        bool namedActive = false;
        {
            std::lock_guard lock(m_mutex);
            // Duplicates are told by object, not by name: two debuggers sharing a name are both
            // listed.
            if (std::find(m_registered.begin(), m_registered.end(), debugger) != m_registered.end())
                continue;
            m_registered.push_back(debugger);
            // try_emplace leaves an existing entry alone, so a logger registered as "Tonara" does
            // not displace the centre's own one or its lines.
            if (auto logger = std::dynamic_pointer_cast<MWLogDebugger>(debugger))
                m_debuggers.try_emplace(name, std::move(logger));
            namedActive = std::find(m_namedActive.begin(), m_namedActive.end(), name) != m_namedActive.end();
        }
        // Outside the lock: a debugger's activation may well ask the centre.
        if (!namedActive)
            continue;
        // Echoing is switched on before activation, so a line logged from the moment of activation
        // is already echoed.
        if (auto logger = std::dynamic_pointer_cast<MWLogDebugger>(debugger))
            logger->setEchoesLines(true);
        debugger->activate();
    }
}

std::vector<std::shared_ptr<MWDebugger>> MWDebugCenter::registeredDebuggers() const
{
    std::lock_guard lock(m_mutex);
    return m_registered;
}

std::shared_ptr<MWLogDebugger> MWDebugLogger::loggerWithName(const std::string& name)
{
    if (auto known = MWDebugCenter::sharedCenter()->debuggerNamed(name))
        return known;
    return std::make_shared<MWLogDebugger>(name);
}

MWDebugCenter* MWDebugCenter::sharedCenter()
{
    // Initialised once even when threads race to the first call, and never deleted, so it can
    // still be used while other statics are being destroyed.
    static MWDebugCenter* center = new MWDebugCenter;
    return center;
}

std::shared_ptr<MWLogDebugger> MWDebugCenter::debuggerNamed(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_debuggers.find(name);
    return it == m_debuggers.end() ? nullptr : it->second;
}

void MWDebugCenter::setDebuggerState(const std::string& name, MWDebuggerState state)
{
    std::lock_guard lock(m_mutex);
    if (state == MWDebuggerState::Absent) {
        // Drops only the centre's reference: a caller holding the logger can go on using it, and
        // m_registered is left as it is.
        m_debuggers.erase(name);
        return;
    }
    // For an unknown name operator[] inserts a null pointer, which is filled before the lock is
    // released, so no other thread finds a null entry.
    auto& debugger = m_debuggers[name];
    if (!debugger)
        debugger = std::make_shared<MWLogDebugger>(name);
    debugger->setActive(state == MWDebuggerState::Active);
}

void MWLogDebuggerMessage(const std::string& debuggerName, const std::string& message)
{
    // The centre's lock is free again by the time the line is logged; the shared_ptr keeps the
    // logger alive even if another thread makes it absent meanwhile.
    if (auto debugger = MWDebugCenter::sharedCenter()->debuggerNamed(debuggerName))
        debugger->log(message);
}

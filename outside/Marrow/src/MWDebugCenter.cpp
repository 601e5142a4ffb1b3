// MWDebugCenter: the debuggers and their logs.
#include "MWDebugCenter.h"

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

void MWLogDebugger::log(std::string line)
{
    std::lock_guard lock(m_mutex);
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
    for (const char* name : kDebuggerNames)
        m_debuggers.emplace(name, std::make_shared<MWLogDebugger>(name));
}

MWDebugCenter* MWDebugCenter::sharedCenter()
{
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
        m_debuggers.erase(name);
        return;
    }
    auto& debugger = m_debuggers[name];
    if (!debugger)
        debugger = std::make_shared<MWLogDebugger>(name);
    debugger->setActive(state == MWDebuggerState::Active);
}

void MWLogDebuggerMessage(const std::string& debuggerName, const std::string& message)
{
    if (auto debugger = MWDebugCenter::sharedCenter()->debuggerNamed(debuggerName))
        debugger->log(message);
}

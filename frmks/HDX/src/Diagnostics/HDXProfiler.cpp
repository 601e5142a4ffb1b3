// HDXProfiler: per-thread timing of nested blocks, reported as one TEST-level record.
#include "HDXProfiler.h"

#include "platform/Foundation/Check.h"

#include "HDXTimeBase.h"
#include "ZLDebug.h"

namespace {

// The thread's current profiler; a pushed one is owned by this slot's chain.
thread_local HDXProfiler* t_current = nullptr;
// A stack in push order: pop() takes the last one. Nested profilers are not in it; the m_entries
// of the profiler around them own them.
thread_local std::vector<std::unique_ptr<HDXProfiler>> t_pushed;

} // namespace

HDXProfiler::HDXProfiler(std::optional<std::string> label, HDXProfiler* previous)
    : m_label(std::move(label)), m_previous(previous)
{
}

void HDXProfiler::pushWithLabel(std::string label)
{
    // The profiler that was current goes in as m_previous, so that pop() can make it current
    // again.
    t_pushed.push_back(std::make_unique<HDXProfiler>(std::move(label), t_current));
    t_current = t_pushed.back().get();
}

void HDXProfiler::executeWithName(const std::string& name, const std::function<void()>& block)
{
    HDXProfiler* profiler = t_current;
    if (!profiler) {
        block();
        return;
    }
    if (profiler->m_current) {
        // Inside a timed block: its inner blocks are a nested report.
        auto nested = std::make_shared<HDXProfiler>(std::nullopt, profiler);
        profiler->m_entries.push_back(nested);
        // With `nested` current and no block running in it yet, the second call takes the timing
        // path below and records into `nested`.
        t_current = nested.get();
        executeWithName(name, block);
        t_current = profiler;
        return;
    }
    auto entry = std::make_shared<HDXProfileEntry>(name);
    profiler->m_entries.push_back(entry);
    profiler->m_current = entry;
    // The clock is read after the entry is made and stored, so that this work does not count as
    // the block's time.
    uint64_t start = HDXTimeBase::absoluteTime();
    block();
    uint64_t elapsed = HDXTimeBase::absoluteTime() - start;
    entry->setTime(elapsed);
    profiler->m_current = nullptr;
    // Inner blocks add to their nested profiler, not to this one, so the total counts no time
    // twice: a 10 ms block with a 4 ms block inside gives a total of 10 ms, and the inner block is
    // reported at 40%.
    profiler->m_time += elapsed;
}

void HDXProfiler::pop()
{
    if (!t_current)
        return;
    // A nested profiler has no label and is not in t_pushed, so without this check the lines below
    // would take some other profiler off the stack.
    platform::check(t_current->m_label.has_value(), "popping a nested profiler");
    std::unique_ptr<HDXProfiler> popped = std::move(t_pushed.back());
    t_pushed.pop_back();
    t_current = popped->m_previous;
    double total = double(HDXTimeBase::absoluteToNanoseconds(popped->m_time)) / 1e9;
    ZLLogEntry* entry = ZLLogEntryCreate(5);
    // "%%" prints the percent sign; the trailing conversion the report once
    // had ("%%%)") consumed nothing and printed garbage.
    ZLLogEntryf(entry, "%@: %.03fus (%.02f%%)\n", *popped->m_label, total * 1e6, 100.0);
    popped->reportWithLog(entry, 0, total);
    ZLLogEntryCommit(entry);
}

void HDXProfiler::reportWithLog(ZLLogEntry* entry, int level, double total) const
{
    for (const Element& element : m_entries) {
        if (auto* nested = std::get_if<std::shared_ptr<HDXProfiler>>(&element)) {
            (*nested)->reportWithLog(entry, level + 1, total);
            continue;
        }
        const auto& timed = std::get<std::shared_ptr<HDXProfileEntry>>(element);
        double seconds = double(HDXTimeBase::absoluteToNanoseconds(timed->time())) / 1e9;
        double share = total > 0 ? seconds / total * 100.0 : 0.0;
        // The width indents by depth: 2 columns at level 0, 4 at level 1.
        ZLLogEntryf(entry, "%*s%@: %.03fus (%.02f%%)\n", 2 * level + 2, "", timed->name(), seconds * 1e6, share);
    }
}

// TNStartupSettled: the flag and the queue of the settled moment.
#include "TNStartupSettled.h"

#include <utility>
#include <vector>

namespace {

struct Moment {
    bool settled = false;
    std::vector<std::function<void()>> waiting;
};

Moment& moment()
{
    static auto* shared = new Moment();   // Tasks may be queued by views torn down at exit.
    return *shared;
}

} // namespace

namespace TNStartupSettled {

bool hasSettled()
{
    return moment().settled;
}

void whenSettled(std::function<void()> task)
{
    if (!task)
        return;
    if (moment().settled) {
        task();
        return;
    }
    moment().waiting.push_back(std::move(task));
}

void settle()
{
    Moment& shared = moment();
    if (shared.settled)
        return;
    shared.settled = true;
    // A task queueing another runs it at once: the flag is already set.
    std::vector<std::function<void()>> tasks = std::exchange(shared.waiting, {});
    for (auto& task : tasks)
        task();
}

void resetForTesting()
{
    moment() = Moment();
}

} // namespace TNStartupSettled

/*
 * Runs a tour from begin to end: a begin stores the completion and fronts a window made on first
 * need, and with the process-wide switch on it also queues an end carrying the tour's number.
 */
#include "GWWindowController.h"

#include "platform/Dispatch/Queue.h"

#include <atomic>
#include <utility>

namespace {

std::atomic<bool>& endsToursAtOnce()
{
    static auto* flag = new std::atomic<bool>(true);
    return *flag;
}

} // namespace

std::shared_ptr<GWWindowController> GWWindowController::initWithJSONConfig(std::string config)
{
    return std::make_shared<GWWindowController>(PassKey {}, std::move(config));
}

void GWWindowController::beginTourWithCompletion(std::function<void()> completion)
{
    if (m_touring)
        endTour();
    ++m_toursBegun;
    m_touring = true;
    m_completion = std::move(completion);
    if (!m_window) {
        m_window = platform::appkit::Window::create(CGRectMake(0, 0, 640, 420));
        m_window->setWindowControllerTypeName(GWWindowControllerType);
        m_window->setTitle("Welcome to Tonara");
    }
    m_window->makeKeyAndOrderFront();
    if (endsToursAtOnce().load()) {
        // If tours 1 and 2 begin in one turn, tour 1's block finds m_toursBegun at 2 and does
        // nothing, and tour 2's block ends the tour.
        platform::dispatch::Queue::main()->async([weak = weak_from_this(), tour = m_toursBegun] {
            // A tour begun again meanwhile is a new tour, which this one does not end.
            if (auto self = weak.lock(); self && self->m_touring && self->m_toursBegun == tour)
                self->endTour();
        });
    }
}

void GWWindowController::endTour()
{
    if (!m_touring)
        return;
    m_touring = false;
    if (m_window)
        m_window->orderOut();
    // The member is emptied before the call, so this method wipes no completion stored by a tour
    // begun inside it.
    if (auto completion = std::exchange(m_completion, nullptr))
        completion();
}

void GWWindowController::setEndsToursAtOnce(bool endsAtOnce)
{
    endsToursAtOnce().store(endsAtOnce);
}

// TNAnimationDriver: the table of blocks, one tick over it, and the registration with the QX driver.
#include "TNAnimationDriver.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/UUID.h"
#include "platform/ObjectRuntime/ClassRegistry.h"
#include "platform/QuartzCore/MediaTime.h"

struct TNAnimationDriver::Entry {
    double fps;
    double lastCall;
    Block block;
};

namespace {

// Of the interval: far above a nanosecond's rounding, far below a frame.
constexpr double kWholeFrameTolerance = 1e-4;

void registerRuntimeClass(const std::weak_ptr<TNAnimationDriver>& driver)
{
    using platform::foundation::Value;
    using platform::runtime::RuntimeObject;
    auto cls = platform::runtime::ClassRegistry::declareClass("TNAnimationDriver", "NSObject");
    cls->addClassMethod("shared", [weakClass = std::weak_ptr(cls), driver] {
        auto object = std::make_shared<RuntimeObject>(weakClass.lock());
        object->addMethod("stopAnimatingWithId:", [driver](const Value& identifier) -> platform::Result<Value> {
            if (auto self = driver.lock(); self && identifier.string())
                self->stopAnimatingWithId(*identifier.string());
            return Value();
        });
        object->addMethod("animateFrame:shouldStop:", [driver](const Value& stop) -> platform::Result<Value> {
            auto self = driver.lock();
            return Value(self ? self->animateFrame(CACurrentMediaTime(), stop.boolValue().value_or(false)) : true);
        });
        object->addMethod("handleDisplayLinkUpdate", [driver](const Value&) -> platform::Result<Value> {
            if (auto self = driver.lock())
                self->handleDisplayLinkUpdate();
            return Value();
        });
        return object;
    });
}

} // namespace

const std::shared_ptr<TNAnimationDriver>& TNAnimationDriver::shared()
{
    // Never destroyed: the QX driver may hold it and call it while the process exits.
    static const auto& instance = *new std::shared_ptr<TNAnimationDriver>([] {
        auto made = std::make_shared<TNAnimationDriver>(PassKey{});
        registerRuntimeClass(made);
        return made;
    }());
    return instance;
}

bool TNAnimationDriver::spansInterval(double elapsed, double interval)
{
    // An infinite interval (a rate of 0) is never spanned; a negative one always is.
    return std::isfinite(interval) && elapsed >= interval * (1 - kWholeFrameTolerance);
}

int TNAnimationDriver::framesSpanning(double duration, double frame)
{
    return std::max(1, int(std::ceil(duration * (1 - kWholeFrameTolerance) / frame)));
}

std::string TNAnimationDriver::startAnimatingWithFps(double fps, Block block)
{
    platform::check(platform::dispatch::isMainThread(), "TNAnimationDriver used off the main thread");
    std::string identifier = platform::foundation::UUID::random().uuidString();
    m_callbacks.insert_or_assign(identifier, std::make_shared<Entry>(Entry{fps, CACurrentMediaTime(), std::move(block)}));
    QXAnimationDriver::driver()->startAnimatingObject(shared_from_this());
    return identifier;
}

void TNAnimationDriver::stopAnimatingWithId(const std::string& identifier)
{
    m_callbacks.erase(identifier);
}

bool TNAnimationDriver::animateFrame(double, bool)
{
    tick();
    return m_callbacks.empty();
}

void TNAnimationDriver::handleDisplayLinkUpdate()
{
    tick();
}

void TNAnimationDriver::tick()
{
    const double now = CACurrentMediaTime();
    // The table as the tick began; each copy keeps its entry, and so its block, alive through its call.
    const std::vector<std::pair<std::string, std::shared_ptr<Entry>>> visit(m_callbacks.begin(), m_callbacks.end());
    for (const auto& [identifier, entry] : visit) {
        // Stopped earlier in this tick (or stopped and its identifier reused): not called.
        auto live = m_callbacks.find(identifier);
        if (live == m_callbacks.end() || live->second != entry)
            continue;
        const double interval = entry->fps == 0 ? std::numeric_limits<double>::infinity() : 1 / entry->fps;
        if (!spansInterval(now - entry->lastCall, interval))
            continue;
        entry->lastCall = now;
        if (!entry->block()) {
            auto ended = m_callbacks.find(identifier);
            if (ended != m_callbacks.end() && ended->second == entry)
                m_callbacks.erase(ended);
        }
    }
    if (m_callbacks.empty())
        QXAnimationDriver::driver()->stopAnimatingObject(this);
}

// QXPainterGlides: straight glides read from the media clock, the view redrawn on the driver's frames.
#include "QXPainterGlides.h"

#include <algorithm>
#include <cmath>

#include "platform/AppKit/View.h"

QXPainterGlides::~QXPainterGlides() = default;

double QXPainterGlides::valueAt(const Glide& glide, double now)
{
    // Testing the duration first keeps the division below away from zero, so a snapped or finished
    // glide reads as its target.
    if (glide.duration <= 0 || now >= glide.start + glide.duration)
        return glide.to;
    // A clock reading earlier than the start counts as no progress, so the value never falls
    // behind `from`.
    const double done = std::max(0.0, now - glide.start) / glide.duration;
    return glide.from + (glide.to - glide.from) * done;
}

void QXPainterGlides::glideTo(double value, const std::string& key, double seconds)
{
    value = std::clamp(value, 0.0, 1.0);
    const double now = QXAnimationDriver::now();
    auto found = m_glides.find(key);
    const double shown = found == m_glides.end() ? value : valueAt(found->second, now);
    // Scaling by the distance keeps the speed constant when a glide is redirected: shown at 0.25
    // and sent to 1 with 0.2 s, it takes 0.15 s.
    const double duration = seconds > 0 ? seconds * std::abs(value - shown) : 0;
    // Replacing the entry after `shown` was read lets the new glide start where the old one had
    // got to, without a jump.
    m_glides[key] = Glide {shown, value, now, duration};
    if (auto view = m_view.lock())
        view->setNeedsDisplay(true);
    if (duration > 0)
        QXAnimationDriver::driver()->startAnimatingObject(shared_from_this());
}

void QXPainterGlides::snap(double value, const std::string& key)
{
    glideTo(value, key, 0);
}

std::optional<double> QXPainterGlides::valueForKey(const std::string& key) const
{
    auto found = m_glides.find(key);
    if (found == m_glides.end())
        return std::nullopt;
    return valueAt(found->second, QXAnimationDriver::now());
}

bool QXPainterGlides::gliding() const
{
    const double now = QXAnimationDriver::now();
    return std::any_of(m_glides.begin(), m_glides.end(),
        [now](const auto& entry) { return now < entry.second.start + entry.second.duration; });
}

void QXPainterGlides::finishAll()
{
    // The entries stay in the map with no duration, so valueForKey() still answers, now with the
    // target.
    for (auto& [key, glide] : m_glides)
        glide.duration = 0;
    if (auto view = m_view.lock())
        view->setNeedsDisplay(true);
}

bool QXPainterGlides::animateFrame(double, bool shouldStop)
{
    if (shouldStop)
        finishAll();
    if (auto view = m_view.lock())
        view->setNeedsDisplay(true);
    return !gliding();
}

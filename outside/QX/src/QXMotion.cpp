// QXMotion: the channels' springs stepped on the driver's frames and their values set on the owner view.
#include "QXMotion.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>

#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"
#include "platform/Foundation/Check.h"

namespace {

// Moves a frame and an opacity towards their targets with damped springs, and writes the values to
// the owner view or, when there is none, to the window. Setting a target either places a channel
// at once or marks it gliding; a gliding motion joins the QXAnimationDriver, whose frames arrive
// in animateFrame() until no channel glides. Channels 0 to 3 are x, y, width and height, and 4 is
// opacity. The handler given to whenSettled() is run once, when nothing glides.
std::atomic<bool> s_ownerFieldMissing {false};

// Springs are stepped in slices of at most this, so a late frame cannot blow a stiff spring up.
constexpr double kStepSeconds = 1.0 / 960;
// Settled: within a hundredth of a point (or of full opacity), nearly at rest.
constexpr double kSettledDistance = 0.01;
constexpr double kSettledSpeed = 0.1;
// A frame arriving after a long pause steps at most this much time.
constexpr double kLongestFrame = 0.1;

} // namespace

std::shared_ptr<QXMotion> QXMotion::create(const std::shared_ptr<platform::appkit::View>& owner)
{
    return std::make_shared<QXMotion>(PassKey {}, owner);
}

std::shared_ptr<QXMotion> QXMotion::createForWindow(const std::shared_ptr<platform::appkit::Window>& window)
{
    auto motion = std::make_shared<QXMotion>(PassKey {}, nullptr, window);
    // Seeding also ends the fresh state, so the first target frame can glide from where the window
    // stands instead of being placed.
    if (window)
        motion->seedFrame(window->frame());
    return motion;
}

QXMotion::QXMotion(PassKey, const std::shared_ptr<platform::appkit::View>& owner,
    const std::shared_ptr<platform::appkit::Window>& window)
    : m_owner(owner)
    , m_window(window)
{
    for (auto& channel : m_channels)
        channel.spring = defaultSpring();
    // Starts from the alpha the view or window already has, so a first fade begins at what is on
    // screen; with neither it is 1.
    auto& opacity = m_channels[indexOf(kOpacity)];
    opacity.value = opacity.target = owner ? owner->alphaValue() : window ? window->alphaValue() : 1;
}

QXMotion::~QXMotion() = default;

QXSpring QXMotion::defaultSpring()
{
    return QXSpringMake(0.25, 0.9);
}

int QXMotion::indexOf(Channels channel)
{
    // The bit's position is the index: 4 gives 2, the width. A mask of several bits has to be
    // refused, since counting zeros would quietly pick its lowest one.
    platform::check(
        std::has_single_bit(channel) && channel <= kOpacity, "a motion channel is one of the bits 1 to 16");
    return std::countr_zero(channel);
}

platform::runtime::HookSlot<void(QXMotion&)>& QXMotion::markFreshSlot()
{
    static auto& slot = *new platform::runtime::HookSlot<void(QXMotion&)>(
        "markFresh", [](QXMotion& motion) { motion.setFresh(true); });
    return slot;
}

void QXMotion::setTargetFrame(CGRect frame, Channels gliding)
{
    // A fresh motion has nowhere to glide from: its first frame places it.
    if (m_fresh)
        gliding = 0;
    m_fresh = false;
    const double values[4] = {frame.origin.x, frame.origin.y, frame.size.width, frame.size.height};
    Channels jumped = 0;
    for (int index = 0; index < 4; ++index) {
        const Channels channel = Channels(1) << index;
        auto& state = m_channels[index];
        state.target = values[index];
        if (gliding & channel) {
            // A channel passing through its target still has velocity and goes on gliding, so a
            // new target does not stop it dead.
            state.gliding = state.value != state.target || state.velocity != 0;
        } else {
            state.value = state.target;
            state.velocity = 0;
            state.gliding = false;
            jumped |= channel;
        }
    }
    if (jumped)
        apply(jumped);
    startIfMoving();
}

void QXMotion::setTarget(double value, Channels channel, bool gliding)
{
    if (channel & kFrameChannels) {
        // The other three fields are filled from the targets, not from the moving values. Not
        // being in the gliding mask, they are placed there at once by setTargetFrame().
        CGRect frame = targetFrame();
        double* fields[4] = {&frame.origin.x, &frame.origin.y, &frame.size.width, &frame.size.height};
        *fields[indexOf(channel)] = value;
        setTargetFrame(frame, gliding ? channel : 0);
        return;
    }
    auto& state = m_channels[indexOf(channel)];
    // Only opacity gets here, so the target is kept within 0 to 1: 1.5 becomes 1.
    state.target = std::clamp(value, 0.0, 1.0);
    if (gliding && state.value != state.target) {
        state.gliding = true;
        startIfMoving();
        return;
    }
    state.value = state.target;
    state.velocity = 0;
    state.gliding = false;
    apply(channel);
}

double QXMotion::targetValueForChannel(Channels channel) const
{
    return m_channels[indexOf(channel)].target;
}

double QXMotion::valueForChannel(Channels channel) const
{
    return m_channels[indexOf(channel)].value;
}

CGRect QXMotion::targetFrame() const
{
    return CGRectMake(m_channels[0].target, m_channels[1].target, m_channels[2].target, m_channels[3].target);
}

void QXMotion::setSpring(const QXSpring& spring, Channels channels)
{
    for (int index = 0; index < 5; ++index)
        if (channels & (Channels(1) << index))
            m_channels[index].spring = spring;
}

void QXMotion::finishChannels(Channels channels)
{
    Channels finished = 0;
    for (int index = 0; index < 5; ++index) {
        auto& state = m_channels[index];
        if (!(channels & (Channels(1) << index)) || !state.gliding)
            continue;
        state.value = state.target;
        state.velocity = 0;
        state.gliding = false;
        finished |= Channels(1) << index;
    }
    // Applied before the handler runs, so that the handler finds the view or window at its final
    // values.
    if (finished)
        apply(finished);
    runSettledIfResting();
}

void QXMotion::whenSettled(std::function<void()> done)
{
    // Replaces a handler still waiting, which is then not run. With nothing gliding the new one
    // runs before this returns.
    m_settled = std::move(done);
    runSettledIfResting();
}

void QXMotion::runSettledIfResting()
{
    if (moving() || !m_settled)
        return;
    // Taken first: `done` may ask for the next one.
    auto done = std::move(m_settled);
    // A moved-from std::function is left in an unspecified state, so it is emptied here for the
    // test above to hold next time.
    m_settled = nullptr;
    done();
}

void QXMotion::seedFrame(CGRect frame)
{
    const double values[4] = {frame.origin.x, frame.origin.y, frame.size.width, frame.size.height};
    for (int index = 0; index < 4; ++index) {
        auto& state = m_channels[index];
        // Only recorded, without apply(): the frame is taken as the place where the owner already
        // is.
        state.value = state.target = values[index];
        state.velocity = 0;
        state.gliding = false;
    }
    m_fresh = false;
}

bool QXMotion::moving() const
{
    return std::any_of(
        m_channels.begin(), m_channels.end(), [](const Channel& state) { return state.gliding; });
}

void QXMotion::cancel()
{
    // Freezes each channel where it is now, unlike finishChannels(), which jumps to the targets.
    // The waiting handler is dropped unrun.
    for (auto& state : m_channels) {
        state.target = state.value;
        state.velocity = 0;
        state.gliding = false;
    }
    QXAnimationDriver::driver()->stopAnimatingObject(this);
    m_lastFrameTime.reset();
    m_settled = nullptr;
}

std::shared_ptr<platform::appkit::View> QXMotion::fieldNamed(std::string_view name) const
{
    // The flag is shared by all motions: once set for "_owner", this answers null for each of
    // them, while apply() goes on using the owner. It guards no other data, so relaxed order is
    // enough.
    if (name != "_owner" || s_ownerFieldMissing.load(std::memory_order_relaxed))
        return nullptr;
    return owner();
}

void QXMotion::setFieldMissing(std::string_view name, bool missing)
{
    if (name == "_owner")
        s_ownerFieldMissing.store(missing, std::memory_order_relaxed);
}

void QXMotion::startIfMoving()
{
    if (!moving())
        return;
    auto& driver = *QXAnimationDriver::driver();
    // A motion already on the driver keeps its last frame time, so a new target in mid-glide does
    // not lose the time since that frame.
    if (!driver.isAnimatingObject(this)) {
        // Time is counted from now, not from whenever the driver last ran.
        m_lastFrameTime = QXAnimationDriver::now();
        driver.startAnimatingObject(shared_from_this());
    }
}

bool QXMotion::animateFrame(double frameTime, bool shouldStop)
{
    // A stop lands the channels on their targets and runs the waiting handler, then answers true
    // as a finished glide does.
    if (shouldStop) {
        finishChannels(kAllChannels);
        m_lastFrameTime.reset();
        return true;
    }
    // Without an earlier time the first frame counts as 0 seconds. A gap of 0.5 seconds is cut to
    // 0.1, and a time that runs backwards gives 0.
    const double elapsed = std::clamp(frameTime - m_lastFrameTime.value_or(frameTime), 0.0, kLongestFrame);
    m_lastFrameTime = frameTime;
    Channels changed = 0;
    for (int index = 0; index < 5; ++index) {
        auto& state = m_channels[index];
        if (!state.gliding)
            continue;
        const auto& spring = state.spring;
        // A mass of zero or less counts as 1, which keeps the division below defined.
        const double mass = spring.mass > 0 ? spring.mass : 1;
        // A frame of 1/60 second takes about 16 slices, the longest one of 0.1 second about 96;
        // the last slice may be shorter.
        for (double left = elapsed; left > 0; left -= kStepSeconds) {
            const double step = std::min(left, kStepSeconds);
            const double force
                = -spring.stiffness * (state.value - state.target) - spring.damping * state.velocity;
            // Velocity is updated first and the new velocity moves the value, which keeps the
            // spring steadier than the reverse order. With stiffness 100, no damping, mass 1,
            // value 0 and target 10, the force is 1000: one slice adds about 1.04 to the velocity
            // and 0.0011 to the value.
            state.velocity += force / mass * step;
            state.value += state.velocity * step;
        }
        // Both bounds are needed: a spring swinging through its target is close but fast, and one
        // at its turning point is slow but far away.
        if (std::abs(state.value - state.target) < kSettledDistance
            && std::abs(state.velocity) < kSettledSpeed) {
            // Lands exactly on the target, so that a later comparison of value and target finds
            // them equal.
            state.value = state.target;
            state.velocity = 0;
            state.gliding = false;
        }
        changed |= Channels(1) << index;
    }
    if (changed)
        apply(changed);
    if (moving())
        return false;
    m_lastFrameTime.reset();
    runSettledIfResting();
    return true;
}

void QXMotion::apply(Channels changed)
{
    // A spring can overshoot a small target, so a width of -3 is applied as 0. The channel keeps
    // its -3, and the swing back goes on undisturbed.
    const CGRect frame = CGRectMake(m_channels[0].value, m_channels[1].value,
        std::max(0.0, m_channels[2].value), std::max(0.0, m_channels[3].value));
    const double opacity = std::clamp(m_channels[4].value, 0.0, 1.0);
    if (auto view = owner()) {
        if (changed & kFrameChannels)
            view->setFrame(frame);
        if (changed & kOpacity)
            view->setAlphaValue(opacity);
    } else if (auto window = m_window.lock()) {
        if (changed & kFrameChannels)
            // The motion's own step: past any override of setFrame, which is for frames set from outside.
            window->Window::setFrame(frame, true);
        if (changed & kOpacity)
            window->setAlphaValue(opacity);
    }
}

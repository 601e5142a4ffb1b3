// QXMotion: a view's frame and opacity carried to their targets on springs, one channel each, frame by frame.
#pragma once

// Main thread only. Five channels: x 1, y 2, width 4, height 8 (mask 15,
// the frame) and opacity 16. A target set gliding moves its channel on the
// channel's spring, on the shared animation driver's frames, and sets the
// owner view's frame or alpha each frame; a target set without gliding
// jumps there at once. A fresh motion (made, or marked fresh again) has no
// place yet: its first frame target jumps, whatever the gliding mask, and
// places it; seedFrame() places it without moving anything. While a channel
// glides the motion is moving() and held by the driver, which lets it go
// once every channel has settled (or at once, finished, while the driver
// asks for little animation).
//
//     auto& motion = view->vlHelper().motion();
//     motion.setTargetFrame(CGRectMake(0, 40, 200, 24), QXMotion::kFrameChannels);   // glides on the spring

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/Foundation/Geometry.h"
#include "platform/ObjectRuntime/HookSlot.h"

#include "QXAnimationDriver.h"
#include "QXSpring.h"

namespace platform::appkit {
class View;
class Window;
}

class QXMotion : public QXAnimationTarget, public std::enable_shared_from_this<QXMotion> {
    struct PassKey { };

public:
    using Channels = uint32_t;
    static constexpr Channels kX = 1;
    static constexpr Channels kY = 2;
    static constexpr Channels kWidth = 4;
    static constexpr Channels kHeight = 8;
    static constexpr Channels kOpacity = 16;
    static constexpr Channels kFrameChannels = kX | kY | kWidth | kHeight;
    static constexpr Channels kAllChannels = kFrameChannels | kOpacity;

    // The owner is held weakly: the view owns its motion through its element.
    static std::shared_ptr<QXMotion> create(const std::shared_ptr<platform::appkit::View>& owner);
    // A window motion: the frame channels carry the window's frame (screen
    // coordinates), the opacity its alpha. Held weakly likewise.
    static std::shared_ptr<QXMotion> createForWindow(const std::shared_ptr<platform::appkit::Window>& window);
    QXMotion(PassKey, const std::shared_ptr<platform::appkit::View>& owner,
        const std::shared_ptr<platform::appkit::Window>& window = nullptr);
    ~QXMotion() override;

    // The runtime's spring for frames and fades: response 0.25 s, damping ratio 0.9.
    static QXSpring defaultSpring();

    // The frame channels in `gliding` move there on their springs, the others jump.
    void setTargetFrame(CGRect frame, Channels gliding);
    // One channel (a single bit); opacity is clamped to 0…1.
    void setTarget(double value, Channels channel, bool gliding);
    double targetValueForChannel(Channels channel) const;
    // The value the channel shows now.
    double valueForChannel(Channels channel) const;
    CGRect targetFrame() const;
    void setSpring(const QXSpring& spring, Channels channels);

    // The channels jump to their targets and stop.
    void finishChannels(Channels channels);
    // Places the motion at `frame` at rest: no glide, no longer fresh.
    void seedFrame(CGRect frame);
    bool fresh() const { return m_fresh; }
    // Makes the motion fresh again, through the "markFresh" slot, which the application may fill.
    void markFresh() { markFreshSlot()(*this); }
    static platform::runtime::HookSlot<void(QXMotion&)>& markFreshSlot();
    // The original of markFresh().
    void setFresh(bool fresh) { m_fresh = fresh; }
    // Whether any channel is still on its way.
    bool moving() const;
    // Every channel stops where it is now, its target with it; a pending whenSettled() is dropped.
    void cancel();
    // Runs `done` once, when the motion next comes to rest by settling or
    // being finished (at once when it is at rest). A later call replaces it.
    void whenSettled(std::function<void()> done);

    std::shared_ptr<platform::appkit::View> owner() const { return m_owner.lock(); }
    // "_owner", read by name unless switched off (for code that must do without it).
    std::shared_ptr<platform::appkit::View> fieldNamed(std::string_view name) const;
    static void setFieldMissing(std::string_view name, bool missing);

    bool animateFrame(double frameTime, bool shouldStop) override;

private:
    struct Channel {
        double value = 0;
        double target = 0;
        double velocity = 0;
        QXSpring spring;
        bool gliding = false;
    };
    static int indexOf(Channels channel);
    void startIfMoving();
    void runSettledIfResting();
    void apply(Channels changed);

    std::weak_ptr<platform::appkit::View> m_owner;
    std::weak_ptr<platform::appkit::Window> m_window;
    std::array<Channel, 5> m_channels;
    std::optional<double> m_lastFrameTime;
    std::function<void()> m_settled;
    bool m_fresh = true;
};

// QXPainterGlides: the values an element hands its painters, each gliding between 0 and 1 over its painter's
// glide time.
#pragma once

// Main thread only. A glide runs in a straight line from the value shown
// when it was asked for to the new one, over the glide time scaled by the
// distance (a full glide from 0 to 1 takes the whole time). While any glide
// runs, the shared animation driver marks the view for display every frame.
// A snapped value is shown at once.
//
//     glides->glideTo(1, "qxBackPainter", 0.2);
//     double shown = glides->valueForKey("qxBackPainter");   // 0.5 after 0.1 s

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "QXAnimationDriver.h"

namespace platform::appkit {
class View;
}

class QXPainterGlides : public QXAnimationTarget, public std::enable_shared_from_this<QXPainterGlides> {
public:
    explicit QXPainterGlides(const std::shared_ptr<platform::appkit::View>& view)
        : m_view(view)
    {
    }
    ~QXPainterGlides() override;

    // `seconds` not positive snaps.
    void glideTo(double value, const std::string& key, double seconds);
    void snap(double value, const std::string& key);
    // The value shown now; none for a key never given one.
    std::optional<double> valueForKey(const std::string& key) const;
    bool gliding() const;
    // Every glide ends at its target now.
    void finishAll();

    bool animateFrame(double frameTime, bool shouldStop) override;

private:
    struct Glide {
        double from = 0;
        double to = 0;
        double start = 0;
        double duration = 0;
    };
    static double valueAt(const Glide& glide, double now);

    std::weak_ptr<platform::appkit::View> m_view;
    std::map<std::string, Glide> m_glides;
};

// QXTransition: how a markup view comes in when it is inserted and goes when it is removed or hidden, and the box
// that carries one through a view's info.
#pragma once

// Values, any thread. An effect describes the displaced end of the motion:
// an insertion starts there and springs to rest, a removal ends there. Edges
// displace by the view's own width (leading, trailing) or height (top,
// bottom); the offset is in points, positive x to the right and positive y
// downwards on screen whatever the superview's flipping. Without a custom
// animation both directions use response 0.3 s, damping ratio 1.
//
//     auto transition = QXTransition::push(QXEdge::leading).combined(QXTransition::opacity());
//     node.transition(transition);   // "qxTransition" and "qxWantsLayer"

#include <optional>
#include <string>
#include <vector>

#include "platform/Foundation/Geometry.h"
#include "platform/Foundation/ObjectValue.h"

enum class QXEdge : int { top = 0, leading = 1, bottom = 2, trailing = 3 };

// Top and bottom swap, leading and trailing swap.
QXEdge QXEdgeOpposite(QXEdge edge);

// A spring by response (seconds) and damping ratio.
struct QXAnimation {
    CGFloat response = 0.3;
    CGFloat damping = 1.0;

    friend bool operator==(const QXAnimation&, const QXAnimation&) = default;
};

struct QXTransition {
    struct Effect {
        bool opacity = false;
        std::vector<QXEdge> edges;
        CGSize offset = CGSizeZero;
        CGFloat scale = 1;

        // No fade, no edges, zero offset and scale exactly 1.
        bool isIdentity() const;
        // Edges, a non-zero offset or a scale other than 1.
        bool hasGeometry() const;
        // While Reduce Motion is on, an effect that moves or scales becomes a
        // plain fade; otherwise the effect as it is.
        Effect reducedForMotion(bool reduceMotion) const;
        // The same, with the system's Reduce Motion setting.
        Effect reducedForMotion() const;

        friend bool operator==(const Effect& a, const Effect& b)
        {
            return a.opacity == b.opacity && a.edges == b.edges && CGSizeEqualToSize(a.offset, b.offset)
                && a.scale == b.scale;
        }
    };

    Effect insertion;
    Effect removal;
    std::optional<QXAnimation> customAnimation;

    static QXTransition identity() { return {}; }
    static QXTransition opacity();
    // Fades and moves in from `edge`, fades and moves out towards its opposite.
    static QXTransition push(QXEdge edge);
    // Effect by effect: fades or-ed, the receiver's edges then the other's,
    // offsets added, scales multiplied; the receiver's custom animation, else the other's.
    QXTransition combined(const QXTransition& other) const;
    // The custom animation, else response 0.3, damping 1.
    QXAnimation animation() const { return customAnimation.value_or(QXAnimation{}); }

    friend bool operator==(const QXTransition&, const QXTransition&) = default;
};

// Carries a transition through the info ("qxTransition") and as a view's
// associated object. Made only with a transition.
class QXMarkupTransitionBox final : public platform::foundation::ObjectValue {
public:
    explicit QXMarkupTransitionBox(QXTransition transition) : m_transition(std::move(transition)) { }

    const QXTransition& transition() const { return m_transition; }

    std::string objectTypeName() const override { return "QXMarkupTransitionBox"; }
    bool isEqualToObject(const platform::foundation::ObjectValue& other) const override;
    size_t objectHash() const override;

private:
    const QXTransition m_transition;
};

// What the transition modifier installs before it writes its keys (the
// transitions' method exchanges, once per process); the views' library hands
// it in. Main thread.
void installTransitionSwizzles();
void setTransitionSwizzlesInstaller(void (*installer)());
// Back to "never installed". Main thread.
void resetTransitionSwizzlesForTesting();

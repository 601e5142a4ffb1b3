// QXTransition: the effects' constructors and combination, the reduced effect, the box, and the once-only installer.
#include "QXTransition.h"

#include <functional>

#include "platform/AppKit/Workspace.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/Check.h"

QXEdge QXEdgeOpposite(QXEdge edge)
{
    switch (edge) {
    case QXEdge::top:
        return QXEdge::bottom;
    case QXEdge::bottom:
        return QXEdge::top;
    case QXEdge::leading:
        return QXEdge::trailing;
    case QXEdge::trailing:
        return QXEdge::leading;
    }
    // Reached only by a value outside the four enumerators, such as a cast integer, which comes
    // back unchanged.
    return edge;
}

bool QXTransition::Effect::isIdentity() const
{
    return !opacity && !hasGeometry();
}

bool QXTransition::Effect::hasGeometry() const
{
    // The edge list is tested for presence, not for its net effect, so leading and trailing
    // together still count; offsets of 5 and -5, once combined, do not.
    return !edges.empty() || offset.width != 0 || offset.height != 0 || scale != 1;
}

QXTransition::Effect QXTransition::Effect::reducedForMotion(bool reduceMotion) const
{
    // An identity or a plain fade leaves here untouched, so reducing never gives an identity a
    // fade.
    if (!reduceMotion || !hasGeometry())
        return *this;
    // The fade is switched on even for an effect that only moved or scaled, so the change still
    // shows.
    return Effect{true, {}, CGSizeZero, 1};
}

QXTransition::Effect QXTransition::Effect::reducedForMotion() const
{
    return reducedForMotion(platform::appkit::Workspace::shared().accessibilityDisplayShouldReduceMotion());
}

QXTransition QXTransition::opacity()
{
    QXTransition transition;
    transition.insertion.opacity = true;
    transition.removal.opacity = true;
    return transition;
}

QXTransition QXTransition::push(QXEdge edge)
{
    QXTransition transition;
    transition.insertion = Effect{true, {edge}, CGSizeZero, 1};
    // With leading, the view enters from leading and leaves by trailing, so both motions run the
    // same way.
    transition.removal = Effect{true, {QXEdgeOpposite(edge)}, CGSizeZero, 1};
    return transition;
}

namespace {

QXTransition::Effect combine(const QXTransition::Effect& a, const QXTransition::Effect& b)
{
    QXTransition::Effect effect;
    effect.opacity = a.opacity || b.opacity;
    effect.edges = a.edges;
    // Duplicates and order are kept: push(top) combined with itself holds {top, top} for the
    // insertion. Equality compares the lists in order, so a.combined(b) can differ from
    // b.combined(a).
    effect.edges.insert(effect.edges.end(), b.edges.begin(), b.edges.end());
    effect.offset = CGSizeMake(a.offset.width + b.offset.width, a.offset.height + b.offset.height);
    // Two scales of 0.5 give 0.25; the identity's 1 leaves the other's scale as it is.
    effect.scale = a.scale * b.scale;
    return effect;
}

} // namespace

QXTransition QXTransition::combined(const QXTransition& other) const
{
    return QXTransition{combine(insertion, other.insertion), combine(removal, other.removal),
        customAnimation ? customAnimation : other.customAnimation};
}

bool QXMarkupTransitionBox::isEqualToObject(const platform::foundation::ObjectValue& other) const
{
    auto* box = dynamic_cast<const QXMarkupTransitionBox*>(&other);
    return box && box->m_transition == m_transition;
}

size_t QXMarkupTransitionBox::objectHash() const
{
    // Only part of the insertion is hashed, all of it also compared by isEqualToObject, so equal
    // boxes hash alike. push(top) and push(leading) collide, which is allowed, and equality tells
    // them apart.
    size_t hash = std::hash<bool>()(m_transition.insertion.opacity) ^ (m_transition.insertion.edges.size() << 1);
    return hash ^ (std::hash<double>()(m_transition.insertion.scale) << 3);
}

namespace {

bool& transitionSwizzlesInstalled()
{
    static bool installed = false;
    return installed;
}

void (*&transitionSwizzlesInstaller())()
{
    static void (*installer)() = nullptr;
    return installer;
}

} // namespace

void installTransitionSwizzles()
{
    platform::check(platform::dispatch::isMainThread(), "the transitions installed off the main thread");
    if (transitionSwizzlesInstalled())
        return;
    // Set before the installer runs, so a nested call returns at once, and set even when there is
    // no installer yet, which lets a later setTransitionSwizzlesInstaller see that installation
    // was already asked for.
    transitionSwizzlesInstalled() = true;
    if (auto installer = transitionSwizzlesInstaller())
        installer();
}

void setTransitionSwizzlesInstaller(void (*installer)())
{
    platform::check(platform::dispatch::isMainThread(), "the transitions handed in off the main thread");
    transitionSwizzlesInstaller() = installer;
    // The installation was asked for before this installer arrived, so it runs now rather than
    // waiting for another call.
    if (installer && transitionSwizzlesInstalled())
        installer();
}

void resetTransitionSwizzlesForTesting()
{
    platform::check(platform::dispatch::isMainThread(), "the transitions reset off the main thread");
    // The installer pointer stays, so the next installTransitionSwizzles runs it again.
    transitionSwizzlesInstalled() = false;
}

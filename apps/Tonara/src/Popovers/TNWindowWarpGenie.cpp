// TNWindowWarpGenie: the warp functions found at run time, the side and shrink meshes, the tip masks, the mirrors on
// other displays, and the receiving view's squash.
#include "TNWindowWarpGenie.h"

#include <algorithm>
#include <cmath>
#include <dlfcn.h>
#include <numbers>

#include "platform/AppKit/Screen.h"
#include "platform/AppKit/ScreenSpaces.h"
#include "platform/AppKit/VisualEffectView.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/Foundation/Check.h"
#include "platform/QuartzCore/KeyframeAnimation.h"
#include "platform/QuartzCore/LayerHost.h"
#include "platform/QuartzCore/MediaTime.h"
#include "platform/QuartzCore/Transaction.h"

#ifndef TN_WINDOW_WARP_LIBRARY
#error "TN_WINDOW_WARP_LIBRARY names the library of the window server's private warp calls"
#endif

using platform::appkit::View;
using platform::appkit::Window;
using platform::graphics::Bitmap;
using platform::graphics::Color;
using platform::quartz::GradientLayer;
using platform::quartz::Layer;
using platform::quartz::Transaction;

namespace {

using MainConnectionID = int (*)();
using SetWindowWarp = int (*)(int connection, uint32_t window, int columns, int rows, const TNWindowWarpGenie::WarpPoint* mesh);

// One lookup shared by every genie. `library` chooses the path and symbol and is read only while
// looking, so a change to it counts only once `looked` is false again.
struct WarpFunctions {
    bool looked = false;
    MainConnectionID mainConnectionID = nullptr;
    SetWindowWarp setWindowWarp = nullptr;
    TNWindowWarpGenie::WarpLibrary library = TNWindowWarpGenie::WarpLibrary::Present;
};

WarpFunctions& warpFunctions()
{
    static WarpFunctions functions;
    if (functions.looked)
        return functions;
    // Set before anything can fail, so a missing library or symbol is not searched for again on
    // every call. The handle from dlopen() is never closed, which keeps both function pointers
    // valid.
    functions.looked = true;
    // Both paths are the build's; a missing library is one whose name the build made up beside the real one.
    const char* path = functions.library == TNWindowWarpGenie::WarpLibrary::Missing ? TN_WINDOW_WARP_LIBRARY ".absent"
                                                                                    : TN_WINDOW_WARP_LIBRARY;
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return functions;
    void* connection = dlsym(library, "SLSMainConnectionID");
    void* warp = dlsym(library,
        functions.library == TNWindowWarpGenie::WarpLibrary::SymbolMissing ? "SLSSetWindowWarpAbsent" : "SLSSetWindowWarp");
    // Kept only as a pair: one without the other cannot warp anything.
    if (connection && warp) {
        functions.mainConnectionID = reinterpret_cast<MainConnectionID>(connection);
        functions.setWindowWarp = reinterpret_cast<SetWindowWarp>(warp);
    }
    return functions;
}

bool s_enabled = false;

// Eases from 0 to 1 with no slope at either end: 0.25 gives 0.15625 and 0.5 gives 0.5. The clamp
// lets callers pass a phase that has not begun or is already over, such as (p - 0.4) / 0.6 at p =
// 0.
double smoothstep(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// The height at which AppKit's upward y is turned over into the mesh's downward y, counted from
// the top of the first screen. With a top of 900, a window from y 100 to 400 has its upper edge at
// 500.
double primaryMaxY()
{
    const auto screens = platform::appkit::Screen::screens();
    return screens.empty() ? 0 : CGRectGetMaxY(screens.front()->frame());
}

// The counterpart of sendMesh(): an empty mesh in place of a grid. False when the functions were
// not found or the call returns something other than 0.
bool removeWarp(uint32_t windowNumber)
{
    WarpFunctions& functions = warpFunctions();
    if (!functions.setWindowWarp)
        return false;
    return functions.setWindowWarp(functions.mainConnectionID(), windowNumber, 0, 0, nullptr) == 0;
}

// The visible effect views that blend with what lies behind the window; their subviews are not searched.
void collectBehindWindowEffects(const std::shared_ptr<View>& view, std::vector<std::shared_ptr<platform::appkit::VisualEffectView>>& found)
{
    for (const auto& subview : view->subviews()) {
        // Hidden views have to be left out because makeMirrors() hides everything found and then
        // shows all of it again; a view that was hidden before would come out visible.
        if (subview->isHidden())
            continue;
        if (auto effect = std::dynamic_pointer_cast<platform::appkit::VisualEffectView>(subview);
            effect && effect->blendingMode() == platform::appkit::VisualEffectBlendingMode::BehindWindow) {
            found.push_back(effect);
            continue;
        }
        collectBehindWindowEffects(subview, found);
    }
}

// Looks at the direct sublayers of each visible view's layer. The view is kept beside its host
// because the host's frame is in that view's coordinates, and makeMirrors() needs the view to
// convert it to the window's.
void collectLayerHosts(const std::shared_ptr<View>& view, std::vector<std::pair<std::shared_ptr<platform::quartz::LayerHost>, std::shared_ptr<View>>>& found)
{
    if (view->isHidden())
        return;
    if (const auto& layer = view->layer()) {
        for (const auto& sublayer : layer->sublayers())
            if (auto host = std::dynamic_pointer_cast<platform::quartz::LayerHost>(sublayer))
                found.emplace_back(host, view);
    }
    for (const auto& subview : view->subviews())
        collectLayerHosts(subview, found);
}

// An 8-bit mask of the snapshot's alpha, faint pixels strengthened so that the copied material shows under them too.
std::optional<Bitmap> alphaMaskOf(const Bitmap& snapshot)
{
    auto made = Bitmap::create(snapshot.width(), snapshot.height(), platform::graphics::PixelFormat::Alpha8);
    if (!made)
        return std::nullopt;
    Bitmap mask = std::move(*made);
    uint8_t* row = mask.mutableData();
    for (int y = 0; y < snapshot.height(); ++y, row += mask.stride()) {
        for (int x = 0; x < snapshot.width(); ++x) {
            const int v = snapshot.pixel(x, y).alpha;
            // An alpha of 10 becomes 50 and 50 becomes 250; from 51 up the mask is fully opaque.
            // Clear pixels stay 0, so the material keeps the outline of the content.
            row[x] = v <= 50 ? uint8_t(5 * v) : uint8_t(255);
        }
    }
    mask.didWritePixels();
    return mask;
}

// A layer's transform works about its anchor point, so the translation makes up for scaling about
// `pivot` instead. With the anchor at 50, the pivot at 0 and sx = 1.1, m41 is 5, and the pivot's
// offset of -50 goes to -55 + 5 = -50: it does not move.
CATransform3D scaleAbout(double sx, double sy, CGPoint pivot, CGPoint anchor)
{
    CATransform3D t = CATransform3DIdentity;
    t.m11 = sx;
    t.m22 = sy;
    t.m41 = (pivot.x - anchor.x) * (1 - sx);
    t.m42 = (pivot.y - anchor.y) * (1 - sy);
    return t;
}

} // namespace

bool TNWindowWarpGenie::isEnabled()
{
    return s_enabled;
}

void TNWindowWarpGenie::setEnabled(bool enabled)
{
    s_enabled = enabled;
}

bool TNWindowWarpGenie::warpFunctionsAvailable()
{
    // The first call does the lookup, so it may load the library.
    return warpFunctions().setWindowWarp != nullptr;
}

void TNWindowWarpGenie::setWarpLibraryForTesting(WarpLibrary library)
{
    WarpFunctions& functions = warpFunctions();
    // Resetting the whole record clears `looked` and both pointers; the next use then searches
    // again with the library chosen here.
    functions = WarpFunctions{};
    functions.library = library;
}

std::shared_ptr<TNWindowWarpGenie> TNWindowWarpGenie::create(const std::shared_ptr<Window>& window, CGPoint target, double duration)
{
    // The comparison is written as !(duration > 0) so that a NaN is refused as well as zero and
    // negative values; tick() divides by the duration.
    if (!window || !warpFunctionsAvailable() || !window->isVisible() || !(duration > 0) || !window->screen())
        return nullptr;
    auto genie = std::make_shared<TNWindowWarpGenie>(PassKey{}, window, target, duration);
    // The mesh for progress 0 maps the window onto its own place, so sending it tests the call
    // without a visible change. If it is refused there is no genie, and the caller learns so
    // before any shadow, alpha or mouse setting has been touched.
    genie->computeMesh(0);
    if (!genie->sendMesh(genie->m_windowNumber))
        return nullptr;
    return genie;
}

TNWindowWarpGenie::TNWindowWarpGenie(PassKey, const std::shared_ptr<Window>& window, CGPoint target, double duration)
    : m_window(window)
    , m_windowNumber(window->windowNumber())
    , m_duration(duration)
    , m_appKitTarget(target)
{
    // From here on the geometry is in screen coordinates with y downwards, as the mesh needs.
    // `m_appKitTarget` keeps the unconverted point for makeMirrors(), which compares it with
    // AppKit frames.
    const double top = primaryMaxY();
    const CGRect frame = window->frame();
    m_origin = CGPointMake(CGRectGetMinX(frame), top - CGRectGetMaxY(frame));
    m_size = frame.size;
    m_target = CGPointMake(target.x, top - target.y);

    const CGRect w = CGRectMake(m_origin.x, m_origin.y, m_size.width, m_size.height);
    // How far the target lies beyond the top, bottom, left and right edge; negative means it is on
    // the window's side of that edge. The index of the largest becomes a Side, so this order must
    // match that enum's.
    const double distances[4] = {CGRectGetMinY(w) - m_target.y, m_target.y - CGRectGetMaxY(w), CGRectGetMinX(w) - m_target.x,
        m_target.x - CGRectGetMaxX(w)};
    m_near = *std::max_element(std::begin(distances), std::end(distances));
    // The target is inside the window or on its edge, so there is no side to pour towards. The
    // window shrinks to the point instead, and since that bends it both ways it needs a full grid.
    if (m_near <= 0) {
        m_near = m_far = 0;
        m_columns = m_rows = 32;
    } else {
        const int index = int(std::find(std::begin(distances), std::end(distances), m_near) - std::begin(distances));
        m_side = Side(index);
        double centre = 0;
        // A window spanning y 200 to 500 with the target at y 50 above it has a near distance of
        // 150 and a far one of 450. Across the direction of travel the shape is a straight line
        // between two edges, so two points are enough there, while the 32 along it draw the curve.
        if (*m_side == Side::Up || *m_side == Side::Down) {
            m_far = m_near + m_size.height;
            m_crossMin = CGRectGetMinX(w);
            m_crossMax = CGRectGetMaxX(w);
            centre = m_target.x;
            m_columns = 2;
            m_rows = 32;
        } else {
            m_far = m_near + m_size.width;
            m_crossMin = CGRectGetMinY(w);
            m_crossMax = CGRectGetMaxY(w);
            centre = m_target.y;
            m_columns = 32;
            m_rows = 2;
        }
        // The mouth at the target is 20 points wide, or as wide as the window if that is narrower:
        // a window 12 across gets 6 to either side of the centre.
        const double half = std::min(m_crossMax - m_crossMin, 20.0) / 2;
        m_targetCrossMin = centre - half;
        m_targetCrossMax = centre + half;
    }
    m_mesh.assign(size_t(m_columns) * size_t(m_rows), WarpPoint{});
}

TNWindowWarpGenie::~TNWindowWarpGenie()
{
    // Only the link is stopped here. The warp, masks, shadow, mouse setting and alpha are put back
    // by restore(), which has to be called while the window still exists.
    if (m_displayLink)
        m_displayLink->invalidate();
}

// The mesh holds a place in the window and a place on the screen for each point, so the same one
// serves a mirror of equal size wherever that mirror stands; only the window number differs.
bool TNWindowWarpGenie::sendMesh(uint32_t windowNumber) const
{
    WarpFunctions& functions = warpFunctions();
    if (!functions.setWindowWarp)
        return false;
    return functions.setWindowWarp(functions.mainConnectionID(), windowNumber, m_columns, m_rows, m_mesh.data()) == 0;
}

void TNWindowWarpGenie::computeMesh(double progress)
{
    if (m_side)
        computeSideMesh(progress);
    else
        computeShrinkMesh(progress);
}

void TNWindowWarpGenie::computeSideMesh(double p)
{
    // Two phases: `a` pinches the window towards the target during the first 40% of the run, then
    // `b` slides it in during the remaining 60%.
    const double a = smoothstep(p / 0.4);
    const double b = smoothstep((p - 0.4) / 0.6);
    const double centre = (m_targetCrossMin + m_targetCrossMax) / 2;
    for (int i = 0; i < m_rows; ++i) {
        for (int j = 0; j < m_columns; ++j) {
            const double u = double(j) / (m_columns - 1);
            const double v = double(i) / (m_rows - 1);
            // `c` runs from 0 at the edge facing the target to 1 at the opposite edge, and `d`
            // runs across. The shape below is then worked out once for all four sides.
            double c = 0, d = 0;
            switch (*m_side) {
            case Side::Up: c = v; d = u; break;
            case Side::Down: c = 1 - v; d = u; break;
            case Side::Left: c = u; d = v; break;
            case Side::Right: c = 1 - u; d = v; break;
            }
            // Distance from the target along the direction of travel. With near 150 and far 450,
            // the edges start at 150 and 450; after the pinch they are at 0 and 69 + 300 = 369;
            // the slide then takes up to 369 off, and the maximum holds points that have arrived
            // at 0.
            const double dist = std::max(0.0,
                c * (a * 0.46 * m_near + (m_far - m_near)) + m_near * (1 - a) - b * (m_far - m_near + 0.46 * m_near));
            // The neck closes to a point over the last 40 points before the target; farther out it
            // has the full width of the mouth.
            const double k = smoothstep(dist / 40);
            const double neckMin = centre - (centre - m_targetCrossMin) * k;
            const double neckMax = centre + (m_targetCrossMax - centre) * k;
            // The outline widens from the neck to the window's full width, which it reaches at far
            // / 1.6: with far 450, that is 281.25 points from the target.
            const double q = smoothstep(dist / m_far * 1.6);
            // `a` blends from the window's straight edges to the curved outline, so at progress 0
            // the shape is exactly the window.
            const double lo = m_crossMin + a * (neckMin + (m_crossMin - neckMin) * q - m_crossMin);
            const double hi = m_crossMax + a * (neckMax + (m_crossMax - neckMax) * q - m_crossMax);
            const double cross = lo + (hi - lo) * d;
            double gx = 0, gy = 0;
            switch (*m_side) {
            case Side::Up: gx = cross; gy = m_target.y + dist; break;
            case Side::Down: gx = cross; gy = m_target.y - dist; break;
            case Side::Left: gx = m_target.x + dist; gy = cross; break;
            case Side::Right: gx = m_target.x - dist; gy = cross; break;
            }
            m_mesh[size_t(i) * size_t(m_columns) + size_t(j)] =
                WarpPoint{float(u * m_size.width), float(v * m_size.height), float(gx), float(gy)};
        }
    }
    // The masks take the same two phases as the mesh, so the fade at the tip stays in step with
    // the shape.
    updateTipMasks(a, b);
}

void TNWindowWarpGenie::computeShrinkMesh(double p)
{
    const CGPoint corners[4] = {m_origin, CGPointMake(m_origin.x + m_size.width, m_origin.y),
        CGPointMake(m_origin.x, m_origin.y + m_size.height), CGPointMake(m_origin.x + m_size.width, m_origin.y + m_size.height)};
    // The farthest corner sets the scale for the delays below, since no point of the window is
    // farther from the target than one of its corners.
    double h = 0;
    for (const CGPoint& corner : corners)
        h = std::max(h, std::hypot(corner.x - m_target.x, corner.y - m_target.y));
    for (int i = 0; i < m_rows; ++i) {
        for (int j = 0; j < m_columns; ++j) {
            const double lx = double(j) / (m_columns - 1) * m_size.width;
            const double ly = double(i) / (m_rows - 1) * m_size.height;
            const double ox = m_origin.x + lx - m_target.x;
            const double oy = m_origin.y + ly - m_target.y;
            // Points far from the target start later; all of them arrive at the end.
            const double delay = h > 0 ? std::hypot(ox, oy) / h * 0.35 : 0;
            // The farthest corner waits until p = 0.35 and arrives exactly at 1, because 0.35 +
            // 0.65 = 1. A point half as far out moves from 0.175 to 0.825. A larger delay would
            // leave the far corners short of the target at the end.
            const double f = 1 - smoothstep((p - delay) / 0.65);
            m_mesh[size_t(i) * size_t(m_columns) + size_t(j)] =
                WarpPoint{float(lx), float(ly), float(m_target.x + f * ox), float(m_target.y + f * oy)};
        }
    }
}

// Changes the window and starts the frames; restore() undoes it. The completion must not be empty,
// because tick() takes an empty one to mean that the run is over. If the window has already gone,
// nothing starts and the completion is not run.
void TNWindowWarpGenie::startWithCompletion(std::function<void()> completion)
{
    auto window = m_window.lock();
    if (!window)
        return;
    m_completion = std::move(completion);
    // Saved before the changes below, since restore() writes these values back. A second start
    // would save the changed ones.
    m_hadShadow = window->hasShadow();
    m_alpha = window->alphaValue();
    m_ignoredMouseEvents = window->ignoresMouseEvents();
    window->setHasShadow(false);
    window->setIgnoresMouseEvents(true);

    // The mirrors come before the tip masks, so the snapshot they show is taken of unmasked
    // content, and each mirror then gets a mask of its own.
    makeMirrors(*window);
    if (m_side) {
        installTipMask(*window);
        for (const auto& mirror : m_mirrors)
            installTipMask(*mirror);
    }
    // Computed again now that the masks exist: at progress 0 this places their gradients before
    // the window's near edge, which leaves all of it opaque.
    computeMesh(0);
    (void)sendMesh(m_windowNumber);
    for (const auto& mirror : m_mirrors)
        mirror->orderFrontRegardless();

    // Read after the setup, so the time spent making snapshots and mirrors does not eat into the
    // animation.
    m_startTime = CACurrentMediaTime();
    auto screen = window->screen();
    // The genie owns the link and the link owns this block, so a strong reference here would keep
    // both alive for good.
    auto link = [weak = weak_from_this()](platform::quartz::DisplayLink&) {
        if (auto self = weak.lock())
            self->tick();
    };
    // A window on no screen has no display to follow, so it gets a link made without one.
    m_displayLink = screen ? screen->displayLink(link) : platform::quartz::DisplayLink::create(60, link);
}

void TNWindowWarpGenie::tick()
{
    if (!m_completion)
        return;
    auto window = m_window.lock();
    if (!window) {
        // Nothing left to animate: end quietly, as restore() would.
        m_completion = nullptr;
        if (m_displayLink)
            m_displayLink->invalidate();
        m_displayLink.reset();
        return;
    }
    const double elapsed = CACurrentMediaTime() - m_startTime;
    // Capped at 1, so that a late frame still ends on the exact final shape.
    const double p = std::min(1.0, elapsed / m_duration);
    // For the first 0.05 seconds the mirrors receive neither the mesh nor the window's alpha; they
    // stay unwarped at the 0.02 they were made with.
    if (elapsed >= 0.05)
        m_mirrorsWarped = true;
    computeMesh(p);
    const bool sent = sendMesh(m_windowNumber);
    if (m_mirrorsWarped)
        for (const auto& mirror : m_mirrors)
            (void)sendMesh(mirror->windowNumber());
    // The fade fills the last 30% of the run and scales the window's own alpha: at p = 0.85 a
    // window that began at 0.8 is at 0.4.
    const double g = std::clamp((p - 0.7) / 0.3, 0.0, 1.0);
    const double alpha = (1 - smoothstep(g)) * m_alpha;
    window->setAlphaValue(alpha);
    if (m_mirrorsWarped)
        for (const auto& mirror : m_mirrors)
            mirror->setAlphaValue(alpha);
    // A refused mesh ends the run early, and the completion runs just as it does at the end.
    // Nothing is restored here: after a full run the window stays warped onto the target with
    // alpha 0 until restore() is called.
    if (p >= 1 || !sent) {
        auto completion = std::move(m_completion);
        // Cleared before the call, so a completion that calls restore() or causes another tick
        // finds the run already over and cannot be entered twice.
        m_completion = nullptr;
        if (m_displayLink)
            m_displayLink->invalidate();
        m_displayLink.reset();
        // May release this genie: nothing of it is touched after the call.
        auto keepAlive = shared_from_this();
        completion();
    }
}

void TNWindowWarpGenie::restore()
{
    // Restoring in the middle of a run drops the completion without running it.
    m_completion = nullptr;
    if (m_displayLink)
        m_displayLink->invalidate();
    m_displayLink.reset();
    // The link is stopped on every call, but the window is put back only once, so a later call
    // does not overwrite what has been set on it since.
    if (m_isRestored)
        return;
    auto window = m_window.lock();
    if (!window)
        return;
    m_isRestored = true;
    (void)removeWarp(m_windowNumber);
    for (const auto& [mask, weakView] : m_tipMasks) {
        auto view = weakView.lock();
        // Compared first, so that a mask someone else has set on the layer in the meantime stays.
        if (view && view->layer() && view->layer()->mask() == mask)
            view->layer()->setMask(nullptr);
    }
    m_tipMasks.clear();
    for (const auto& mirror : m_mirrors) {
        (void)removeWarp(mirror->windowNumber());
        mirror->orderOut();
    }
    m_mirrors.clear();
    window->setHasShadow(m_hadShadow);
    window->setIgnoresMouseEvents(m_ignoredMouseEvents);
    // The alpha comes last: a window that has faded out is not shown again until its warp, masks
    // and mirrors are gone.
    window->setAlphaValue(m_alpha);
}

void TNWindowWarpGenie::installTipMask(Window& window)
{
    const std::shared_ptr<View>& content = window.contentView();
    if (!content)
        return;
    // The content view's superview is tried first, as its layer takes in the whole window frame. A
    // layer that already has a mask is passed over and never replaced; if neither layer will do,
    // the window goes without a tip mask.
    std::shared_ptr<View> candidates[2] = {content->superview(), content};
    for (const auto& view : candidates) {
        if (!view || !view->layer() || view->layer()->mask())
            continue;
        auto mask = GradientLayer::create();
        // Clear at the start point and opaque at the end point; updateTipMasks() moves the two
        // along the window.
        mask->setColors({Color::clear(), Color::black()});
        Transaction::begin();
        // Without this, Core Animation would animate the change of frame by itself.
        Transaction::setDisableActions(true);
        mask->setFrame(view->layer()->bounds());
        Transaction::commit();
        view->layer()->setMask(mask);
        m_tipMasks.emplace_back(mask, view);
        return;
    }
}

void TNWindowWarpGenie::updateTipMasks(double pinch, double slide)
{
    if (m_tipMasks.empty() || !m_side)
        return;
    // The same distances as in computeSideMesh(): `e` is where the near edge would be if it were
    // not held at 0, and `span` is the stretched length of the window, so a fraction f of the
    // window lies at e + f * span.
    const double e = (1 - pinch) * m_near - slide * (0.46 * m_near + m_far - m_near);
    const double span = (m_far - m_near) + pinch * 0.46 * m_near;
    if (!(span > 0))
        return;
    // `start` is the fraction that has reached the target, and `end` is the one up to 90 points
    // out. With near 150 and far 450, a finished pinch has e = 0 and span = 369, giving 0 and 90 /
    // 369, about 0.24; after the slide `start` is 1 and all of the window is clear. The 0.001
    // keeps the two points apart.
    const double start = -e / span;
    const double end = std::max(start + 0.001, (std::min(0.4 * m_far, 90.0) * pinch - e) / span);
    Transaction::begin();
    Transaction::setDisableActions(true);
    for (const auto& [mask, weakView] : m_tipMasks) {
        auto view = weakView.lock();
        if (!view || !view->layer())
            continue;
        const CGRect bounds = view->bounds();
        // The conversion below divides by both sizes.
        if (bounds.size.width <= 0 || bounds.size.height <= 0)
            continue;
        mask->setFrame(view->layer()->bounds());
        // A fraction of the window's extent from its edge facing the target, into the view's unit square (the
        // layer's, top left (0, 0)).
        auto unitPoint = [&](double f) {
            CGPoint inWindow{};
            switch (*m_side) {
            // Window coordinates have y upwards, so a near edge at the top is at the full height
            // when f is 0.
            case Side::Up: inWindow = CGPointMake(0, m_size.height * (1 - f)); break;
            case Side::Down: inWindow = CGPointMake(0, m_size.height * f); break;
            case Side::Left: inWindow = CGPointMake(m_size.width * f, 0); break;
            case Side::Right: inWindow = CGPointMake(m_size.width * (1 - f), 0); break;
            }
            const CGPoint inView = view->convertPointFromView(inWindow, nullptr);
            if (*m_side == Side::Left || *m_side == Side::Right)
                return CGPointMake((inView.x - bounds.origin.x) / bounds.size.width, 0.5);
            const double y = (inView.y - bounds.origin.y) / bounds.size.height;
            // The unit square has y downwards, as a flipped view does; for any other view it is
            // turned over. With the target above an unflipped view filling the window, f = 0 gives
            // y = 1 and so 0, the top.
            return CGPointMake(0.5, view->isFlipped() ? y : 1 - y);
        };
        mask->setStartPoint(unitPoint(start));
        mask->setEndPoint(unitPoint(end));
    }
    Transaction::commit();
}

void TNWindowWarpGenie::makeMirrors(Window& window)
{
    using namespace platform::appkit;
    auto home = window.screen();
    // With separate Spaces for each display, macOS shows a window on one display only, so the part
    // warped onto another would be missing there. Mirrors are needed only in that case.
    if (!screensHaveSeparateSpaces() || !home)
        return;
    // The area between the window and the target; only displays it touches get a mirror. Both
    // rectangles are in AppKit coordinates, like the screens' frames.
    const CGRect sweep = CGRectUnion(window.frame(), CGRectMake(m_appKitTarget.x, m_appKitTarget.y, 0, 0));
    std::vector<std::shared_ptr<Screen>> others;
    for (const auto& screen : Screen::screens())
        if (screen != home && CGRectIntersectsRect(screen->frame(), sweep))
            others.push_back(screen);
    const std::shared_ptr<View>& content = window.contentView();
    if (others.empty() || !content || content->bounds().size.width <= 0 || content->bounds().size.height <= 0)
        return;

    std::vector<std::shared_ptr<VisualEffectView>> effects;
    collectBehindWindowEffects(content, effects);
    // These views show what lies behind the window, which must not be frozen into the picture.
    // They are hidden only while it is taken, and each mirror gets a live material in their place.
    for (const auto& effect : effects)
        effect->setHidden(true);
    auto snapshot = content->cacheDisplayInRect(content->bounds(), window.backingScaleFactor());
    for (const auto& effect : effects)
        effect->setHidden(false);
    if (!snapshot)
        return;
    // Made before the snapshot is moved into the picture, after which its pixels can no longer be
    // read here.
    std::optional<Bitmap> alphaMask = alphaMaskOf(*snapshot);
    auto picture = Bitmap::freeze(std::move(*snapshot));
    std::shared_ptr<const Bitmap> mask = alphaMask ? Bitmap::freeze(std::move(*alphaMask)) : nullptr;
    std::vector<std::pair<std::shared_ptr<platform::quartz::LayerHost>, std::shared_ptr<View>>> hosts;
    collectLayerHosts(content, hosts);

    const CGSize size = window.frame().size;
    const CGRect contentRect = content->frame();
    for (const auto& screen : others) {
        const CGRect onScreen = screen->frame();
        // Centred on the other display so that the mirror belongs to it, and as large as the
        // window so that the mesh fits. On a display spanning x 1440 to 2880, a window 300 wide
        // starts at 2160 - 150 = 2010.
        const CGRect frame = CGRectMake(CGRectGetMidX(onScreen) - size.width / 2, CGRectGetMidY(onScreen) - size.height / 2,
            size.width, size.height);
        auto mirror = Window::create<Window>(frame, kWindowStyleMaskBorderless);
        mirror->setTitle(kMirrorTitle);
        // `m_mirrors` owns the window, so closing it must not release it as well.
        mirror->setReleasedWhenClosed(false);
        mirror->setOpaque(false);
        mirror->setBackgroundColor(Color::clear());
        mirror->setHasShadow(false);
        mirror->setIgnoresMouseEvents(true);
        mirror->setLevel(window.level());
        mirror->setCollectionBehavior(329);
        mirror->setAnimationBehavior(kWindowAnimationBehaviorNone);
        mirror->setAppearance(window.appearance());
        // Nearly invisible until tick() gives it the mesh and the window's alpha, because it
        // stands in the middle of the display until then.
        mirror->setAlphaValue(0.02);

        auto root = View::create(CGRectMake(0, 0, size.width, size.height));
        root->adoptBackingLayer();
        if (!effects.empty()) {
            // The first effect view stands for them all: its material fills the content's frame
            // and is cut to shape by the picture's alpha.
            const auto& source = effects.front();
            auto material = VisualEffectView::create(contentRect);
            material->setBlendingMode(VisualEffectBlendingMode::BehindWindow);
            material->setMaterial(source->material());
            // A mirror is only ordered front and never made key, so a state that follows the
            // window would show the inactive look.
            material->setState(source->state() == VisualEffectState::FollowsWindowActiveState ? VisualEffectState::Active
                                                                                              : source->state());
            material->setEmphasized(source->isEmphasized());
            if (mask && material->layer()) {
                auto maskLayer = Layer::create();
                maskLayer->setFrame(material->layer()->bounds());
                maskLayer->setContents(mask);
                material->layer()->setMask(maskLayer);
            }
            root->addSubview(material);
        }
        auto shown = View::create(contentRect);
        shown->adoptBackingLayer();
        shown->layer()->setContents(picture);
        shown->layer()->setContentsGravity(platform::quartz::ContentsGravity::Resize);
        // Added after the material and before the hosted layers, which puts the picture between
        // the two.
        root->addSubview(shown);
        auto hostHolder = View::create(CGRectMake(0, 0, size.width, size.height));
        hostHolder->adoptBackingLayer();
        for (const auto& [host, owner] : hosts) {
            auto copy = platform::quartz::LayerHost::create();
            if (!copy)
                break;
            // The copy shows the same context as the original host, so what it displays stays live
            // where the picture is still.
            copy->setContextId(host->contextId());
            copy->setAnchorPoint(CGPointMake(0, 0));
            copy->setMasksToBounds(true);
            // The layer's coordinates begin at its corner and the view's at its bounds origin, so
            // a scrolled view needs this shift before the conversion to the window.
            const CGRect inView = CGRectOffset(host->frame(), owner->bounds().origin.x, owner->bounds().origin.y);
            const CGRect inWindow = owner->convertRectToView(inView, nullptr);
            copy->setFrame(inWindow);
            copy->setContentsScale(screen->backingScaleFactor());
            hostHolder->layer()->addSublayer(copy);
        }
        root->addSubview(hostHolder);
        mirror->setContentView(root);
        // Not on screen yet: startWithCompletion() orders it front once its mask and the first
        // mesh are in place.
        m_mirrors.push_back(std::move(mirror));
    }
}

void TNWindowWarpGenie::playGenieReceive(View& view, CGRect windowFrame, CGPoint target, double warpDuration, double settleDuration)
{
    auto window = view.window();
    const std::shared_ptr<Layer>& layer = view.layer();
    // A backing layer here has no superlayer of its own: its view's superview composes it, so a view in a tree stands
    // for a layer in one.
    const bool inTree = layer && (layer->superlayer() || view.superview());
    // An existing transform is refused because the keyframes replace it and the frame used below
    // would already include it. An empty frame is refused because the extents are divisors.
    if (!window || !window->isVisible() || view.isHiddenOrHasHiddenAncestor() || !inTree
        || !CATransform3DIsIdentity(layer->transform()) || CGRectIsEmpty(layer->frame()) || !(warpDuration > 0))
        return;
    const CGRect frame = layer->frame();
    // Screen → window → view → the layer's frame coordinates (top left, y down).
    auto toSuperlayer = [&](CGPoint screenPoint) {
        const CGPoint inView = view.convertPointFromView(window->convertPointFromScreen(screenPoint), nullptr);
        const CGPoint inLayer = view.convertPointToLayer(inView);
        return CGPointMake(frame.origin.x + inLayer.x, frame.origin.y + inLayer.y);
    };
    const CGPoint converted = toSuperlayer(target);
    // A target outside the view is moved to the nearest point of its frame, so the squash starts
    // from an edge and not from empty space.
    CGPoint pivot = CGPointMake(std::clamp(converted.x, CGRectGetMinX(frame), CGRectGetMaxX(frame)),
        std::clamp(converted.y, CGRectGetMinY(frame), CGRectGetMaxY(frame)));
    const CGPoint anchor = CGPointMake(frame.origin.x + frame.size.width * layer->anchorPoint().x,
        frame.origin.y + frame.size.height * layer->anchorPoint().y);

    // Where the window comes from: the largest positive gap, moving the target one point toward it.
    const double gaps[4] = {target.y - CGRectGetMaxY(windowFrame), CGRectGetMinY(windowFrame) - target.y,
        target.x - CGRectGetMaxX(windowFrame), CGRectGetMinX(windowFrame) - target.x};
    const CGPoint steps[4] = {CGPointMake(0, -1), CGPointMake(0, 1), CGPointMake(-1, 0), CGPointMake(1, 0)};
    const int from = int(std::max_element(std::begin(gaps), std::end(gaps)) - std::begin(gaps));
    // A target inside the window's frame has no side the window comes from, so the view shrinks
    // evenly and springs back.
    const bool pulse = !(gaps[from] > 0);
    bool horizontal = false;
    double stretch = 0, narrow = 0;
    if (!pulse) {
        // Converting a second point, one step towards the window, shows which way that is in the
        // layer's coordinates, whatever the views' flipping does to the axes.
        const CGPoint approach = toSuperlayer(CGPointMake(target.x + steps[from].x, target.y + steps[from].y));
        horizontal = std::abs(approach.x - converted.x) >= std::abs(approach.y - converted.y);
        const double extent = horizontal ? frame.size.width : frame.size.height;
        const double crossExtent = horizontal ? frame.size.height : frame.size.width;
        // The stretch is 30% of the length but at most 8 points: 0.3 for a view 20 long, 0.08 for
        // one of 100. The narrowing is at most 6 points and 5%: 0.05 for a view 24 across, 0.03
        // for one of 200.
        stretch = std::min(0.3 * extent, 8.0) / extent;
        narrow = std::min(6 / crossExtent, 0.05);
        // The edge away from the window is held still, so the view reaches out towards what is
        // coming in.
        if (horizontal)
            pivot.x = approach.x > converted.x ? CGRectGetMinX(frame) : CGRectGetMaxX(frame);
        else
            pivot.y = approach.y > converted.y ? CGRectGetMinY(frame) : CGRectGetMaxY(frame);
    }

    const double settle = settleDuration;
    // The wobble is cut at 55% of the settle time, where its size is down to exp(-5.5), about
    // 0.004.
    const double total = warpDuration + 0.55 * settle;
    // A whole number of frames, not one more for the rounding of the sum.
    const int frames = std::max(1, int(std::ceil(60 * total - 1e-9)));
    std::vector<platform::quartz::AnimationValue> values;
    std::vector<double> keyTimes;
    for (int i = 0; i <= frames; ++i) {
        const double t = i * total / frames;
        double e = 0;
        if (t < warpDuration) {
            // The effect is complete at 90% of the warp and holds there. Squaring delays it:
            // halfway to that point it is 0.25, not 0.5.
            const double s = smoothstep(t / (0.9 * warpDuration));
            e = s * s;
        } else if (settle > 0) {
            const double x = (t - warpDuration) / settle;
            // Begins at 1, where the warp left off, so there is no jump. It then swings to the
            // other side, about -0.4 at x = 1/11, which makes the view briefly shorter and wider
            // than it is at rest.
            e = std::exp(-x / 0.1) * std::cos(11 * std::numbers::pi * x);
        }
        // The last keyframe is exactly the identity, whatever the wobble's rounding left.
        CATransform3D transform = CATransform3DIdentity;
        if (i < frames) {
            if (pulse)
                transform = scaleAbout(1 - 0.08 * e, 1 - 0.08 * e, pivot, anchor);
            else if (horizontal)
                transform = scaleAbout(1 + stretch * e, 1 - narrow * e, pivot, anchor);
            else
                transform = scaleAbout(1 - narrow * e, 1 + stretch * e, pivot, anchor);
        }
        values.emplace_back(transform);
        keyTimes.push_back(t / total);
    }
    auto animation = platform::quartz::KeyframeAnimation::animationWithKeyPath("transform");
    animation->setValues(std::move(values));
    animation->setKeyTimes(std::move(keyTimes));
    animation->setDuration(total);
    // Only the animation carries the transform; the layer's own stays the identity, so the view is
    // back in shape when it ends. The fixed key makes a new call replace one still playing.
    layer->addAnimation(animation, kReceiveAnimationKey);
}

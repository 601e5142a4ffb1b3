// VLAURemoteView: the guest's accessibility elements as the view's children, the touch contexts the application's
// background touch monitors leave alone, and the view's layers raised above the siblings drawn over them.
#include "VLAURemoteView.h"

#include "platform/AppKit/Application.h"
#include "platform/Dispatch/Queue.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/LayerHost.h"

#include <algorithm>
#include <map>

using platform::appkit::RemoteAccessibility;
using platform::appkit::RemoteAccessibilityElement;

namespace {

// How long an assistive technology's question to the guest may hold the main thread.
constexpr double kRemoteElementTimeout = 0.25;

} // namespace

// Accessibility

void VLAURemoteView::updateAccessibilityChildren()
{
    // The transport and window are used below without tests of their own, so this check has to
    // stay first.
    if (m_invalidated || !isValid() || !window() || m_phase != 1)
        return;
    // The view is an element of its own; its token stands for it in the guest's tree.
    auto token = RemoteAccessibility::tokenForLocalElement(shared_from_this());
    // Without a token there is nothing to offer the guest, and the children already held stay as
    // they are.
    if (token.empty())
        return;
    auto windowToken = window()->contentView() ? RemoteAccessibility::tokenForLocalElement(window()->contentView())
                                               : platform::foundation::Data {};
    // An assistive client that turned on the enhanced interface here wants it in the guest too.
    const auto attribute = platform::appkit::Application::shared().accessibilityAttributeValue(
        platform::appkit::Application::kEnhancedUserInterfaceAttribute);
    // A missing attribute or one that is not a boolean counts as off.
    const bool enhanced = attribute && attribute->boolValue().value_or(false);
    m_transport->exchangeAccessibilityToken(token,
        windowToken.empty() ? std::nullopt : std::optional(windowToken), enhanced,
        [weak = std::weak_ptr(std::static_pointer_cast<VLAURemoteView>(shared_from_this()))](
            std::vector<platform::foundation::Value> tokens) {
            // The answer may arrive after the view has gone, so the callback holds it weakly and
            // then drops the tokens.
            if (auto self = weak.lock())
                self->setRemoteAccessibilityChildTokens(tokens);
        });
}

void VLAURemoteView::setRemoteAccessibilityChildTokens(const std::vector<platform::foundation::Value>& tokens)
{
    // Invalidation is tested again because it can happen between the request and its answer.
    if (!RemoteAccessibility::available() || m_invalidated)
        return;
    if (m_transport && m_transport->serviceProcessIdentifier() > 0)
        RemoteAccessibility::registerRemoteUIProcessIdentifier(m_transport->serviceProcessIdentifier());
    std::vector<RemoteAccessibilityElement> children;
    for (const auto& token : tokens) {
        const auto* data = token.data();
        // A token that is not data, or that yields no element, is skipped without failing the
        // rest: three tokens with one unreadable give two children.
        if (!data)
            continue;
        if (auto element = RemoteAccessibility::remoteElementForToken(*data)) {
            element->presenterProcessIdentifier = ::getpid();
            children.push_back(*element);
        }
    }
    // The list is replaced whole, so elements the guest no longer reports disappear and an empty
    // answer clears it.
    m_remoteAccessibilityChildren = std::move(children);
}

std::optional<RemoteAccessibilityElement> VLAURemoteView::accessibilityHitTestRemote(CGPoint screenPoint) const
{
    if (m_remoteAccessibilityChildren.empty() || !CGRectContainsPoint(viewFrameInScreen(), screenPoint))
        return std::nullopt;
    // The guest's elements answer their hit tests in the guest; its top element stands for them here.
    return m_remoteAccessibilityChildren.front();
}

std::optional<RemoteAccessibilityElement> VLAURemoteView::accessibilityFocusedRemoteElement()
{
    if (m_remoteAccessibilityChildren.empty() || !isValid())
        return std::nullopt;
    // This waits for the guest on the calling thread, hence the short limit. No answer in time
    // reads the same as no focused element.
    auto token = m_transport->focusedAccessibilityTokenWithTimeout(kRemoteElementTimeout);
    if (!token)
        return std::nullopt;
    auto element = RemoteAccessibility::remoteElementForToken(*token);
    if (element)
        element->presenterProcessIdentifier = ::getpid();
    return element;
}

platform::Result<VLAURemoteAccessibilityAnswer> VLAURemoteView::askRemoteElement(
    const RemoteAccessibilityElement& element, VLAURemoteAccessibilityQueryKind kind)
{
    if (m_invalidated || !isValid())
        return platform::Error {std::string(VLAURemoteAccessibilityErrorDomain), 2, "the guest is gone"};
    // One question is sent, so the first answer is the one returned below. A failed exchange hands
    // its own error on.
    auto answers = m_transport->askGuestAccessibility({{kind, element.token.encode()}}, kRemoteElementTimeout);
    if (!answers)
        return answers.error();
    return std::move(answers->front());
}

// Touch contexts

namespace {

// The contexts each live remote view asks to exclude, by view. Main thread; never destroyed.
struct TouchContexts {
    // The raw pointer serves as identity; the weak pointer beside it tells whether that view still
    // exists.
    std::map<const VLAURemoteView*, std::pair<std::weak_ptr<const VLAURemoteView>, std::set<uint32_t>>> byView;
    std::vector<std::function<void()>> reinstall;
};

TouchContexts& touchContexts()
{
    static auto* shared = new TouchContexts;
    return *shared;
}

} // namespace

std::set<uint32_t> VLAURemoteViewExcludedTouchContexts()
{
    // Builds the union and drops entries of dead views on the way, so views excluding {3, 5} and
    // {5, 9} give {3, 5, 9}. erase() returns the next entry, which is why that branch must not
    // advance again.
    std::set<uint32_t> all;
    auto& registry = touchContexts();
    for (auto entry = registry.byView.begin(); entry != registry.byView.end();) {
        if (entry->second.first.expired()) {
            entry = registry.byView.erase(entry);
            continue;
        }
        all.insert(entry->second.second.begin(), entry->second.second.end());
        ++entry;
    }
    return all;
}

void VLAURemoteViewOnExcludedTouchContextsChange(std::function<void()> reinstall)
{
    // The callback is not run now but on the next change, and it stays registered for the life of
    // the process.
    touchContexts().reinstall.push_back(std::move(reinstall));
}

std::set<uint32_t> VLAURemoteView::excludedTouchContexts() const
{
    std::set<uint32_t> contexts = m_guestProcessContexts;
    // A context id of 0 is left out. Guest contexts {7, 8} with a layer context of 12 give {7, 8,
    // 12}.
    if (m_remoteLayer && m_remoteLayer->contextId() != 0)
        contexts.insert(m_remoteLayer->contextId());
    return contexts;
}

void VLAURemoteView::transportServiceTouchContextsDidChange(const std::vector<uint32_t>& contexts)
{
    if (m_invalidated)
        return;
    // The new list replaces the old one, so contexts the guest has given up stop being excluded.
    // It is stored before the update, which reads it back.
    m_guestProcessContexts = std::set<uint32_t>(contexts.begin(), contexts.end());
    updateGuestTouchContexts();
}

void VLAURemoteView::updateGuestTouchContexts()
{
    auto& registry = touchContexts();
    const std::set<uint32_t> contexts = excludedTouchContexts();
    auto entry = registry.byView.find(this);
    // A view with no entry counts as having an empty set, so one that has nothing to exclude
    // returns early without registering.
    const std::set<uint32_t> before = entry != registry.byView.end() ? entry->second.second : std::set<uint32_t> {};
    // Stopping here matters because each callback may tear down and remake every listed touch
    // monitor.
    if (contexts == before)
        return;
    // An entry exists just while there is something to exclude. Below, weak_from_this() gives null
    // instead of throwing when no owner is left, and such an entry is pruned by the next union.
    if (contexts.empty())
        registry.byView.erase(this);
    else
        registry.byView[this] = {std::static_pointer_cast<const VLAURemoteView>(weak_from_this().lock()), contexts};
    // The callbacks read the union back from the registry, so they must run after it has been
    // updated.
    for (const auto& reinstall : registry.reinstall)
        reinstall();
}

// Layer order

bool VLAURaiseAboveOverlappingLayers(platform::appkit::View& start)
{
    if (!start.window())
        return false;
    bool raisedAny = false;
    std::shared_ptr<platform::appkit::View> view = start.shared_from_this();
    // The climb covers the ancestors too, since a parent's layer can itself lie under one of its
    // siblings and hide this view with it. A level without a layer is skipped and the climb goes
    // on.
    for (; view && view->superview(); view = view->superview()) {
        const auto& layer = view->layer();
        auto superlayer = layer ? layer->superlayer() : nullptr;
        if (!layer || !superlayer)
            continue;
        const auto& siblings = superlayer->sublayers();
        auto own = std::find(siblings.begin(), siblings.end(), layer);
        if (own == siblings.end())
            continue;
        const size_t ownIndex = size_t(own - siblings.begin());
        // A sibling's view, found among the superview's subviews, may ask to stay above.
        auto viewOf = [&](const std::shared_ptr<platform::quartz::Layer>& sibling) -> std::shared_ptr<platform::appkit::View> {
            // A layer that belongs to no subview gives null, and the cast below then treats it as
            // an ordinary sibling.
            for (const auto& subview : view->superview()->subviews())
                if (subview->layer() == sibling)
                    return subview;
            return nullptr;
        };
        bool raise = false;
        double target = layer->zPosition();
        std::vector<std::shared_ptr<platform::quartz::Layer>> staysAbove;
        for (size_t index = 0; index < siblings.size(); ++index) {
            const auto& sibling = siblings[index];
            if (index == ownIndex || sibling->isHidden())
                continue;
            auto siblingView = viewOf(sibling);
            const auto* overlap = dynamic_cast<const VLAURemoteViewOverlap*>(siblingView.get());
            // These siblings are kept out of the target, or the view would be raised over the very
            // layers that asked to stay on top.
            if (overlap && overlap->vlauStaysAboveRemoteView()) {
                staysAbove.push_back(sibling);
                continue;
            }
            // At equal zPosition the later sublayer is drawn on top, so the index settles ties.
            const bool drawnAbove = sibling->zPosition() > layer->zPosition()
                || (sibling->zPosition() == layer->zPosition() && index > ownIndex);
            if (drawnAbove) {
                raise = true;
                target = std::max(target, double(sibling->zPosition()));
            }
        }
        if (raise) {
            // With its own position 0 and later siblings at 0 and 3, the target is 3 and the layer
            // moves to 4. A second call then finds nothing above it, so repeated calls do not push
            // it higher.
            layer->setZPosition(target + 1);
            raisedAny = true;
            if (VLAURemoteViewTraceEnabled())
                VLAURemoteViewLog("raised " + view->className() + " above overlapping sibling layers");
        }
        // This comes after the raise because it measures against the final position: with the
        // layer at 4, a sibling at 0 goes to 5. It also runs when nothing was raised, and a tie is
        // lifted too.
        for (const auto& sibling : staysAbove)
            if (!(sibling->zPosition() > layer->zPosition()))
                sibling->setZPosition(layer->zPosition() + 1);
    }
    // True reports a raised layer on some level; lifting a sibling that stays above does not
    // count.
    return raisedAny;
}

void VLAURemoteView::raiseAboveOverlappingLayers()
{
    VLAURaiseAboveOverlappingLayers(*this);
}

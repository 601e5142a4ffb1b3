// MenuExtraSearch: candidates ordered by the screen of interest, then two depth-first passes, the Sound item's
// before the Control Center item's; the deadline is compared between elements.
#include "MenuExtraSearch.h"

#include "platform/Dispatch/Clock.h"
#include "platform/Foundation/Date.h"
#include "platform/System/AccessibilityElements.h"

#include <chrono>

namespace {

// Seconds that one accessibility call may block. The deadline is looked at only between calls, so
// a larger value lets a search of a hung process overrun it further.
constexpr float kMessagingTimeout = 0.25f;
constexpr const char* kSoundIdentifier = "com.apple.menuextra.sound";
constexpr const char* kControlCenterIdentifier = "com.apple.menuextra.controlcenter";

// Failure and an attribute of another type both give an empty list, so callers treat an unreadable
// element as a leaf.
std::vector<AXUIElementRef> childrenOf(const AXUIElementRef& element)
{
    AXAttributeValue value;
    if (AXUIElementCopyAttributeValue(element, kAXChildrenAttribute, value) != kAXErrorSuccess)
        return {};
    auto* children = std::get_if<std::vector<AXUIElementRef>>(&value);
    if (!children)
        return {};
    // The timeout belongs to the element reference it is set on, so each child needs its own
    // before it is asked for attributes.
    for (const AXUIElementRef& child : *children)
        AXUIElementSetMessagingTimeout(child, kMessagingTimeout);
    // The vector lives inside the local variant, so without the explicit move it would be copied.
    return std::move(*children);
}

std::optional<std::string> stringAttribute(const AXUIElementRef& element, const char* attribute)
{
    AXAttributeValue value;
    if (AXUIElementCopyAttributeValue(element, attribute, value) != kAXErrorSuccess)
        return std::nullopt;
    auto* plain = std::get_if<platform::foundation::Value>(&value);
    if (!plain || !plain->string())
        return std::nullopt;
    return *plain->string();
}

// T must be the structure that `type` names, CGPoint with kAXValueCGPointType for instance,
// because AXValueGetValue writes through an untyped pointer.
template<typename T>
std::optional<T> geometryAttribute(const AXUIElementRef& element, const char* attribute, AXValueType type)
{
    AXAttributeValue value;
    if (AXUIElementCopyAttributeValue(element, attribute, value) != kAXErrorSuccess)
        return std::nullopt;
    auto* geometry = std::get_if<AXValueRef>(&value);
    T unpacked{};
    if (!geometry || !AXValueGetValue(*geometry, type, &unpacked))
        return std::nullopt;
    return unpacked;
}

// Holds the search by reference, so it must not outlive it; run() keeps both within one call.
class Traversal {
public:
    explicit Traversal(const MenuExtraSearch& search) : m_search(search) { }

    bool pastDeadline() const { return TNAbsoluteTimeNow() > m_search.deadline; }

    // In screen coordinates, or none without both position and size.
    std::optional<CGRect> frameOf(const AXUIElementRef& element) const
    {
        auto position = geometryAttribute<CGPoint>(element, kAXPositionAttribute, kAXValueCGPointType);
        if (!position)
            return std::nullopt;
        auto size = geometryAttribute<CGSize>(element, kAXSizeAttribute, kAXValueCGSizeType);
        if (!size)
            return std::nullopt;
        // Accessibility positions count down from the top left of the primary screen. With a
        // primary height of 900, an item at y 0 that is 24 high ends up at y 876.
        return platform::foundation::flippedRect(CGRect {*position, *size}, m_search.primaryHeight);
    }

    // Depth first, comparing the children and what lies below them but not `element` itself. Null
    // means either no match or a passed deadline; run() tells the two apart by asking
    // pastDeadline() afterwards.
    AXUIElementRef descendant(const AXUIElementRef& element, const char* identifier) const
    {
        for (const AXUIElementRef& child : childrenOf(element)) {
            if (pastDeadline())
                return nullptr;
            if (stringAttribute(child, kAXIdentifierAttribute) == identifier)
                return child;
            std::optional<std::string> role = stringAttribute(child, kAXRoleAttribute);
            // The identifier was compared above, so an item of these roles can still match; only
            // its subtree is left out, which saves calls to the other process.
            if (role == kAXMenuBarItemRole || role == kAXApplicationRole)
                continue;
            if (AXUIElementRef found = descendant(child, identifier))
                return found;
        }
        return nullptr;
    }

    // Elements that touch the screen of interest come first and the rest follow in their original
    // order: A, B, C with only C on that screen gives C, A, B.
    std::vector<AXUIElementRef> candidates() const
    {
        std::vector<AXUIElementRef> topLevel;
        for (pid_t pid : m_search.pids) {
            AXUIElementRef application = AXUIElementCreateApplication(pid);
            AXUIElementSetMessagingTimeout(application, kMessagingTimeout);
            for (AXUIElementRef& child : childrenOf(application))
                topLevel.push_back(std::move(child));
        }
        std::vector<AXUIElementRef> ordered;
        if (m_search.screenFrame) {
            for (const AXUIElementRef& element : topLevel) {
                // Past the deadline no more frames are fetched, but the loop below still appends
                // the elements passed over here, so none is lost.
                if (pastDeadline())
                    continue;
                std::optional<CGRect> frame = frameOf(element);
                if (frame && CGRectIntersectsRect(*frame, *m_search.screenFrame))
                    ordered.push_back(element);
            }
        }
        for (const AXUIElementRef& element : topLevel) {
            bool placed = false;
            // Compared with CFEqual because two references can stand for the same element.
            // `ordered` grows during the loop, so repeats within topLevel are dropped too.
            for (const AXUIElementRef& first : ordered)
                placed = placed || CFEqual(first, element);
            if (!placed)
                ordered.push_back(element);
        }
        return ordered;
    }

private:
    const MenuExtraSearch& m_search;
};

} // namespace

double TNAbsoluteTimeNow()
{
    // The wall clock counts from 1970, so the distance to the reference date is taken off.
    auto sinceEpoch = platform::dispatch::wallNow().time_since_epoch();
    return std::chrono::duration<double>(sinceEpoch).count() - platform::foundation::Date::kUnixEpochOffset;
}

std::optional<uint32_t> TNScreenDisplayNumber(const platform::appkit::Screen& screen)
{
    const platform::foundation::Value* number = screen.deviceDescription().find(platform::appkit::kScreenNumberKey);
    if (!number || !number->number())
        return std::nullopt;
    // The conversion wraps modulo 2^32, so a stored -1 reads as 4294967295; a number without an
    // integer value reads as 0.
    return uint32_t(number->integerValue().value_or(0));
}

MenuExtraSearch::MenuExtraSearch(const std::shared_ptr<platform::appkit::Screen>& screen, double timeout)
{
    auto applications = platform::system::RunningApplications::shared();
    std::vector<platform::system::RunningApplication> running;
    if (applications)
        running = applications->applications();
    // The order here becomes the order of pids, so the agent's elements precede Control Center's
    // unless the screen reorders them. Only the first running match of each bundle identifier
    // counts, and with no match run() ends in notFound.
    for (const char* bundleIdentifier : {"com.apple.MenuBarAgent", "com.apple.controlcenter"}) {
        for (const auto& application : running) {
            if (application.bundleIdentifier == bundleIdentifier) {
                if (application.pid > 0)
                    pids.push_back(application.pid);
                break;
            }
        }
    }
    if (screen)
        screenFrame = screen->frame();
    auto screens = platform::appkit::Screen::screens();
    // The first screen is the primary one, whose top edge is the zero line of accessibility
    // coordinates; frameOf() needs it whichever screen is searched.
    primaryHeight = screens.empty() ? 0 : CGRectGetMaxY(screens.front()->frame());
    // The time starts here and not in run(), so any wait before run() starts uses up part of the
    // timeout.
    deadline = TNAbsoluteTimeNow() + timeout;
}

MenuExtraSearch::Result MenuExtraSearch::run() const
{
    Traversal traversal(*this);
    std::vector<AXUIElementRef> candidates = traversal.candidates();
    // Identifiers form the outer loop, so a Sound item in the last candidate still wins over a
    // Control Center item in the first.
    for (const char* identifier : {kSoundIdentifier, kControlCenterIdentifier}) {
        for (const AXUIElementRef& candidate : candidates) {
            if (AXUIElementRef found = traversal.descendant(candidate, identifier)) {
                // An item without a readable frame is no result, and the search moves on to the
                // next candidate.
                if (std::optional<CGRect> frame = traversal.frameOf(found))
                    return {Result::Kind::found, *frame};
            }
            // Asked after the match, so an item found just as time runs out is still returned,
            // while a descent cut short by the deadline is reported as timedOut rather than as a
            // miss.
            if (traversal.pastDeadline())
                return {Result::Kind::timedOut, {}};
        }
    }
    return {Result::Kind::notFound, {}};
}

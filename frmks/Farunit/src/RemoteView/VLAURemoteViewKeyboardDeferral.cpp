// VLAURemoteViewKeyboardDeferral: the deferral through the platform's delivery manager, by name.
#include "VLAURemoteViewKeyboardDeferral.h"

#include "VLAURemoteViewTypes.h"

#include "platform/Foundation/Dictionary.h"
#include "platform/ObjectRuntime/ClassRegistry.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::runtime::ClassRegistry;

namespace {

// Sends the platform's delivery manager, found by class name at run time, the messages that start
// and end a keyboard deferral. activate() keeps the token it gets back together with the manager
// that issued it, and invalidate() returns that token to the same manager. The token is the whole
// state isActive() reads, so activate() while active and invalidate() while inactive send nothing.
constexpr const char* kReason = "RemoteView keyboard";

// The manager's transaction brackets a change of deferrals.
void withTransaction(const std::shared_ptr<platform::runtime::RuntimeObject>& manager, const auto& change)
{
    auto transaction = manager->sendMessage("transactionAssertionWithReason:", Value(kReason));
    change();
    // A missing or null transaction does not stop the change: it has already run, and only the
    // closing message is skipped.
    if (transaction && !transaction->isNull())
        (void)manager->sendMessage("invalidateAssertion:", *transaction);
}

} // namespace

bool VLAURemoteViewKeyboardDeferral::activate()
{
    if (isActive())
        return true;
    if (m_serviceWindowID == 0 || m_serviceProcessIdentifier <= 0)
        return false;
    // All names are checked before the first message, so a missing class leaves the object
    // inactive with nothing to undo.
    for (const char* name : VLAURemoteViewDeferralClassNames) {
        if (!ClassRegistry::lookUpClass(name)) {
            VLAURemoteViewLog("BackBoardServices deferral classes are unavailable");
            return false;
        }
    }
    auto manager = ClassRegistry::lookUpClass(VLAURemoteViewDeferralClassNames[0])->sendClassMessage("sharedInstance");
    if (!manager)
        return false;
    withTransaction(manager, [&] {
        auto deferral = manager->sendMessage("deferEventsMatchingPredicate:toTarget:withReason:",
            Value(Dictionary {{"environment", Value("keyboardFocus")}, {"windowID", Value(m_serviceWindowID)},
                {"processIdentifier", Value(m_serviceProcessIdentifier)}, {"reason", Value(kReason)}}));
        // A null answer leaves m_assertion null, so activate() returns false and a later call
        // tries again.
        if (deferral && !deferral->isNull())
            m_assertion = *deferral;
    });
    if (isActive())
        m_manager = manager;
    return isActive();
}

void VLAURemoteViewKeyboardDeferral::invalidate()
{
    if (!isActive())
        return;
    auto manager = m_manager;
    withTransaction(manager, [&] { (void)manager->sendMessage("invalidateAssertion:", m_assertion); });
    m_assertion = Value();
    m_manager.reset();
}

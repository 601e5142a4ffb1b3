// QXHotkeyRecorderView: recording and capture, the key handler, the conflict sheet, clicks, keys, focus and the
// accessibility button.
#include "QXHotkeyRecorderView.h"

#include <mutex>

#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/AccessibilityObject.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/KeyboardNavigation.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"

#include "HotKeyComboArchive.h"
#include "QXElement.h"
#include "QXFocusRingTabNavigation.h"
#include "QXHotkeyRecorderEnabledHostView.h"
#include "QXInfo.h"
#include "QXMarkupAccessibilityHostView.h"
#include "QXObjectFromInfo.h"
#include "TNHotKeyManager.h"
#include "TNHotkey.h"
#include "TNVoiceOver.h"

using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::View;
using platform::appkit::Window;

namespace {

constexpr double kAnnouncementDelay = 0.1;
// Modifier changes are captured so that the typed text can follow them before a key is pressed,
// and key-ups so that the release of a cancelling Escape can be swallowed.
constexpr platform::appkit::EventMask kCaptureMask
    = platform::appkit::kEventMaskKeyDown | platform::appkit::kEventMaskKeyUp | platform::appkit::kEventMaskFlagsChanged;

// Shortens a spaced key description for the conflict text: "⌃ ⌘ K" becomes "⌃⌘K".
std::string withoutSpaces(const std::string& text)
{
    std::string result;
    for (char c : text) {
        if (c != ' ')
            result += c;
    }
    return result;
}


// Whether the pointer is over `view` now.
bool vlMouseInView(const View& view)
{
    auto window = view.window();
    if (!window)
        return false;
    // Uses the pointer's position now, not that of an event. It is converted from the screen to
    // the window and then, with a null source view meaning window coordinates, to the view's own.
    const CGPoint inWindow = window->convertPointFromScreen(Event::mouseLocation());
    return CGRectContainsPoint(view.bounds(), view.convertPointFromView(inWindow, nullptr));
}

// The first text of a label source: its element's title, else its label; a present empty title gives nothing.
std::optional<std::string> labelOf(View& candidate)
{
    QXElement* element = vlHelperMaybe(candidate);
    if (!element)
        return std::nullopt;
    if (auto title = element->axTitle())
        return title->empty() ? std::nullopt : title;
    auto label = element->axLabel();
    return label && !label->empty() ? label : std::nullopt;
}

// The enclosing view a recorder takes its label from when it has none of its own.
std::shared_ptr<View> labelSourceAncestor(const View& view)
{
    // The nearest match wins. An enabled host qualifies at once, an accessibility host only when
    // its "axChildren" is a string other than "contain". If the match turns out to have no label,
    // no farther ancestor is tried.
    for (auto ancestor = view.superview(); ancestor; ancestor = ancestor->superview()) {
        if (dynamic_cast<QXHotkeyRecorderEnabledHostView*>(ancestor.get()))
            return ancestor;
        if (auto* host = dynamic_cast<QXMarkupAccessibilityHostView*>(ancestor.get())) {
            QXElement* element = vlHelperMaybe(*host);
            const auto* mode = element && element->info() ? element->info()->objectForKey("axChildren") : nullptr;
            if (mode && mode->string() && *mode->string() != "contain")
                return ancestor;
        }
    }
    return nullptr;
}

void announce(const char* text, int priority)
{
    TNAnnounceForVoiceOver(text, priority, kAnnouncementDelay);
}

} // namespace

QXHotkeyRecorderView::QXHotkeyRecorderView(CGRect frame) : QXDrawView(frame)
{
    setEnabled(true);
    setToolTip(std::string(kIdleHelp));
    // Paired with removeObserver() in the destructor. From here on, changes in the manager can
    // reach modelDidChange().
    TNHotKeyManager::shared()->addChangeObserver(*this);
}

QXHotkeyRecorderView::~QXHotkeyRecorderView()
{
    TNHotKeyManager::shared()->removeObserver(*this);
    // Must be cleared before stopCapture(), which keeps the key monitor for as long as an Escape
    // key-up is awaited.
    m_swallowingEscape = false;
    stopCapture();
}

void QXHotkeyRecorderView::registerClass()
{
    static std::once_flag registered;
    // markup() comes through here for every recorder it builds; the factories are registered on
    // the first call only.
    std::call_once(registered, [] {
        QXRegisterInfoClass("QXHotkeyRecorderView", [] { return std::make_shared<QXHotkeyRecorderView>(); });
        QXRegisterInfoClass(
            "QXHotkeyRecorderEnabledHostView", [] { return std::make_shared<QXHotkeyRecorderEnabledHostView>(); });
    });
}

std::string QXHotkeyRecorderView::hotkeyRecorderHelp()
{
    return std::string(TNVoiceOverState::shared()->active.get() ? "VO—Press" : "Click") + " to record shortcut";
}

platform::runtime::HookSlot<platform::Result<platform::foundation::Data>(const MWHotKeyCombo&)>&
QXHotkeyRecorderView::archiveSlot()
{
    // Allocated once and never deleted, so the slot stays valid while other statics are destroyed
    // at exit. handleKeyEvent() archives through it, so a replaced hook takes effect there.
    static auto& slot = *new platform::runtime::HookSlot<platform::Result<platform::foundation::Data>(const MWHotKeyCombo&)>(
        "archivedPlistRepresentationOf:", [](const MWHotKeyCombo& combo) { return archivedPlistRepresentation(combo); });
    return slot;
}

std::shared_ptr<TNHotkey> QXHotkeyRecorderView::hotkey() const
{
    // Null when there is no element, no model, or a model of another type; callers test for it
    // before they use the hot key.
    QXElement* element = vlHelperMaybe(const_cast<QXHotkeyRecorderView&>(*this));
    return element ? std::dynamic_pointer_cast<TNHotkey>(element->model()) : nullptr;
}

std::shared_ptr<QXHotkeyRecorderView> QXHotkeyRecorderView::self()
{
    // Needs a shared_ptr that already owns the view, so it cannot be used in the constructor.
    return std::static_pointer_cast<QXHotkeyRecorderView>(shared_from_this());
}

// The framework's hooks.

void QXHotkeyRecorderView::vlSetEnabled(bool enabled)
{
    setEnabled(enabled);
}

platform::Result<void> QXHotkeyRecorderView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    auto taken = QXDrawView::vlSetInfo(info);
    m_compact = info && info->boolForKey("qxHotkeyRecorderCompact", false);
    vlHelper().setAnimDisabled(true);
    // Only ever disables. When the recorder's own key does not disable it, the current state is
    // left alone, since an enabled host may have set it.
    if (vlHelperDisabled(*this))
        setEnabled(false);
    return taken;
}

bool QXHotkeyRecorderView::vlUpdateCustom()
{
    // Each update checks the hot key again, which catches a replaced model and a recording
    // switched on or off from outside this view.
    synchronise();
    return QXDrawView::vlUpdateCustom();
}

std::vector<std::string> QXHotkeyRecorderView::vlUpdateCustomStyles() const
{
    auto recorded = hotkey();
    return recorded ? recorded->styles() : std::vector<std::string>{};
}

void QXHotkeyRecorderView::viewDidMoveToWindow()
{
    QXDrawView::viewDidMoveToWindow();
    // Runs for every move, so the observers belong to the new window, or are removed when there is
    // none.
    observeWindow();
    if (window()) {
        synchronise();
        return;
    }
    // Its key-up will go to whatever window is key now, never through us.
    dropPendingEscape();
    // While the conflict sheet is up, the recording is left to the sheet's completion handler,
    // which ends it whatever the answer.
    if (!sheetUp()) {
        stopCapture();
        if (auto bound = boundHotkey())
            endRecording(*bound);
    }
}

void QXHotkeyRecorderView::viewDidHide()
{
    QXDrawView::viewDidHide();
    // For a hidden view synchronise() stops the capture but does not itself reset the hot key's
    // recording flag; if that is still set when the view is shown again, the capture resumes.
    synchronise();
}

void QXHotkeyRecorderView::viewDidUnhide()
{
    QXDrawView::viewDidUnhide();
    synchronise();
    setNeedsDisplay(true);
}

void QXHotkeyRecorderView::observeWindow()
{
    auto& center = platform::observation::NotificationCenter::defaultCenter();
    // This observer is tied to one window and has to be replaced on every move. The one for the
    // application losing its active state is tied to no window, so it is kept from window to
    // window and removed only when the view has none.
    if (m_resignObserver) {
        center.removeObserver(m_resignObserver);
        m_resignObserver.reset();
    }
    auto shown = window();
    if (!shown) {
        if (m_resignActiveObserver) {
            center.removeObserver(m_resignActiveObserver);
            m_resignActiveObserver.reset();
        }
        return;
    }
    // Weak, so that the notification center does not keep the recorder alive through its blocks.
    std::weak_ptr<QXHotkeyRecorderView> weak = self();
    m_resignObserver = center.addObserver(platform::appkit::kWindowDidResignKeyNotification, shown.get(),
        platform::dispatch::Queue::main(), [weak](const auto&) {
            // The conflict sheet can itself take key status from the window. Without the sheetUp()
            // test, that would end the very recording the question is about.
            auto view = weak.lock();
            if (!view || view->sheetUp())
                return;
            if (auto bound = view->boundHotkey())
                view->endRecording(*bound);
        });
    if (!m_resignActiveObserver) {
        m_resignActiveObserver = center.addObserver(platform::appkit::kApplicationDidResignActiveNotification, nullptr,
            platform::dispatch::Queue::main(), [weak](const auto&) {
                // The Escape key-up goes to another application now.
                if (auto view = weak.lock())
                    view->dropPendingEscape();
            });
    }
}

void QXHotkeyRecorderView::synchronise()
{
    auto current = hotkey();
    if (!current)
        return;
    auto bound = boundHotkey();
    // The element has a different hot key than before. The old one's recording is ended first, or
    // it would stay marked as recording with no view bound to it.
    if (bound != current) {
        if (bound)
            endRecording(*bound);
        m_boundHotkey = current;
    }
    // May run on many updates during one recording; startCapture() adds no second monitor. An open
    // sheet keeps the capture as it is.
    if (current->isRecording() && !isHiddenOrHasHiddenAncestor())
        takeFocusAndCapture();
    else if (!sheetUp())
        stopCapture();
}

// Capture.

void QXHotkeyRecorderView::startCapture()
{
    // A monitor kept for a pending Escape key-up serves the new recording too.
    m_capturing = true;
    // m_capturing says whether keys are being recorded, m_keyMonitor whether events are being
    // watched. The second can outlast the first, so they are kept apart.
    if (m_keyMonitor)
        return;
    std::weak_ptr<QXHotkeyRecorderView> weak = self();
    // An event that is returned travels on to the application; an empty result swallows it. Once
    // the view is gone, events pass unchanged.
    m_keyMonitor = Event::addLocalMonitorForEventsMatchingMask(kCaptureMask, [weak](const Event& event) -> std::optional<Event> {
        auto view = weak.lock();
        return view ? view->handleKeyEvent(event) : std::optional<Event>(event);
    });
}

void QXHotkeyRecorderView::stopCapture()
{
    m_capturing = false;
    // After a cancelling Escape the monitor stays until the key-up has been swallowed.
    // handleKeyEvent() or dropPendingEscape() then calls here again to remove it.
    if (m_swallowingEscape || !m_keyMonitor)
        return;
    Event::removeMonitor(m_keyMonitor);
    m_keyMonitor.reset();
}

// For the cases where the awaited key-up will not come through this view. The monitor goes too,
// unless a recording is using it.
void QXHotkeyRecorderView::dropPendingEscape()
{
    if (!m_swallowingEscape)
        return;
    m_swallowingEscape = false;
    if (!m_capturing)
        stopCapture();
}

void QXHotkeyRecorderView::takeFocusAndCapture()
{
    // Taking the focus makes the former first responder resign, and if that is another recorder,
    // its recording ends in resignFirstResponder().
    if (auto shown = window())
        shown->makeFirstResponder(self());
    startCapture();
}

void QXHotkeyRecorderView::startRecording(TNHotkey& recorded)
{
    recorded.setIsRecording(true);
}

void QXHotkeyRecorderView::endRecording(TNHotkey& recorded)
{
    recorded.setIsRecording(false);
}

// Empty data stands for no shortcut. The recording goes on, so callers that want it over call
// endRecording() as well.
void QXHotkeyRecorderView::clearShortcut(TNHotkey& recorded)
{
    recorded.setData({});
}

// The key handler.

std::optional<Event> QXHotkeyRecorderView::handleKeyEvent(const Event& event)
{
    // The tests run in a fixed order: the awaited Escape key-up, events outside a capture, a
    // cancelling Escape, an open conflict, Return and Delete, and last the combination itself.
    // Moving one ahead of another changes which keys can be recorded.
    const bool isKey = event.type == EventType::KeyDown || event.type == EventType::KeyUp;
    const bool isKeyDown = event.type == EventType::KeyDown;
    bool isEscape = false;
    if (isKey) {
        isEscape = event.keyCode == kEscapeKeyCode;
        // Tested before m_capturing because the Escape that cancelled has ended the recording by
        // now. Its repeats are swallowed too, so a recording started while Escape is still held is
        // not cancelled by them.
        if (m_swallowingEscape) {
            if (isEscape) {
                // The pair of the Escape that cancelled, and its repeats: the window never sees them.
                if (event.type == EventType::KeyUp) {
                    // The pair is complete. If no new recording has begun, the monitor was kept
                    // for this event alone and is removed.
                    m_swallowingEscape = false;
                    if (!m_capturing)
                        stopCapture();
                }
                return std::nullopt;
            }
            if (!m_capturing)
                return event;
        } else if (!m_capturing) {
            return event;
        }
    } else if (event.type != EventType::FlagsChanged || !m_capturing) {
        return event;
    }

    auto recorded = hotkey();
    // The capture can still be on when the recording has been ended elsewhere or the model is
    // gone; the keys then belong to the application.
    if (!recorded || !recorded->isRecording())
        return event;

    if (isEscape && !sheetUp()) {
        if (isKeyDown) {
            // Set before the recording ends, because the end can lead to stopCapture(), which
            // would remove the monitor before the key-up arrives. Modifiers are not looked at, so
            // Escape cancels with or without them.
            m_swallowingEscape = true;
            endRecording(*recorded);
            announce(kCancelledAnnouncement, platform::appkit::kAccessibilityPriorityMedium);
        }
        return std::nullopt;
    }

    // A conflict question is open: its sheet takes the keys, Escape among them.
    if (TNHotKeyManager::shared()->hotkeyInUse())
        return event;

    if (isKey) {
        // In the compact form Return ends the recording and leaves the stored shortcut as it is.
        // In the full form it is treated as any other key and can become part of a combination.
        if (m_compact && event.keyCode == kReturnKeyCode) {
            if (isKeyDown)
                endRecording(*recorded);
            return std::nullopt;
        }
        // Only a bare Delete or Forward Delete clears. With a counted modifier held, it goes on to
        // be recorded as a combination.
        if (isKeyDown && (event.keyCode == kDeleteKeyCode || event.keyCode == kForwardDeleteKeyCode)
            && (event.modifierFlags & kCountedModifiers) == 0) {
            clearShortcut(*recorded);
            endRecording(*recorded);
            return std::nullopt;
        }
    }

    // Flags outside kCountedModifiers are masked off, so they neither enter the combination nor
    // count as a modifier below.
    const auto combo = MWHotKeyCombo::initWithKeyCode(event.keyCode, event.modifierFlags & kCountedModifiers);
    if (!combo)
        return std::nullopt;
    const bool hasModifier = (event.modifierFlags & kCountedModifiers) != 0;
    // The text follows the keys. Pressing a modifier shows what is held so far; letting all of
    // them go shows the stored shortcut again, or the prompt when there is none.
    if (event.type != EventType::KeyUp && hasModifier) {
        recorded->setTypedString(combo->spacedDescription());
    } else {
        const std::string stored = recorded->keyEquivalent();
        recorded->setTypedString(stored.empty() ? std::string(TNHotkey::kTypeShortcutText) : stored);
        // A combination needs at least one counted modifier: a plain letter is swallowed here and
        // the recording goes on.
        if (!hasModifier)
            return std::nullopt;
    }
    // Only a key-down completes a combination. Modifier changes have done their work by updating
    // the text, and a key-down that carries no characters is not recorded.
    if (!isKeyDown || event.charactersIgnoringModifiers.empty())
        return std::nullopt;

    // Archived before the search for conflicts, so a combination that cannot be stored raises no
    // question and changes nothing; the recording stays open.
    auto archived = archiveSlot()(*combo);
    if (!archived)
        return std::nullopt;
    // Typing the hot key's own present shortcut is no conflict. The first other user is the one
    // named in the sheet, and nothing is stored until it is answered.
    for (const auto& user : TNHotKeyManager::shared()->hotkeysUsing(*combo)) {
        if (user != recorded) {
            presentConflict(user, recorded);
            return std::nullopt;
        }
    }
    const auto bytes = archived->bytes();
    recorded->setData(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    endRecording(*recorded);
    return std::nullopt;
}

// The conflict sheet.

void QXHotkeyRecorderView::presentConflict(const std::shared_ptr<TNHotkey>& other, const std::shared_ptr<TNHotkey>& recording)
{
    auto shown = window();
    // Reached both from a typed key and from modelDidChange(), so a second call while a sheet is
    // up must do nothing. Without a window there is nothing to attach the sheet to.
    if (sheetUp() || !shown)
        return;
    m_conflictingHotkey = other;
    recording->setTypedString(TNHotkey::kReplaceShortcutText);
    auto alert = std::make_shared<platform::appkit::Alert>();
    alert->setAlertStyle("warning");
    alert->setMessageText("Shortcut In Use");
    alert->setInformativeText(
        "“" + withoutSpaces(other->keyEquivalent()) + "” is already used " + other->registrationPreventionReason);
    alert->addButton("Cancel");
    alert->addButton("Replace Shortcut");
    // The index of the button added last: with two titles it is 1, "Replace Shortcut". Adding
    // another button after it would move the mark.
    alert->setHasDestructiveAction(alert->buttonTitles().size() - 1);
    m_conflictAlert = alert;
    auto manager = TNHotKeyManager::shared();
    // After the alert is held: the manager's change comes back to modelDidChange, which must see the sheet up.
    manager->setHotkeyInUse(TNHotkeyInUse{other, other->registrationPreventionReason});
    // Stays set while the sheet is up; the completion handler clears it for every answer.
    shown->setAssociatedFlag(true);
    // The handler may run after the view, the hot key or the window has gone, so it holds them
    // weakly and checks each one before use.
    std::weak_ptr<QXHotkeyRecorderView> weakView = self();
    std::weak_ptr<TNHotkey> weakRecording = recording;
    std::weak_ptr<Window> weakWindow = shown;
    alert->beginSheetModalForWindow(shown, [manager, weakView, weakRecording, weakWindow](int response) {
        auto view = weakView.lock();
        auto recorded = weakRecording.lock();
        auto conflicting = view ? view->conflictingHotkey() : nullptr;
        // Replacing needs the view and both hot keys still alive. The steps after this block run
        // for every answer.
        if (view && recorded && conflicting && response == kReplaceResponse) {
            // Copied first, because the loop empties every hot key with this key equivalent, and
            // the conflicting one's data would be lost with it.
            const std::vector<uint8_t> taken = conflicting->data.get();
            for (const auto& holder : manager->hotkeys(conflicting->keyEquivalent()))
                holder->setData({});
            recorded->setData(taken);
            // The taken shortcut is switched on even if the recording hot key was inactive; the
            // registration is updated here only when that changed something.
            const bool wasActive = recorded->active;
            recorded->active = true;
            if (!wasActive)
                recorded->updateRegistration();
        }
        if (view) {
            // The sheet counts as closed before the manager and the hot key are changed, so the
            // updates those changes cause find sheetUp() false and can stop the capture.
            view->m_conflictAlert.reset();
            view->m_conflictingHotkey.reset();
        }
        manager->setHotkeyInUse(std::nullopt);
        if (recorded)
            recorded->setIsRecording(false);
        if (auto window = weakWindow.lock())
            window->setAssociatedFlag(false);
    });
}

void QXHotkeyRecorderView::modelDidChange(QXModelBase& model)
{
    (void)model;
    const auto& inUse = TNHotKeyManager::shared()->hotkeyInUse();
    auto bound = boundHotkey();
    // The manager can also report a conflict found elsewhere. Only the recorder whose hot key is
    // recording shows it, and the sheetUp() test stops the change made by presentConflict() from
    // opening a second sheet.
    if (!inUse || !inUse->owner || !bound || !bound->isRecording() || sheetUp())
        return;
    presentConflict(inUse->owner, bound);
}

// Clicks, keys and focus.

bool QXHotkeyRecorderView::isVisibleWithin(const std::shared_ptr<View>& subview) const
{
    // Climbs from the subview to just below the recorder, since a button can be hidden through any
    // container between them. A null subview would count as visible, so clickHits() tests for null
    // first.
    for (auto step = subview; step && step.get() != this; step = step->superview()) {
        if (step->isHidden())
            return false;
    }
    return true;
}

// hitTest() gives every click to the recorder, so the buttons are found by name and compared with
// the pointer. The visibility test keeps a hidden snap-back button from answering.
bool QXHotkeyRecorderView::clickHits(const char* name) const
{
    auto subview = vlSubviewWithName(const_cast<QXHotkeyRecorderView&>(*this), name);
    return subview && isVisibleWithin(subview) && vlMouseInView(*subview);
}

void QXHotkeyRecorderView::mouseDown(const Event& event)
{
    // A Control-click counts as a right click and is passed on before the enabled test, so a
    // disabled recorder takes it too.
    if (event.modifierFlags & platform::appkit::kEventModifierFlagControl) {
        rightMouseDown(event);
        return;
    }
    auto recorded = hotkey();
    if (!m_enabled || sheetUp() || !recorded)
        return;
    // During a recording only the two buttons act; a click anywhere else on the recorder leaves it
    // running. Snap-back ends it with the stored shortcut unchanged, while clear empties the
    // shortcut first.
    if (recorded->isRecording()) {
        if (clickHits("clear")) {
            clearShortcut(*recorded);
            endRecording(*recorded);
        } else if (clickHits("snapBack")) {
            endRecording(*recorded);
        }
        return;
    }
    startRecording(*recorded);
    takeFocusAndCapture();
}

bool QXHotkeyRecorderView::performKeyEquivalent(const Event& event)
{
    auto recorded = hotkey();
    // Key equivalents are offered to views without the focus as well, so the first responder test
    // keeps Space from starting every recorder in the window.
    if (isFirstResponder() && m_enabled && (!recorded || !recorded->isRecording()) && event.keyCode == kSpaceKeyCode) {
        if (recorded)
            startRecording(*recorded);
        takeFocusAndCapture();
        return true;
    }
    return QXDrawView::performKeyEquivalent(event);
}

void QXHotkeyRecorderView::cancelOperation()
{
    auto recorded = hotkey();
    // Works in two steps: the first cancel ends the recording and keeps the focus, the next one
    // gives the focus up.
    if (recorded && recorded->isRecording() && !sheetUp()) {
        endRecording(*recorded);
        announce(kCancelledAnnouncement, platform::appkit::kAccessibilityPriorityMedium);
        return;
    }
    if (isFirstResponder())
        vlSetFirstResponder(false);
}

void QXHotkeyRecorderView::performAction(std::string_view action, const platform::appkit::MenuItem&)
{
    if (action == "cancelOperation:")
        cancelOperation();
}

bool QXHotkeyRecorderView::resignFirstResponder()
{
    // Losing the focus ends the recording, except while the sheet asks its question. The bound hot
    // key is used because the element may already have another model.
    if (!sheetUp()) {
        if (auto bound = boundHotkey())
            endRecording(*bound);
    }
    return QXDrawView::resignFirstResponder();
}

bool QXHotkeyRecorderView::isFirstResponder() const
{
    auto shown = window();
    // Both sides are compared as Responder pointers, so that the same object gives the same
    // address whichever base it is reached through.
    return shown && shown->firstResponder().get() == static_cast<const platform::appkit::Responder*>(this);
}

bool QXHotkeyRecorderView::canBecomeKeyView() const
{
    if (!m_enabled)
        return false;
    // A recorder is reached by Tab only with full keyboard access on or the focus ring's own tab
    // navigation active. After that the info can still opt out; without info it is allowed.
    if (!platform::appkit::isFullKeyboardAccessEnabled() && !QXFocusRingTabNavigation::active())
        return false;
    const auto& info = vlInfo();
    return !info || info->boolForKey("qxCanBecomeKeyView", true);
}

std::shared_ptr<View> QXHotkeyRecorderView::hitTest(CGPoint point)
{
    // The point is in the superview's coordinates, hence frame() and not bounds(). The answer is
    // the recorder itself, never a subview.
    if (m_enabled && !isHidden() && CGRectContainsPoint(frame(), point))
        return shared_from_this();
    return nullptr;
}

// Assistive technologies.

std::string QXHotkeyRecorderView::accessibilityRole() const
{
    return platform::appkit::kAccessibilityButtonRole;
}

std::optional<std::string> QXHotkeyRecorderView::accessibilityRoleDescription() const
{
    return platform::appkit::accessibilityRoleDescription(platform::appkit::kAccessibilityButtonRole, std::nullopt);
}

std::optional<std::string> QXHotkeyRecorderView::accessibilityLabel() const
{
    auto& view = const_cast<QXHotkeyRecorderView&>(*this);
    // Tried in order: its own label, that of the enclosing host, then the hot key's type. A long
    // title of "Mute" would give "Mute Shortcut"; an empty one falls through to the general name.
    if (auto own = labelOf(view))
        return own;
    if (auto source = labelSourceAncestor(view)) {
        if (auto inherited = labelOf(*source))
            return inherited;
    }
    if (auto recorded = hotkey()) {
        if (const std::string title = hotkeyTypeLongTitle(recorded->type); !title.empty())
            return title + " Shortcut";
    }
    return std::string("Keyboard Shortcut");
}

std::optional<QXView::Value> QXHotkeyRecorderView::accessibilityValue() const
{
    auto recorded = hotkey();
    // During a recording the value is the prompt, not the shortcut still stored, so a listener
    // hears that a key is awaited.
    if (recorded && recorded->isRecording())
        return Value(TNHotkey::kTypeShortcutText);
    const std::string stored = recorded ? recorded->keyEquivalent() : std::string();
    return Value(stored.empty() ? std::string("None") : stored);
}

std::optional<std::string> QXHotkeyRecorderView::accessibilityHelp() const
{
    QXElement* element = vlHelperMaybe(const_cast<QXHotkeyRecorderView&>(*this));
    // The element's help comes first, which lets the markup's computed text through; the fixed
    // text serves a recorder without any.
    if (auto help = element ? element->axHelp() : std::nullopt)
        return help;
    return std::string(kIdleHelp);
}

bool QXHotkeyRecorderView::accessibilityPerformPress()
{
    auto recorded = hotkey();
    if (!m_enabled || sheetUp() || !recorded)
        return false;
    // A toggle: pressing during a recording ends it. The flag is read again afterwards, so the
    // capture starts only if the hot key is now recording.
    recorded->setIsRecording(!recorded->isRecording());
    if (recorded->isRecording())
        takeFocusAndCapture();
    return true;
}

std::optional<platform::appkit::AccessibilityCustomActions> QXHotkeyRecorderView::accessibilityCustomActions() const
{
    using platform::appkit::AccessibilityCustomAction;
    platform::appkit::AccessibilityCustomActions actions = QXDrawView::accessibilityCustomActions().value_or(
        platform::appkit::AccessibilityCustomActions{});
    auto recorded = hotkey();
    if (m_enabled && !sheetUp() && recorded) {
        // Weak, because the list of actions may be held longer than the view lives.
        std::weak_ptr<QXHotkeyRecorderView> weak
            = std::static_pointer_cast<QXHotkeyRecorderView>(const_cast<QXHotkeyRecorderView&>(*this).shared_from_this());
        // The list shows the state at the time it is asked for. Each action therefore looks up the
        // hot key again when performed and returns false if its condition no longer holds.
        if (recorded->isRecording()) {
            actions.push_back(AccessibilityCustomAction::create("Cancel Recording", [weak] {
                auto view = weak.lock();
                auto current = view ? view->hotkey() : nullptr;
                if (!current || !current->isRecording())
                    return false;
                view->endRecording(*current);
                announce(kCancelledAnnouncement, platform::appkit::kAccessibilityPriorityMedium);
                return true;
            }));
        } else {
            actions.push_back(AccessibilityCustomAction::create("Record Shortcut", [weak] {
                auto view = weak.lock();
                auto current = view ? view->hotkey() : nullptr;
                // This test matters because accessibilityPerformPress() toggles: with a recording
                // already under way, it would end it instead of starting one.
                if (!current || current->isRecording())
                    return false;
                return view->accessibilityPerformPress();
            }));
        }
        if (!recorded->keyEquivalent().empty()) {
            actions.push_back(AccessibilityCustomAction::create("Clear Shortcut", [weak] {
                auto view = weak.lock();
                auto current = view ? view->hotkey() : nullptr;
                if (!current || current->keyEquivalent().empty())
                    return false;
                // Read before the recording is ended below, since afterwards the flag would be
                // false in both cases.
                const bool wasRecording = current->isRecording();
                view->clearShortcut(*current);
                view->endRecording(*current);
                // While recording, the end of the recording announces the clearing itself.
                if (!wasRecording)
                    announce(kClearedAnnouncement, platform::appkit::kAccessibilityPriorityHigh);
                return true;
            }));
        }
    }
    if (actions.empty())
        return std::nullopt;
    return actions;
}

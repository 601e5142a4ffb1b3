// QXMarkupPresentationHostView: the content and style it reads, the presented-value state machine, the write-back,
// and the presented content given the host's environment and model; the hosts' class registration.
#include "QXMarkupPresentationHostView.h"

#include <mutex>

#include "platform/ObjectRuntime/ClassRegistry.h"

#include "MarkupFlexHostView.h"
#include "QXClasses.h"
#include "QXElement.h"
#include "QXKeyValue.h"
#include "QXMarkupEnvironmentValues.h"
#include "QXMarkupPopoverHostView.h"
#include "QXMarkupSheetHostView.h"
#include "QXModelBase.h"
#include "TNQXMarkupPopoverWindow.h"
#include "TNQXPopoverPayloadView.h"

using platform::foundation::Value;

void QXMarkupPresentationHostView::registerHostClasses()
{
    // buildSheetWindow() asks for this on every sheet, so the once-flag keeps the classes and
    // their factories from being entered again.
    static std::once_flag registered;
    std::call_once(registered, [] {
        using platform::runtime::ClassRegistry;
        QXDeclareClasses();
        QXMarkupPopoverWindow::registerInfoClass();
        // A sheet's content view is a markup flex host.
        TNQXRegisterMarkupFlexHostView();
        ClassRegistry::declareClass("TNQXMarkupPopoverWindow", "QXMarkupPopoverWindow");
        QXRegisterInfoClass("TNQXMarkupPopoverWindow", [] { return QXPopover::make<TNQXMarkupPopoverWindow>(); });
        ClassRegistry::declareClass("TNQXPopoverPayloadView", "QXFlexHostView");
        QXRegisterInfoClass("TNQXPopoverPayloadView", [] { return std::make_shared<TNQXPopoverPayloadView>(); });
        // Declared ahead of QXMarkupTouchExpansionHostView, which names it as its superclass on
        // the next line.
        ClassRegistry::declareClass("QXMarkupPopoverHostView", "QXMarkupPresentationHostView");
        ClassRegistry::declareClass("QXMarkupTouchExpansionHostView", "QXMarkupPopoverHostView");
        QXRegisterInfoClass("QXMarkupPresentationHostView", [] { return std::make_shared<QXMarkupPresentationHostView>(); });
        QXRegisterInfoClass("QXMarkupPopoverHostView", [] { return QXMarkupPopoverHostView::create(); });
        QXRegisterInfoClass("QXMarkupTouchExpansionHostView", [] { return QXMarkupTouchExpansionHostView::create(); });
        QXRegisterInfoClass("QXMarkupSheetHostView", [] { return QXMarkupSheetHostView::create(); });
    });
}

std::optional<bool> QXMarkupPresentationHostView::truthOf(const Value* value)
{
    // None is kept apart from false so that modelTruth() can tell a missing or unusable value from
    // a real false. A string such as "1" gives none, and so does a null pointer.
    if (!value || !(value->isNumber() || value->isBoolean()))
        return std::nullopt;
    return value->boolValue();
}

platform::Result<void> QXMarkupPresentationHostView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    // A failure in the base class returns before anything here changes, so the former content and
    // style stay in place.
    if (auto taken = QXDrawView::vlSetInfo(info); !taken)
        return taken;
    // Cleared first, so info without content leaves none behind from the info before it. The
    // popover style differs: without a "qxPopoverStyle" dictionary it keeps its last value.
    m_contentMarkup = {};
    const Value* content = info ? info->objectForKey("qxPresentationContent") : nullptr;
    auto stringKeyed = [](const MarkupDictionary& dictionary) {
        MarkupDictionary kept;
        for (const auto& entry : dictionary)
            if (entry.key.isString())
                kept.set(entry.key, entry.value);
        return kept;
    };
    const MarkupDictionary* direct = content ? content->dictionary() : nullptr;
    // The sources are tried in order: a dictionary whose keys are all strings is taken as it is,
    // then child info, then the registered name. An empty dictionary passes this test too, so it
    // ends the search with empty content.
    const bool allStrings = direct && std::all_of(direct->begin(), direct->end(), [](const auto& entry) { return entry.key.isString(); });
    if (allStrings) {
        m_contentMarkup = *direct;
    } else if (auto child = info ? info->childInfoForKey("qxPresentationContent") : nullptr) {
        if (const MarkupDictionary* entries = child->dictionary().dictionary())
            m_contentMarkup = stringKeyed(*entries);
    } else if (const std::string name = info ? info->stringForKey("qxPresentationContentName") : ""; !name.empty()) {
        // Content registered by name: a deep presentation nested in a window's markup would pass the nesting limit.
        if (auto registered = QXInfo::infoForKey(name))
            if (const MarkupDictionary* entries = registered->dictionary().dictionary())
                m_contentMarkup = stringKeyed(*entries);
    }
    if (const Value* style = info ? info->objectForKey("qxPopoverStyle") : nullptr; style && style->dictionary())
        m_popoverStyle = QXPopoverStyle::fromInfo(*style->dictionary());
    return {};
}

bool QXMarkupPresentationHostView::vlSetViewValue(const std::optional<Value>& value)
{
    QXDrawView::vlSetViewValue(value);
    // No value, or one that is neither a number nor a Boolean, counts as false here and can
    // therefore dismiss.
    const bool presented = truthOf(value ? &*value : nullptr).value_or(false);
    // The first value is only recorded when false, as nothing can be showing yet. The on-attach
    // flag is up just for the length of the present() call, so a subclass that presents later must
    // read it inside that call.
    if (!m_hasSeenValue) {
        m_hasSeenValue = true;
        m_lastPresented = presented;
        if (presented) {
            m_isPresentingOnAttach = true;
            present();
            m_isPresentingOnAttach = false;
        }
        return true;
    }
    const bool was = m_lastPresented;
    // Stored before present() or dismiss() runs, so that a reportDismissed() made from inside
    // either has the last word. It is also stored for the echo of the host's own write, which then
    // goes no further. For the values true, true, false, false the host presents twice and
    // dismisses once.
    m_lastPresented = presented;
    if (m_syncingPresentedFlag)
        return true;
    // Every true presents again: a presentation that could not be made the first time gets another chance.
    if (presented)
        present();
    else if (was)
        dismiss();
    return true;
}

void QXMarkupPresentationHostView::viewDidMoveToWindow()
{
    QXDrawView::viewDidMoveToWindow();
    // The flag is not lowered again, so a call without a window before the first attachment does
    // nothing, while one after it runs hostDidLeaveWindow().
    if (window())
        m_wasAttachedToWindow = true;
    else if (m_wasAttachedToWindow)
        hostDidLeaveWindow();
}

void QXMarkupPresentationHostView::reportDismissed()
{
    if (m_syncingPresentedFlag)
        return;
    // Lowered before the write: a false that comes back only after the syncing flag is down finds
    // nothing presented and dismisses nothing.
    m_lastPresented = false;
    m_syncingPresentedFlag = true;
    vlHelper().editModelValue(Value(false), true);
    m_syncingPresentedFlag = false;
}

std::shared_ptr<QXModelBase> QXMarkupPresentationHostView::hostModel()
{
    QXElement* helper = vlHelperMaybe(*this);
    return helper ? helper->model() : nullptr;
}

std::shared_ptr<QXModelBase> QXMarkupPresentationHostView::hostBaseModel()
{
    QXElement* helper = vlHelperMaybe(*this);
    if (!helper)
        return nullptr;
    return helper->baseModel() ? helper->baseModel() : helper->model();
}

std::optional<bool> QXMarkupPresentationHostView::modelTruth(const std::string& keyPath)
{
    auto model = hostModel();
    if (!model || keyPath.empty())
        return std::nullopt;
    const auto value = QXValueForKeyPath(*model, keyPath);
    return truthOf(value ? &*value : nullptr);
}

bool QXMarkupPresentationHostView::writeModelBool(const std::string& keyPath, bool value)
{
    auto model = hostModel();
    // The model is announced and committed only after the value was really set; an empty key path
    // is refused without touching it.
    if (!model || keyPath.empty() || !QXSetValueForKeyPath(*model, Value(value), keyPath))
        return false;
    model->modelChanged();
    model->commitModel();
    return true;
}

void QXMarkupPresentationHostView::attachPresentedContent(platform::appkit::View& view)
{
    // Environments hold models only, so no window can be among the entries carried over.
    QXMarkupEnvironment environment = QXInheritedEnvironmentValues(*this);
    auto model = hostModel();
    // The host's own model takes the place of an inherited entry with the same type identifier.
    if (model)
        environment[QXEnvironmentTypeIdentifier(*model)] = model;
    // The environment goes in before the model is attached, and also when there is no model or the
    // view is not a QXView; those cases end just below.
    QXAttachEnvironment(view, environment);
    auto* content = dynamic_cast<QXView*>(&view);
    if (!model || !content)
        return;
    QXElement& helper = content->vlHelper();
    // Animation is off while the model's values first reach the content, so they appear in place
    // instead of moving there.
    helper.setAnimDisabled(true);
    vlAttachViewsToModel(*content, model);
    // The content's observer also listens to the base model, which can be another object than the
    // model its views are bound to.
    if (auto base = hostBaseModel())
        base->addChangeObserver(helper.changeObserver());
    helper.setAnimDisabled(false);
}

void QXPushEffectiveAnimDisabledThroughTree(platform::appkit::View& view)
{
    // A view without a markup helper is passed over, but its subviews are still visited, since
    // markup views can sit below plain ones.
    if (QXElement* helper = vlHelperMaybe(view))
        helper->pushEffectiveAnimDisabled();
    for (const auto& subview : view.subviews())
        QXPushEffectiveAnimDisabledThroughTree(*subview);
}

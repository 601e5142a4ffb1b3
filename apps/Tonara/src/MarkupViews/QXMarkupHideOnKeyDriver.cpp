// QXMarkupHideOnKeyDriver: the installer, the binding refresh, the value step and the hide applied.
#include "QXMarkupHideOnKeyDriver.h"

#include "platform/AppKit/View.h"

#include "QXElement.h"
#include "QXInfo.h"
#include "QXMarkupDisclosureView.h"

using platform::appkit::View;

std::shared_ptr<QXMarkupHideOnKeyDriver> QXMarkupHideOnKeyDriver::driverFor(const View& view)
{
    // The static cast holds because attachIfNeededTo() stores only this class under the HideOnKey
    // kind.
    return std::static_pointer_cast<QXMarkupHideOnKeyDriver>(QXMarkupDriverOf(view, QXMarkupDriverKind::HideOnKey));
}

void QXMarkupHideOnKeyDriver::attachIfNeededTo(View& view, const QXInfo& info)
{
    const bool valueDriven = info.boolForKey("qxHideOnKeyValueDriven", false);
    const bool hideBinding = info.hasKey("qxHideOnKey");
    if (!valueDriven && !hideBinding)
        return;
    auto driver = driverFor(view);
    if (!driver) {
        driver = std::make_shared<QXMarkupHideOnKeyDriver>();
        QXMarkupAttachDriver(view, QXMarkupDriverKind::HideOnKey, driver);
    }
    // A driver already attached is reused: its flags follow the new info, while the record of a
    // seen value stays.
    driver->m_view = view.weak_from_this();
    driver->m_valueDriven = valueDriven;
    driver->m_hasHideBinding = hideBinding;
}

void QXMarkupHideOnKeyDriver::refreshFromBindings()
{
    auto view = m_view.lock();
    auto* markup = dynamic_cast<QXView*>(view.get());
    auto* element = view ? vlHelperMaybe(*view) : nullptr;
    if (!markup || !element)
        return;
    // The key path is loaded on the first refresh that finds no "hide" binding.
    if (!element->hasBinding("hide"))
        if (const auto& info = markup->vlInfo())
            element->loadKeyPath(info->stringForKey("qxHideOnKey"), "hide");
    bool hidden = element->boolValueForName("hide", false);
    // "shown" overrides "hide" when both are bound: hide false with shown false hides the view. A
    // "shown" without a value reads as true.
    if (element->hasBinding("shown"))
        hidden = !element->boolValueForName("shown", true);
    applyHidden(hidden);
}

void QXMarkupHideOnKeyDriver::valueDidUpdate(const std::optional<Value>& value)
{
    // Text never hides the view, whatever it says, and neither does a missing value; 1 hides, 0
    // shows.
    const bool hidden = value && (value->number() || value->isBoolean()) && value->boolValue().value_or(false);
    applyHidden(hidden);
}

void QXMarkupHideOnKeyDriver::refreshWithViewValue(const std::optional<Value>& value, bool valueChanged)
{
    if (m_hasHideBinding)
        refreshFromBindings();
    // With both keys the value is applied last and so wins. The binding refresh has by then marked
    // a value as seen through applyHidden(), so an unchanged value is not applied over it.
    if (m_valueDriven && (valueChanged || !m_hasSeenValue))
        valueDidUpdate(value);
}

void QXMarkupHideOnKeyDriver::applyHidden(bool hidden)
{
    auto view = m_view.lock();
    auto* markup = dynamic_cast<QXView*>(view.get());
    if (!markup)
        return;
    // Animated: a disclosure's own request decides whether it clips.
    markup->vlSetHidden(hidden, dynamic_cast<QXMarkupDisclosureView*>(markup) != nullptr);
    // Set only once the state has reached a view; after the early return above, the next refresh
    // still counts as the first.
    m_hasSeenValue = true;
}

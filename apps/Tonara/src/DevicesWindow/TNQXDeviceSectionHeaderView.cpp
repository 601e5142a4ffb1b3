// TNQXDeviceSectionHeaderView: the section's state as a disclosure triangle, the press that flips it, and the
// AirPlay header's visibility action.
#include "TNQXDeviceSectionHeaderView.h"

#include "QXElement.h"
#include "TNQXDeviceRowModel.h"
#include "TNQXDeviceSectionModel.h"
#include "TNQXDevicesWindowModel.h"
#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/AccessibilityObject.h"

std::shared_ptr<TNQXDeviceRowModel> TNQXDeviceSectionHeaderView::rowModel() const
{
    // The cast is there because the lookup wants a mutable view. Without a helper, or with another
    // type of model, the methods below get null and each has its own answer: the inherited label
    // and actions, a value of 0, and a press that fails.
    const QXElement* helper = vlHelperMaybe(const_cast<TNQXDeviceSectionHeaderView&>(*this));
    return helper ? std::dynamic_pointer_cast<TNQXDeviceRowModel>(helper->model()) : nullptr;
}

std::string TNQXDeviceSectionHeaderView::accessibilityRole() const
{
    return platform::appkit::kAccessibilityDisclosureTriangleRole;
}

std::optional<std::string> TNQXDeviceSectionHeaderView::accessibilityLabel() const
{
    auto row = rowModel();
    // The inherited label is for a missing row model. A row whose section is gone gives an empty
    // label instead.
    return row ? std::optional<std::string>(row->title()) : QXBuilderActionButtonView::accessibilityLabel();
}

std::optional<TNQXDeviceSectionHeaderView::Value> TNQXDeviceSectionHeaderView::accessibilityValue() const
{
    // Derived from the expanded state, so the two cannot disagree.
    return Value(int64_t {isAccessibilityExpanded() ? 1 : 0});
}

bool TNQXDeviceSectionHeaderView::isAccessibilityExpanded() const
{
    auto row = rowModel();
    return row && row->expanded();
}

std::optional<std::string> TNQXDeviceSectionHeaderView::accessibilityHelp() const
{
    auto row = rowModel();
    // The help tells what a press will do, so an open section says "Hides". Without a row or
    // section it reads as closed.
    const bool open = row && row->section() && row->expanded();
    return std::string(open ? "Hides the devices in this section" : "Shows the devices in this section");
}

bool TNQXDeviceSectionHeaderView::accessibilityPerformPress()
{
    auto row = rowModel();
    if (!row)
        return false;
    // Toggled before the notification is posted, so a client that asks for the value in response
    // gets the new one.
    row->toggleSectionExpanded();
    if (auto self = weak_from_this().lock())
        platform::appkit::postAccessibilityNotification(platform::appkit::AccessibilityElement::view(self),
            platform::appkit::kAccessibilityValueChangedNotification);
    return true;
}

std::optional<platform::appkit::AccessibilityCustomActions> TNQXDeviceSectionHeaderView::accessibilityCustomActions() const
{
    auto inherited = QXBuilderActionButtonView::accessibilityCustomActions();
    auto row = rowModel();
    auto section = row ? row->section() : nullptr;
    if (!section || section->kind() != TNQXDeviceSectionModel::Kind::airplay)
        return inherited;
    platform::appkit::AccessibilityCustomActions actions = inherited.value_or(platform::appkit::AccessibilityCustomActions {});
    // Compares the button's exact wording. Any other title, an empty one included, offers "Show
    // All AirPlay Outputs", so a change to the text "Hide All" has to be made here as well.
    const bool hiding = section->airplayVisibilityTitle() == "Hide All";
    actions.push_back(platform::appkit::AccessibilityCustomAction::create(
        hiding ? "Hide All AirPlay Outputs" : "Show All AirPlay Outputs", [] {
            // Captures neither view nor row and goes to the shared window model, so it does not
            // depend on this header still existing.
            TNQXDevicesWindowModel::shared()->toggleAirplayVisibility();
            return true;
        }));
    return actions;
}

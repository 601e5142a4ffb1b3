// PreferredDeviceOrderStore: the user's preferred order of each role's devices as the order sheet edits it: the
// per-device numbers, the stored lists, the devices a role offers, seeding from the system, forgetting a device.
#pragma once

// The order lives twice and these operations keep both in step: a number per
// device among its overrides (what the enforcement of PriorityDeviceOrder.h
// reads; output and input share "TNDeviceSortPriority", sound effects has
// "TNDeviceSFXSortPriority") and a list of devices per role in the standard
// defaults ("priorityOutputs", "priorityInputs", "prioritySFX"). A greater
// number is an earlier place; a number above -1 places a device, -1, none or
// one that is no number leaves it unplaced, after the placed ones by name.
// Nothing is kept here. Main thread.
//
//     std::vector<DevicePtr> order = priorityCandidates(PriorityDeviceSheetPane::output);
//     std::rotate(...);                                        // the user's new order
//     writePriorityOrder(order, PriorityDeviceSheetPane::output);
//     storePriorityList(order, PriorityDeviceSheetPane::output);

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "SystemDevicePicks.h"
#include "TNPreferences.h"

class HDXDevice;
class HDXDeviceManager;

// 0 output, 1 input, 2 sound effects; none for any other number.
std::optional<PriorityDeviceSheetPane> priorityPaneFromRawValue(int rawValue);
int rawValue(PriorityDeviceSheetPane pane);
constexpr std::array<PriorityDeviceSheetPane, 3> kAllPriorityPanes {
    PriorityDeviceSheetPane::output, PriorityDeviceSheetPane::input, PriorityDeviceSheetPane::soundEffects};
// "output", "input", "Sound Effects".
std::string_view priorityPaneDescription(PriorityDeviceSheetPane pane);
// The role of the system defaults a pane orders.
PriorityDeviceKey::Role priorityRole(PriorityDeviceSheetPane pane);
std::string_view priorityKey(PriorityDeviceSheetPane pane);

// The device's number under the pane's key; -1 without one that is a number.
double priority(const HDXDevice& device, PriorityDeviceSheetPane pane);
double sortPriority(const HDXDevice& device);
double sfxSortPriority(const HDXDevice& device);

// Strictly greater number under the pane's key.
bool priorityOrdered(const HDXDevice& first, const HDXDevice& second, PriorityDeviceSheetPane pane);
// Placed devices by number, highest first, then unplaced ones by name with
// letter case ignored; ties keep the order they came in.
std::vector<std::shared_ptr<HDXDevice>> sortedByPriority(std::vector<std::shared_ptr<HDXDevice>> devices, PriorityDeviceSheetPane pane);
// Numbers the devices n down to 1 in list order, then sorts the list by them.
void writePriorityOrder(std::vector<std::shared_ptr<HDXDevice>>& devices, PriorityDeviceSheetPane pane);

// The pane's stored list; empty when missing or when one entry no longer
// makes a device (which the debug log names, with the role).
std::vector<std::shared_ptr<HDXDevice>> storedPriorityList(PriorityDeviceSheetPane pane);
// Stores the list unless its references equal the stored ones, in order.
void storePriorityList(const std::vector<std::shared_ptr<HDXDevice>>& devices, PriorityDeviceSheetPane pane);
bool isPriorityOrderingEnabled(PriorityDeviceSheetPane pane);
void setPriorityOrderingEnabled(PriorityDeviceSheetPane pane, bool enabled);

// The remembered devices of the pane's direction and its stored list, less
// hidden devices, devices of the other kind, network outputs (output and
// sound effects) and connected devices that cannot be the role's system
// device; by priority. A disconnected device stays on offer.
std::vector<std::shared_ptr<HDXDevice>> priorityCandidates(PriorityDeviceSheetPane pane);

// Each role whose stored list is empty, input first, takes the system's
// preferred devices of the role that are not numbered yet (0 or more),
// numbered n-1 down to 0.
void seedPriorityListsIfEmpty(HDXDeviceManager& manager);
// The same over the system's preferred devices of each pane as `systemPreferred` gives them.
void seedPriorityListsIfEmpty(const std::function<std::vector<std::shared_ptr<HDXDevice>>(PriorityDeviceSheetPane)>& systemPreferred);

// Takes the device and its other-transport counterpart out of the remembered
// devices and of every stored list (all three written back) and unplaces both
// under both keys.
void forgetPriorityDevice(const std::shared_ptr<HDXDevice>& device);

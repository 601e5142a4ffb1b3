// HDXDeviceManager+TNDeviceIdentity: a Bluetooth device's other direction found through its placeholders too, stale
// archives of network receivers and output groups refused, and a placeholder's reference equal to its real device's.
#pragma once

// installDeviceManagerSwizzles() and installDeviceReferenceSwizzles() put the
// functions below in place of the device library's counterpartForDevice(),
// deviceFromArchive() and reference equality and hash, for every caller of
// the process; once each, at start-up, before other threads use them. The
// tn* functions are the replacements themselves. Any thread.

#include <cstddef>
#include <memory>
#include <string_view>

class HDXDevice;
class HDXDeviceManager;
class HDXDeviceReference;

void installDeviceManagerSwizzles();
void installDeviceReferenceSwizzles();
// Takes both out again, for a test; the installs above may run once more after it.
void restoreDeviceIdentitySwizzlesForTesting();

// The other direction of a Bluetooth device: remembered once found connected,
// else the connected device of the other direction, else the first remembered
// Bluetooth device whose UID ends with the other direction's UID (its
// placeholder); for every other device, and when nothing is found, the
// library's answer.
std::shared_ptr<HDXDevice> tnCounterpart(HDXDeviceManager& manager, const std::shared_ptr<HDXDevice>& device);
// The library's device, but none for the archive of a network receiver or an
// output group written with the older one-colon UID prefix.
std::shared_ptr<HDXDevice> tnDeviceFromArchiveFromArchive(HDXDeviceManager& manager, std::string_view data);
// The library's equality, and also a placeholder's reference with its real
// device's of the same direction.
bool tnIsEqualReference(const HDXDeviceReference& reference, const HDXDeviceReference& other);
// The side and the UID without the placeholder's prefix, so that references
// the equality above finds equal hash alike.
size_t tnReferenceHash(const HDXDeviceReference& reference);

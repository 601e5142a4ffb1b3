// VLAUViewMemory: the size each unit's editor last had, per instance, remembered across processes and updates.
#pragma once

// Main queue only. Sizes live in the unit's lasting value "viewSizes"; a
// change waits in this process's pending tables and is written 1 s after the
// last change of any unit, or when the application is about to terminate.

#include "VLAUDescriptor.h"

#include "platform/Defaults/UserDefaults.h"
#include "platform/Foundation/Geometry.h"

#include <memory>
#include <optional>
#include <string>

inline constexpr const char* kVLAUViewSizesKey = "viewSizes";
inline constexpr const char* kVLAULegacyViewSizeKey = "AULastKnownViewSize";
// What the memory listens for to write what is pending before the process ends.
inline constexpr const char* kVLAUApplicationWillTerminateNotification = "NSApplicationWillTerminateNotification";

class VLAUViewMemory {
public:
    explicit VLAUViewMemory(std::shared_ptr<VLAUDescriptor> descriptor) : m_descriptor(std::move(descriptor)) { }
    static VLAUViewMemory initWithDescriptor(std::shared_ptr<VLAUDescriptor> descriptor)
    {
        return VLAUViewMemory(std::move(descriptor));
    }

    const std::shared_ptr<VLAUDescriptor>& descriptor() const { return m_descriptor; }

    // The instance's own size, else the smallest of the unit's other
    // instances, else zero. No instance uid or an empty one is "__default__".
    CGSize sizeForInstanceUID(const std::optional<std::string>& instanceUID) const;
    bool hasSizeForInstanceUID(const std::optional<std::string>& instanceUID) const;
    // Remembers the size; a side of 0 forgets the instance's size, and a
    // collapsed editor (both sides 40 or less) is never remembered.
    void setSizeForInstanceUID(CGSize size, const std::optional<std::string>& instanceUID);

    // Once per process: moves "AULastKnownViewSize" of the standard defaults
    // into the units' tables and removes it.
    static void migrateLegacySizes();
    static void _writePendingSizes();
    static void _pruneSizes(platform::foundation::Dictionary& table);
    static CGSize _smallestSizeIn(const platform::foundation::Dictionary& table);
    static double _updatedAtForEntry(const platform::foundation::Value& entry);
    static std::optional<CGSize> _extractValidSize(const platform::foundation::Value* entry);
    static std::string _keyForInstanceUID(const std::optional<std::string>& instanceUID);

    // The process's standard defaults, where the older storage lived; the
    // application's suite unless a test installs another.
    static void setStandardDefaults(std::shared_ptr<platform::defaults::UserDefaults> defaults);

private:
    platform::foundation::Dictionary _sizes() const;
    void _setSizes(const platform::foundation::Dictionary& table) const;

    std::shared_ptr<VLAUDescriptor> m_descriptor;
};

// PXNodeDescriptor: one kind of effect node, the catalogue of kinds, and making a working node of a kind.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

class PXNode;
class PXPopover;
class QXInfo;
class QXView;

inline constexpr const char* PXNodeErrorDomain = "PXNodeErrorDomain";

enum class PXNodeError : int64_t {
    NotADictionary = 1,
    MissingDescriptorUID = 2,
    UnknownKind = 3,
    UnknownClass = 4,
    MissingGraphNode = 5,
    BadGraphNode = 6,
    MismatchedClasses = 7,
};

inline constexpr const char* PXNodeAvailableNodesDidChangeNotification = "PXNodeAvailableNodesDidChangeNotification";

// Keys of a node info, exported under their own names.
inline constexpr const char* pxNodeClass = "pxNodeClass";
inline constexpr const char* pxNodeName = "pxNodeName";
inline constexpr const char* pxNodeOverview = "pxNodeOverview";
inline constexpr const char* pxNodePopover = "pxNodePopover";
inline constexpr const char* pxNodeView = "pxNodeView";
inline constexpr const char* pxNodePresets = "pxNodePresets";
inline constexpr const char* wlNodeClass = "wlNodeClass";

// A copy of a descriptor is the same object: descriptors are held by
// shared_ptr and compared with isEqual().
class PXNodeDescriptor : public std::enable_shared_from_this<PXNodeDescriptor> {
public:
    explicit PXNodeDescriptor(std::shared_ptr<QXInfo> info);
    virtual ~PXNodeDescriptor() = default;

    const std::shared_ptr<QXInfo>& info() const { return m_info; }
    virtual std::string name() const { return {}; }
    virtual std::string vendor() const { return {}; }
    virtual std::string uid() const { return {}; }
    virtual std::string overview() const { return {}; }
    virtual bool hasCustomUI() const { return false; }
    virtual bool valid() const { return true; }
    virtual bool isBuiltin() const = 0;
    virtual std::optional<std::filesystem::path> userPresetsURL() const = 0;
    virtual std::string presetExtension() const = 0;

    // The other is of this one's class or below it, with an equal uid.
    bool isEqual(const PXNodeDescriptor& other) const;
    size_t hash() const { return std::hash<std::string>()(uid()); }
    // The other is of this object's class or a subclass of it.
    virtual bool isKindOf(const PXNodeDescriptor&) const { return true; }

    // The graph node and node model the info names, each from a closed
    // table of classes: an info naming anything else gives an error.
    [[nodiscard]] platform::Result<std::shared_ptr<PXNode>> createNode() const;
    // A plain view made from the info's "pxNodeView", with the constraints
    // it describes; none for a kind without one or with markup that makes no view.
    std::shared_ptr<QXView> createView() const;
    // The same from "pxNodePresets".
    std::shared_ptr<QXView> createPresetsView() const;
    // The popover from "pxNodePopover" with the settings view and the presets view in their places; none (and an
    // error line) without popover markup or without a settings view.
    std::shared_ptr<PXPopover> createPopover() const;
    // "pxNodePresets" → "qxDefaultPresets", or none.
    std::vector<platform::foundation::Value> defaultPresets() const;

    // The built-in kinds followed by the installed effect units the catalogue
    // lists (in its order), made once and kept until the installed units change.
    static std::vector<std::shared_ptr<PXNodeDescriptor>> descriptors();
    static std::vector<std::shared_ptr<PXNodeDescriptor>> availableNodes() { return descriptors(); }
    // None for an empty uid or one no kind has.
    static std::shared_ptr<PXNodeDescriptor> descriptorFromUID(const std::string& uid);
    // Drops and rebuilds the list, then posts PXNodeAvailableNodesDidChangeNotification.
    static void _availableNodesDidChange();

private:
    // Registers, once, the catalogue monitor that calls _availableNodesDidChange.
    static void watchInstalledUnits();

    std::shared_ptr<QXInfo> m_info;
};

// A built-in kind, described wholly by its info.
class PXVLNodeDescriptor : public PXNodeDescriptor {
public:
    using PXNodeDescriptor::PXNodeDescriptor;

    std::string name() const override;
    std::string vendor() const override { return "Vel Mora"; }
    std::string uid() const override;
    std::string overview() const override;
    bool isBuiltin() const override { return true; }
    // savedPresetsURL() / name(), none while there is no root.
    std::optional<std::filesystem::path> userPresetsURL() const override;
    std::string presetExtension() const override { return "vlpreset"; }
    bool isKindOf(const PXNodeDescriptor& other) const override { return dynamic_cast<const PXVLNodeDescriptor*>(&other) != nullptr; }

    // One per entry of "PXVLDescriptors" → "allowList", made the first time and kept.
    static std::vector<std::shared_ptr<PXNodeDescriptor>> availableNodes();
    static std::optional<std::filesystem::path> savedPresetsURL();
    static void setSavedPresetsURL(std::optional<std::filesystem::path> url);
};

namespace plexon_testing {
// Forgets the loaded markup, the built-in list, the combined list and the
// catalogue monitor, for a test that loads its own.
void resetDescriptorCatalogue();
} // namespace plexon_testing

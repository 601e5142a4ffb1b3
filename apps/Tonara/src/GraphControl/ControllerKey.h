// ControllerKey: which graph of a source a graph controller keeps: the one for a device, or the source's shared one.
#pragma once

// Sources and devices are compared as objects: one controller per (source,
// device) pair, one shared controller per source. Any thread.

#include <cstddef>
#include <functional>
#include <memory>

class HDXDevice;
class TNModelSource;

struct ControllerKey {
    enum class Kind { device, shared };

    std::shared_ptr<TNModelSource> model;
    Kind kind = Kind::shared;
    std::shared_ptr<HDXDevice> device;  // the device of a `device` key; none for `shared`

    static ControllerKey forDevice(std::shared_ptr<TNModelSource> model, std::shared_ptr<HDXDevice> device)
    {
        return {std::move(model), Kind::device, std::move(device)};
    }
    static ControllerKey shared(std::shared_ptr<TNModelSource> model) { return {std::move(model), Kind::shared, nullptr}; }

    bool operator==(const ControllerKey& other) const
    {
        return model == other.model && kind == other.kind && (kind == Kind::shared || device == other.device);
    }
};

template<>
struct std::hash<ControllerKey> {
    size_t operator()(const ControllerKey& key) const noexcept
    {
        size_t hash = std::hash<const void*>()(key.model.get());
        const auto feed = [&hash](size_t value) { hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2); };
        if (key.kind == ControllerKey::Kind::device) {
            feed(0);
            feed(std::hash<const void*>()(key.device.get()));
        } else {
            feed(1);
        }
        return hash;
    }
};

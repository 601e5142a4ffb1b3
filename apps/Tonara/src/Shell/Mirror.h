// Mirror: the stored properties an owner object declares, in order, with its superclass's declaration.
#pragma once

// C++ has no reflection, so an owner that holds property wrappers which find
// their own name (UserDefault) declares them: one child per wrapped property,
// labelled as the property's storage is ("_" and the property's name), in
// declaration order, and the mirror of its superclass's declaration when the
// superclass declares any. A child's value is a pointer to the wrapper, so a
// lookup can tell wrappers of one value type from those of another.
//
//     Mirror Owner::customMirror() const
//     {
//         return Mirror({{"_expanded", &m_expanded}}, Base::customMirror());
//     }
//
// Mirrors borrow: they are read while the owner lives and never kept.

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct MirrorChild {
    std::string label;
    std::any value;
};

class Mirror {
public:
    explicit Mirror(std::vector<MirrorChild> children, std::optional<Mirror> superclassMirror = std::nullopt)
        : m_children(std::move(children))
        , m_superclassMirror(superclassMirror ? std::make_shared<const Mirror>(std::move(*superclassMirror)) : nullptr)
    {
    }

    const std::vector<MirrorChild>& children() const { return m_children; }
    // Null when the superclass declares nothing.
    const Mirror* superclassMirror() const { return m_superclassMirror.get(); }

private:
    std::vector<MirrorChild> m_children;
    std::shared_ptr<const Mirror> m_superclassMirror;
};

// An owner whose wrapped properties can be found.
class MirrorReflecting {
public:
    virtual ~MirrorReflecting() = default;
    virtual Mirror customMirror() const = 0;
};

// The child of `mirror` (or of its superclass mirrors, nearest first) that
// holds `wrapper`: the first whose value is a wrapper of the same type and the
// same uuid. The match is by uuid, not by address, so a copy of a wrapper
// finds the property that holds the original.
template<typename Wrapper>
std::optional<MirrorChild> findBackingChild(const Wrapper& wrapper, const Mirror& mirror)
{
    for (const Mirror* level = &mirror; level; level = level->superclassMirror()) {
        for (const MirrorChild& child : level->children()) {
            const Wrapper* candidate = nullptr;
            if (const Wrapper* const* held = std::any_cast<const Wrapper*>(&child.value))
                candidate = *held;
            else if (Wrapper* const* mutableHeld = std::any_cast<Wrapper*>(&child.value))
                candidate = *mutableHeld;
            if (candidate && candidate->uuid() == wrapper.uuid())
                return child;
        }
    }
    return std::nullopt;
}

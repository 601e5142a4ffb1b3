// platform::appkit::LayoutConstraint: a constraint record between two views' attributes, and the resolver of sizes.
#pragma once

// A constraint reads "first.attribute relation multiplier × second.attribute
// + constant" at a priority (1000 is required). Records of positions (edges,
// centres, baselines) are kept and read back only; widths and heights are
// resolved, one axis at a time, for views that do not turn their
// autoresizing mask into constraints: first the bounds that required
// constraints set (against constants and the other item's current size),
// then the optional ones from the highest priority down, each moving the size
// as far as the bounds and the equalities already met allow, the intrinsic
// size standing as an optional lower bound at the compression resistance and
// an optional upper bound at the hugging priority. There is no general
// solver. Main thread.
//
//     auto width = LayoutConstraint::make(editor, LayoutAttribute::Width, LayoutRelation::Equal, clip,
//         LayoutAttribute::Width, 1, 0);
//     width->setPriority(250);
//     width->setActive(true);
//     clip->layoutSubtreeIfNeeded();

#include "platform/Foundation/Geometry.h"

#include <memory>
#include <optional>
#include <string>

namespace platform::appkit {

class View;

enum class LayoutAttribute { NotAnAttribute, Left, Right, Top, Bottom, Leading, Trailing, Width, Height, CenterX, CenterY, Baseline };
enum class LayoutRelation { LessThanOrEqual = -1, Equal = 0, GreaterThanOrEqual = 1 };

inline constexpr float kLayoutPriorityRequired = 1000;
inline constexpr float kLayoutPriorityDefaultHigh = 750;
inline constexpr float kLayoutPriorityDefaultLow = 250;
inline constexpr float kLayoutPriorityFittingSizeCompression = 50;

class LayoutConstraint : public std::enable_shared_from_this<LayoutConstraint> {
    struct PassKey { };

public:
    static std::shared_ptr<LayoutConstraint> make(const std::shared_ptr<View>& first, LayoutAttribute firstAttribute,
        LayoutRelation relation, const std::shared_ptr<View>& second, LayoutAttribute secondAttribute, CGFloat multiplier,
        CGFloat constant);
    LayoutConstraint(PassKey, const std::shared_ptr<View>& first, LayoutAttribute firstAttribute, LayoutRelation relation,
        const std::shared_ptr<View>& second, LayoutAttribute secondAttribute, CGFloat multiplier, CGFloat constant);

    std::shared_ptr<View> firstItem() const { return m_first.lock(); }
    LayoutAttribute firstAttribute() const { return m_firstAttribute; }
    LayoutRelation relation() const { return m_relation; }
    std::shared_ptr<View> secondItem() const { return m_second.lock(); }
    LayoutAttribute secondAttribute() const { return m_secondAttribute; }
    CGFloat multiplier() const { return m_multiplier; }
    CGFloat constant() const { return m_constant; }
    void setConstant(CGFloat constant) { m_constant = constant; }
    float priority() const { return m_priority; }
    // Clamped to 1 … 1000.
    void setPriority(float priority);
    const std::string& identifier() const { return m_identifier; }
    void setIdentifier(std::string identifier) { m_identifier = std::move(identifier); }
    // The platform's name of the class: "NSLayoutConstraint", or
    // "NSAutoresizingMaskLayoutConstraint" for those made from a mask.
    const std::string& className() const { return m_className; }
    void setClassName(std::string name) { m_className = std::move(name); }

    // Held by the nearest common ancestor of the items (the first item alone: by it).
    bool isActive() const { return !m_holder.expired(); }
    void setActive(bool active);

private:
    std::weak_ptr<View> m_first;
    LayoutAttribute m_firstAttribute;
    LayoutRelation m_relation;
    std::weak_ptr<View> m_second;
    LayoutAttribute m_secondAttribute;
    CGFloat m_multiplier;
    CGFloat m_constant;
    float m_priority = kLayoutPriorityRequired;
    std::string m_identifier;
    std::string m_className = "NSLayoutConstraint";
    std::weak_ptr<View> m_holder;
    friend class View;
};

// The size of `view` along one axis that the constraints of the views from
// `root` down (and those above `root`) give it, starting from `current`.
CGFloat resolveLayoutDimension(const View& view, bool vertical, CGFloat current, const View& root);

} // namespace platform::appkit

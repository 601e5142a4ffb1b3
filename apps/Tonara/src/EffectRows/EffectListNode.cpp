/*
 * Folds a row's id, title and two flags into one hash; these must stay the fields operator==
 * compares, or equal rows could hash differently.
 */
#include "EffectListNode.h"

namespace {

std::size_t combined(std::size_t seed, std::size_t value)
{
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

} // namespace

std::size_t EffectListNode::hash() const
{
    std::size_t seed = std::hash<std::string>()(id);
    seed = combined(seed, std::hash<std::string>()(title));
    seed = combined(seed, std::hash<bool>()(isSelectable));
    return combined(seed, std::hash<bool>()(isSearchable));
}

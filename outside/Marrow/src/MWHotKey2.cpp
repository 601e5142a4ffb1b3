// MWHotKey2: the combination taken, and the record of those given.
#include "MWHotKey2.h"

void MWHotKey2::setHotKeyCombo(std::optional<MWHotKeyCombo> combo)
{
    m_given.push_back(combo);
    m_combo = std::move(combo);
}

// PXPopoverConfiguration: what a node's popover may do: be torn off, be pinned, have its title edited.
#pragma once

#include <memory>

// Immutable once made; a node starts with the default, which allows all three.
class PXPopoverConfiguration {
public:
    PXPopoverConfiguration() = default;
    PXPopoverConfiguration(bool canDetach, bool canPin, bool canRename)
        : m_canDetach(canDetach), m_canPin(canPin), m_canRename(canRename)
    {
    }

    bool canDetach() const { return m_canDetach; }
    bool canPin() const { return m_canPin; }
    bool canRename() const { return m_canRename; }

private:
    bool m_canDetach = true;
    bool m_canPin = true;
    bool m_canRename = true;
};

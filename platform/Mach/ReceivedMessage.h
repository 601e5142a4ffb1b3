// ReceivedMessage: letting go of what a received message carries when nobody takes it.
#pragma once

#include <cstddef>
#include <span>

namespace platform::mach {

// Releases what the message received in `message` (header first) carries:
// its reply right, each port right of its descriptors (a receive right is
// destroyed, any other right loses the reference the message gave) and the
// out-of-line memory mapped for it. For a message that is refused, a stray
// one, or one whose carried rights its reader does not keep. A message whose
// layout does not check out (MessageLayout.h) gives back its reply right
// only: nothing it claims to carry is trusted. Allocates nothing for a
// message of a few descriptors, so a real-time waiter may drop a stray.
void destroyReceivedMessage(std::span<const std::byte> message);

} // namespace platform::mach

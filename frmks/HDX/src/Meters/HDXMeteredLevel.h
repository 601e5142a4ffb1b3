// HDXMeteredLevel: the level a meter shows for a value in decibels.
#pragma once

// A curve fitted to how meters move: about 0.993 at 0 dB, 0.397 at -20 dB,
// 0.054 at -60 dB and 0 from about -94.59 dB down. It is not capped at 1
// (about 1.30 at +6 dB). Not-a-number gives 0. Any thread; real-time safe.
float HDXMeteredLevel(float decibels) noexcept;

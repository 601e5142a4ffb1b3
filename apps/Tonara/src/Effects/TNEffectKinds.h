// The node kinds the application names, how it finds a kind by its uid, and the rules it keeps per kind.
#pragma once

// The application offers the headphone EQ, which the node framework keeps
// to hosts that ask for it: TNEffectDescriptor() and everything here make
// sure of that before the kinds are first read. Whoever reads the kinds
// directly from the framework calls TNOfferApplicationNodeKinds() first.
// Main thread, as the effects.

#include <memory>
#include <string>
#include <string_view>

#include "PXNodeDescriptor.h"

inline constexpr const char* kBalanceNodeUID = "com.velmora.Balance";
inline constexpr const char* kPanNodeUID = "com.velmora.Pan";
inline constexpr const char* kHeadphoneEQNodeUID = "com.velmora.HeadphoneEQ";
inline constexpr const char* kVolumeNodeUID = "com.velmora.Volume";
inline constexpr const char* kEqualizer10NodeUID = "com.velmora.Equalizer10";
inline constexpr const char* kDehumNodeUID = "com.velmora.Dehum";
inline constexpr const char* kDeclickNodeUID = "com.velmora.Declick";
inline constexpr const char* kLowPassFilterNodeUID = "com.velmora.LowPassFilter";
inline constexpr const char* kBassTrebleNodeUID = "com.velmora.BassTreble";
inline constexpr std::string_view kBuiltInNodePrefix = "com.velmora";

// Once per process, before the framework first reads its kinds.
void TNOfferApplicationNodeKinds();

// The kind with that uid, or none.
std::shared_ptr<PXNodeDescriptor> TNEffectDescriptor(const std::string& uid);

// The name an effect of the kind shows.
std::string TNEffectDisplayName(const PXNodeDescriptor& descriptor);
// Whether an effect of the kind has an editor popover.
bool TNEffectHasEditor(const PXNodeDescriptor& descriptor);
// Generators, instruments and the units the policy names keep their graph running.
bool TNEffectKindIsKeptAlive(const std::string& uid);

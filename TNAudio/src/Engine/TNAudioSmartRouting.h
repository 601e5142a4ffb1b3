// TNAudioSmartRouting: tells the platform's audio session whether this process is eligible for Bluetooth smart routing.
#pragma once

// The protocol the looked-up session class is made to conform to, so that
// its shared instance can be addressed through it.
inline constexpr const char* TNAVAudioSessionProtocol = "TNAVAudioSession";
inline constexpr const char* TNAVAudioSessionClassName = "AVAudioSession";
inline constexpr const char* TNAVAudioSessionSetEligibleSelector = "setEligibleForBTSmartRoutingConsideration:error:";

// Reaches the session class by name at run time. Never fails towards the
// caller: a missing class, a refused protocol, a missing shared instance and
// a refused setting are written to the debug log; a session that does not
// answer the setting is left alone.
void setSmartRoutingEligible(bool eligible);

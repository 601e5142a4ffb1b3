// MWIsVoiceOverActive: whether the screen reader runs.
#pragma once

// The system has no screen reader this framework can ask, so the state is a
// switch that whoever follows the accessibility settings (or a test) sets.
// Off until then. Any thread.
bool MWIsVoiceOverActive();
void MWSetVoiceOverActive(bool active);

// TNWorkgroupDevices: which devices may lead an audio workgroup that a source's graph joins.
#pragma once

#include <memory>

class HDXDevice;

// An output device that is neither an aggregate, a network route, the stereo
// mix-down device, a placeholder nor an AirPlay device: one whose own IO
// cycle a graph can follow. Any thread.
bool isWorkgroupDraftable(const std::shared_ptr<HDXDevice>& device);

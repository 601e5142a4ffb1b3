// BluetoothTestWorld: a paired headset's two audio devices beside the speakers, for the Bluetooth suites.
#pragma once

namespace bluetooth_test {

inline const char* kHeadsetWorld = R"({
  "devices": [
    {"uid": "AA-BB-CC-DD-EE-FF:output", "name": "Headset", "manufacturer": "Maker", "modelUID": "Headset:1", "transport": "blue",
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "AA-BB-CC-DD-EE-FF:input", "name": "Headset", "manufacturer": "Maker", "modelUID": "Headset:1", "transport": "blue",
     "input": {"streams": [{"channels": 1}]}},
    {"uid": "Speakers", "name": "Speakers", "manufacturer": "Maker", "modelUID": "Speakers:1", "transport": "bltn",
     "output": {"streams": [{"channels": 2}]}}
  ],
  "defaults": {"input": "AA-BB-CC-DD-EE-FF:input", "output": "Speakers", "soundEffects": "Speakers"}
})";

} // namespace bluetooth_test

// HDXWorldApplications: the simulated audio system's processes, as the workspace's running applications.
#pragma once

// Whoever starts the system on a simulated world calls this once the world is
// loaded: the workspace stand-in then lists every process of the audio
// system's process list (its pid and bundle identifier; the identifier's last
// component as its name), so the process model finds the applications the
// world plays. Any thread.
void HDXInstallWorldApplications();

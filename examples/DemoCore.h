// A small in-process network that the example host runs against until the reference core exists.
#pragma once

// Scripts the fake core library so that its factories answer like a core on a small network:
// a core with two known devices and a notifier, information-service clients that answer for
// those devices, and DAV properties that keep their values.
void InstallDemoCore();

// Makes the most recently created demo core announce a new device to its device listeners, on the
// calling thread, as the core does when a peer appears.
void DemoCoreAnnounceDevice(const char16_t* deviceId, const char16_t* name);

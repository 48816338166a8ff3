// The other devices of the example host's network.
#pragma once

// Starts the devices that the example host meets: a kitchen tablet ("tablet-7") and an office
// server ("server-1") that offers the information service.
void StartDemoPeers();

// Makes a new device appear on the network, as a peer does when it starts.
void StartDemoPeer(const char16_t* deviceId, const char16_t* name);

// Stops and ends the devices that the two functions above started.
void StopDemoPeers();

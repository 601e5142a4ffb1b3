// TimeSync: the time-synchronisation object's five entry points, as a program that opens it at run time expects them.
#pragma once

// A stand-in for the platform's time-synchronisation framework, built as a
// shared object of its own. Its system domain is the receivers' clock domain
// file (TimeSyncDomain.h) named by the environment variable
// TONARA_TIMESYNC_DOMAIN when a clock is made; without it no clock can be
// made. A clock with a change callback watches the file on a thread of its
// own and calls back there, with the clock, the context and the new
// identity, each time the grandmaster changes. Removing the callback (none,
// no context) waits for a call in progress, so once it returns the callback
// is never called again. Any thread.

#include <stdint.h>

extern "C" {

typedef void* TimeSyncClockRef;
typedef void (*TimeSyncGrandmasterChangeCallback)(TimeSyncClockRef clock, void* context, uint64_t grandmasterIdentity);

uint64_t TimeSyncSystemDomainClockIdentifier(void);
// None for another identifier, or when there is no domain to follow.
TimeSyncClockRef TimeSyncClockCreateWithClockIdentifier(uint64_t identifier);
void TimeSyncClockDispose(TimeSyncClockRef clock);
// 0 while no receiver of the domain runs.
uint64_t TimeSyncClockGetgPTPGrandmasterIdentity(TimeSyncClockRef clock);
void TimeSyncClockSetgPTPGrandmasterChangeCallback(TimeSyncClockRef clock, TimeSyncGrandmasterChangeCallback callback, void* context);

// For tests: calls the installed callback of every clock that has one, on the
// calling thread, with `identity`, as the framework may report a grandmaster
// again; answers how many were called.
int TimeSyncTestingReportGrandmaster(uint64_t identity);

}

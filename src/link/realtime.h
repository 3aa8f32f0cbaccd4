#pragma once

namespace orvalin::link
{

// Asks the kernel to run the calling thread ahead of ordinary threads (round-robin real-time
// scheduling at a low priority), so that its wake-ups at the end of each pause come on time even
// while other programs keep the processors busy. The thread sleeps most of the time and spins only
// the last few microseconds of a pause, so it never holds a processor for long. Granted to root or
// where the resource limit RLIMIT_RTPRIO allows it; otherwise nothing changes. Returns whether it
// was granted.
bool preferTimelyWakeups();

} // namespace orvalin::link

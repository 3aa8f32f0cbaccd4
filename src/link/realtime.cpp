#include "link/realtime.h"

#include <pthread.h>
#include <sched.h>

namespace orvalin::link
{

namespace
{
constexpr int kPriority = 10; // low among real-time priorities: below audio and the kernel's own
}

bool preferTimelyWakeups()
{
    sched_param parameters{};
    parameters.sched_priority = kPriority;
    return pthread_setschedparam(pthread_self(), SCHED_RR, &parameters) == 0;
}

} // namespace orvalin::link

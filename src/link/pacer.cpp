#include "link/pacer.h"

namespace orvalin::link
{

void Pacer::actionCompleted()
{
    if (mode_ == Mode::Deadline)
        due_ = clock_.now();
}

void Pacer::pause(Millis duration)
{
    budget_ += duration;
    if (mode_ == Mode::Deadline)
        due_ += duration;
    else
        clock_.sleepFor(duration);
}

void Pacer::awaitDue()
{
    if (mode_ == Mode::Deadline && clock_.now() < due_)
        clock_.sleepUntil(due_);
}

} // namespace orvalin::link

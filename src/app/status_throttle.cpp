/*
 * Paces progress updates by remembering when one was last allowed.
 */
#include "app/status_throttle.h"

#include <utility>

namespace tavrel {

StatusThrottle::StatusThrottle(std::chrono::milliseconds interval, SteadyClock clock)
    : m_interval(interval),
      m_clock(std::move(clock))
{
}

bool StatusThrottle::Due()
{
    if (m_interval.count() <= 0) {
        return true;
    }
    const auto now = m_clock ? m_clock() : std::chrono::steady_clock::now();
    // A refused call leaves m_lastDue alone: at 40 ms, calls at 0, 30 and 45 give true, false,
    // true.
    if (m_dueBefore && now - m_lastDue < m_interval) {
        return false;
    }
    m_dueBefore = true;
    m_lastDue = now;
    return true;
}

} // namespace tavrel

#pragma once
// Limits how often the run hands its progress to the window. Drawing a label and
// letting the window handle its events cost far more than measuring a component,
// so on a board of 300,000 parts doing both for every part would leave the run
// mostly drawing; a few dozen times a second still shows the user where the run
// is and keeps Exit prompt.

#include <chrono>
#include <functional>

namespace tavrel {

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

class StatusThrottle {
public:
    // An interval of 0 (or less) makes every call due. An empty clock means
    // std::chrono::steady_clock::now.
    StatusThrottle(std::chrono::milliseconds interval, SteadyClock clock);

    // True for the first call and for each call at least `interval` after the
    // last call that answered true.
    bool Due();

private:
    std::chrono::milliseconds m_interval;
    SteadyClock m_clock;
    bool m_dueBefore = false;
    std::chrono::steady_clock::time_point m_lastDue{};
};

} // namespace tavrel

#pragma once
// The slots of the noted temporaries, for both sides of pending_temporary.h
// (POSIX: paths as bytes; Win32: as UTF-16, so that the handlers need no
// conversion). A slot is taken by one writer (taken), which fills the path
// while it is not noted; a handler reads the path only while it is: the flag
// orders the two.

#include "output/pending_temporary.h"

#include <atomic>
#include <cstddef>
#include <cstring>

namespace tavrel::detail {

inline constexpr std::size_t kPendingPathCapacity = 4096;
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handlers read the flags");

template <typename Char>
class PendingSlots {
public:
    // The slot noted, or -1 when the path is too long or no slot is free.
    int Note(const Char* path, std::size_t length)
    {
        if (length == 0 || length >= kPendingPathCapacity) {
            return -1;
        }
        for (int index = 0; index < kPendingTemporarySlots; ++index) {
            Slot& slot = m_slots[index];
            bool free = false;
            if (slot.taken.compare_exchange_strong(free, true)) {
                std::memcpy(slot.path, path, (length + 1) * sizeof(Char));
                slot.noted.store(true);
                return index;
            }
        }
        return -1;
    }

    void Clear(int index)
    {
        if (index < 0 || index >= kPendingTemporarySlots) {
            return;
        }
        m_slots[index].noted.store(false);
        m_slots[index].taken.store(false);
    }

    // Async-signal-safe where remove is.
    template <typename Remove>
    void RemoveAll(Remove remove)
    {
        for (Slot& slot : m_slots) {
            if (slot.noted.exchange(false)) {
                remove(slot.path);
            }
        }
    }

private:
    struct Slot {
        std::atomic<bool> taken{false};
        std::atomic<bool> noted{false};
        Char path[kPendingPathCapacity];
    };
    Slot m_slots[kPendingTemporarySlots];
};

} // namespace tavrel::detail

#pragma once
// A set of instance numbers for graph walks: one bit per number over a
// window of consecutive numbers, and a hash set for the numbers that lie
// too far from the window to join it. The entities of a graph are mostly
// created together, so their numbers fall into one window a few kilobytes
// long that stays in the nearest caches, where a set of addresses spreads
// its lookups over a table many times larger. The window grows (at least
// doubling) to take a number in as long as it keeps to one 64-bit word per
// member, plus a first 8 KiB: no more memory than a hash set of the same
// members. Insert only.

#include <cstdint>
#include <vector>

#include "NorixLib/model/entities/InstanceNumberTable.h"

namespace Norix::Detail {

class InstanceNumberBitSet {
public:
    /// True when the number was absent (and is now present).
    bool insert(uint64_t number) {
        if (!covers(number) && !widenTo(number)) {
            if (!m_far.insert(number)) {
                return false;
            }
            ++m_count;
            return true;
        }
        const uint64_t offset = number - m_first;
        uint64_t& word = m_words[offset / 64];
        const uint64_t bit = uint64_t(1) << (offset % 64);
        // A number met far away stays in the far set once the window has
        // grown over it.
        if ((word & bit) != 0 || (!m_far.empty() && m_far.contains(number))) {
            return false;
        }
        word |= bit;
        ++m_count;
        return true;
    }

    bool contains(uint64_t number) const {
        if (covers(number)) {
            const uint64_t offset = number - m_first;
            if ((m_words[offset / 64] >> (offset % 64) & 1) != 0) {
                return true;
            }
        }
        return !m_far.empty() && m_far.contains(number);
    }

private:
    static constexpr uint64_t kFirstWords = 1024; // 8 KiB, 65 536 numbers

    bool covers(uint64_t number) const noexcept { return number - m_first < uint64_t(m_words.size()) * 64; }

    // Words the window may have when it starts at `first` without passing
    // the largest number.
    static uint64_t wordsUpToTop(uint64_t first) noexcept {
        return first == 0 ? ~uint64_t(0) / 64 : (0 - first) / 64;
    }

    bool widenTo(uint64_t number) {
        if (m_words.empty()) {
            uint64_t first = number & ~uint64_t(63);
            first = first > kFirstWords * 32 ? first - kFirstWords * 32 : 0;
            if (wordsUpToTop(first) < kFirstWords) {
                first = 0 - kFirstWords * 64; // the window ends at the largest number
            }
            m_first = first;
            m_words.assign(kFirstWords, 0);
            return true;
        }
        const uint64_t words = m_words.size();
        const uint64_t limit = m_count + 1 + kFirstWords;
        if (number < m_first) {
            const uint64_t needed = (m_first - number + 63) / 64;
            uint64_t add = needed > words ? needed : words;
            if (add > m_first / 64) {
                add = m_first / 64; // down to number 0, still covering this one
            }
            if (words + add > limit) {
                return false;
            }
            m_words.insert(m_words.begin(), add, 0);
            m_first -= add * 64;
            return true;
        }
        const uint64_t needed = (number - m_first) / 64 + 1 - words;
        uint64_t add = needed > words ? needed : words;
        if (words + add > wordsUpToTop(m_first)) {
            add = wordsUpToTop(m_first) - words; // up to the largest number, still covering this one
        }
        if (words + add > limit) {
            return false;
        }
        m_words.resize(words + add, 0);
        return true;
    }

    uint64_t m_first = 0; ///< the number of the window's first bit, a multiple of 64
    std::vector<uint64_t> m_words;
    uint64_t m_count = 0;
    mutable InstanceNumberSet m_far; ///< its lookups change nothing
};

} // namespace Norix::Detail

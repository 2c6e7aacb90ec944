#include "core/RandomChoice.h"

namespace tessary {

namespace {
// The full 128-bit product; GCC and clang have the type, the standard does not.
__extension__ using Wide = unsigned __int128;
} // namespace

std::size_t randomIndex(std::size_t count, const RandomWord& word) {
    const auto n = static_cast<std::uint64_t>(count);
    auto product = static_cast<Wide>(word()) * n;
    auto low = static_cast<std::uint64_t>(product);
    if (low < n) {
        // 2^64 mod n: the words that would give the low indexes one chance too many.
        const std::uint64_t biased = (0 - n) % n;
        while (low < biased) {
            product = static_cast<Wide>(word()) * n;
            low = static_cast<std::uint64_t>(product);
        }
    }
    return static_cast<std::size_t>(product >> 64);
}

} // namespace tessary

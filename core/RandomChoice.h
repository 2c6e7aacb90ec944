// An unbiased index into a list of `count` entries from a source of uniform 64-bit words. Multiplying a word
// by the count gives the index in the high half of the product; words whose low half falls in the short
// range at the bottom are drawn again, so every index has the same number of words behind it. Pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace tessary {

using RandomWord = std::function<std::uint64_t()>;

// 0 <= index < count; count must be at least 1.
std::size_t randomIndex(std::size_t count, const RandomWord& word);

} // namespace tessary

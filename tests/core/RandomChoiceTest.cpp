#include "core/RandomChoice.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace tessary {
namespace {

// Plays back fixed words, so that each case shows where a word lands.
RandomWord words(std::vector<std::uint64_t> values) {
    return [values = std::move(values), next = std::size_t(0)]() mutable { return values.at(next++); };
}

TEST(RandomChoice, TheHighHalfOfTheProductPicksAndBiasedWordsAreDrawnAgain) {
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    struct Row {
        const char* name;
        std::size_t count;
        std::vector<std::uint64_t> words;
        std::size_t index;
    };
    const Row rows[] = {
        {"one entry takes any word", 1, {max}, 0},
        {"the top word picks the last of three", 3, {max}, 2},
        {"a word just past a third picks the second", 3, {max / 3 + 1}, 1},
        // 2^64 mod 3 = 1: the word 0 alone is in the biased range and is drawn again.
        {"a biased word is replaced", 3, {0, max}, 2},
        // 3 × 0xAAAAAAAAAAAAAAAB = 2 × 2^64 + 1: a low half of 1 is short but not biased.
        {"a short low half outside the biased range stays", 3, {0xAAAAAAAAAAAAAAABull}, 2},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(randomIndex(row.count, words(row.words)), row.index) << row.name;
    }
}

TEST(RandomChoice, EachOfThreeComesUpAboutAThirdOfTheTime) {
    std::mt19937_64 engine(20261216);
    const RandomWord word = [&engine] { return engine(); };
    std::array<int, 3> seen{};
    constexpr int draws = 30000;
    for (int i = 0; i < draws; ++i) {
        ++seen.at(randomIndex(3, word));
    }
    for (const int count : seen) {
        // Five standard deviations (about 82) either side of 10 000.
        EXPECT_NEAR(count, 10000, 410);
    }
}

} // namespace
} // namespace tessary

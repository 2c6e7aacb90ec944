// Generation: retires the results of older flows. A flow takes a ticket when it begins; its owner advances
// the generation when older flows' results become stale (a restart, a user command); before the flow writes
// what an await produced, `ticket.isCurrent()` tells whether it still may.
//
// Threading: main thread only. Lifetime: owned by the object whose flows it guards; not copyable or movable,
// since tickets refer to it, and no ticket may outlive it (jobs in that object's JobScope cannot).
#pragma once

#include <cstdint>

namespace tessary {

class Generation {
public:
    class Ticket {
    public:
        bool isCurrent() const { return generation_->value_ == value_; }
        std::int64_t value() const { return value_; }

    private:
        friend class Generation;
        Ticket(const Generation& generation, std::int64_t value) : generation_(&generation), value_(value) {}
        const Generation* generation_;
        std::int64_t value_;
    };

    Generation() = default;
    Generation(const Generation&) = delete;
    Generation& operator=(const Generation&) = delete;

    // Makes every ticket taken so far stale, and returns one of the new generation.
    Ticket advance() { return {*this, ++value_}; }
    Ticket current() const { return {*this, value_}; }

private:
    std::int64_t value_ = 0;
};

} // namespace tessary

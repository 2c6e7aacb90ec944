/*
 * Tracks the bytes held on the heap by wrapping each malloc-family entry point: every allocation
 * adds its usable size to live and raises peak, every free subtracts it. resetHeapPeak records
 * live as base and restarts peak from there, so heapPeakSinceReset gives the highest point above
 * that base.
 */
#include "bench/HeapPeak.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

// glibc's allocator under its own names, so the replacements below can forward to it.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}

namespace tessary {
namespace {

std::atomic<std::int64_t> live{0};
std::atomic<std::int64_t> peak{0};
std::atomic<std::int64_t> base{0};

void added(void* block) {
    if (block == nullptr) {
        return;
    }
    // The usable size, which can exceed the request, is what removed subtracts too, so additions
    // and subtractions of one block match.
    const auto size = static_cast<std::int64_t>(malloc_usable_size(block));
    const std::int64_t now = live.fetch_add(size, std::memory_order_relaxed) + size;
    std::int64_t seen = peak.load(std::memory_order_relaxed);
    // On failure compare_exchange_weak reloads seen, so the loop ends once peak holds now or a
    // larger value stored by another thread.
    while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
}

void removed(void* block) {
    if (block != nullptr) {
        live.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(block)), std::memory_order_relaxed);
    }
}

} // namespace

void resetHeapPeak() {
    const std::int64_t now = live.load(std::memory_order_relaxed);
    base.store(now, std::memory_order_relaxed);
    peak.store(now, std::memory_order_relaxed);
}

std::int64_t heapPeakSinceReset() {
    return peak.load(std::memory_order_relaxed) - base.load(std::memory_order_relaxed);
}

} // namespace tessary

extern "C" {

void* malloc(std::size_t size) noexcept {
    void* block = __libc_malloc(size);
    tessary::added(block);
    return block;
}

void* calloc(std::size_t count, std::size_t size) noexcept {
    void* block = __libc_calloc(count, size);
    tessary::added(block);
    return block;
}

void* realloc(void* block, std::size_t size) noexcept {
    // The old size is read before realloc, which may free the block; when size is 0 and the block
    // is freed, the old size is subtracted and nothing is added for the null result.
    const std::int64_t before = block ? static_cast<std::int64_t>(malloc_usable_size(block)) : 0;
    void* moved = __libc_realloc(block, size);
    if (moved != nullptr || size == 0) { // on failure the old block stays
        tessary::live.fetch_sub(before, std::memory_order_relaxed);
    }
    tessary::added(moved);
    return moved;
}

void free(void* block) noexcept {
    // Subtracts first, since the usable size cannot be read once the block is freed.
    tessary::removed(block);
    __libc_free(block);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
    void* block = __libc_memalign(alignment, size);
    tessary::added(block);
    return block;
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    // Forwarding to the memalign replacement counts the block once.
    return memalign(alignment, size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size) noexcept {
    void* block = __libc_memalign(alignment, size);
    // On failure *result is left unchanged.
    if (block == nullptr) {
        return ENOMEM;
    }
    tessary::added(block);
    *result = block;
    return 0;
}

} // extern "C"

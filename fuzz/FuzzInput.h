// Small helpers shared by the fuzz targets: the input as text and as a stream of choices, so that each target
// stays a few lines. Header-only; every target is a program of its own with one thread.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace tessary::fuzz {

// The input as bytes, without copying: the fuzzer keeps the buffer alive for the whole call.
inline QByteArray bytes(const uint8_t* data, size_t size) {
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Takes leading bytes as choices and leaves the rest as the document, so that the mutator varies both.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // The next byte, or 0 when none is left.
    uint8_t choice() {
        if (size_ == 0) {
            return 0;
        }
        --size_;
        return *data_++;
    }

    // Text up to the next NUL byte (consumed) or the end, invalid UTF-8 replaced.
    QString field() {
        size_t n = 0;
        while (n < size_ && data_[n] != 0) {
            ++n;
        }
        QString text = QString::fromUtf8(reinterpret_cast<const char*>(data_), qsizetype(n));
        const size_t used = n < size_ ? n + 1 : n;
        data_ += used;
        size_ -= used;
        return text;
    }

    bool atEnd() const { return size_ == 0; }
    QByteArray rest() const { return bytes(data_, size_); }

private:
    const uint8_t* data_;
    size_t size_;
};

// A broken promise of the code under test: libFuzzer records the input as a crash.
inline void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

} // namespace tessary::fuzz

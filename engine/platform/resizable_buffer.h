#pragma once

#include "engine/core/data.h"

#include <cstddef>
#include <string>

namespace engine {

// The target of a whole-file read: something that can be sized to the file
// and hands out its first byte.
class ResizableBuffer {
public:
    virtual ~ResizableBuffer() = default;
    virtual void resize(size_t size) = 0;
    virtual void* buffer() const = 0;
    virtual size_t size() const = 0;
};

// Wraps a caller's container without owning it.
template <typename T>
class ResizableBufferAdapter;

template <>
class ResizableBufferAdapter<std::string> : public ResizableBuffer {
public:
    explicit ResizableBufferAdapter(std::string* text) : text_(text) {}
    // Longer: NUL characters are appended; shorter: the text is cut.
    void resize(size_t size) override { text_->resize(size); }
    void* buffer() const override { return text_->empty() ? nullptr : text_->data(); }
    size_t size() const override { return text_->size(); }

private:
    std::string* text_;
};

template <>
class ResizableBufferAdapter<Data> : public ResizableBuffer {
public:
    explicit ResizableBufferAdapter(Data* data) : data_(data) {}
    // A failed reallocation leaves the Data as it was, so the caller sees a
    // buffer smaller than asked for.
    void resize(size_t size) override;
    void* buffer() const override { return data_->getBytes(); }
    size_t size() const override { return static_cast<size_t>(data_->getSize()); }

private:
    Data* data_;
};

} // namespace engine

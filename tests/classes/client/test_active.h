#pragma once

#include "classes/entities/active.h"

#include <cstdint>

// An active entity of any class code of the active family.
class TestActive : public Active {
public:
    explicit TestActive(std::uint32_t type) : type_(type) {}
    std::uint32_t GetType() const override { return type_; }

private:
    std::uint32_t type_;
};

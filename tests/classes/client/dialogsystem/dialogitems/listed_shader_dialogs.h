#pragma once

#include "classes/client/dialogsystem/dialog_system.h"

#include <cstdint>
#include <utility>
#include <vector>

// A dialog system whose shader records 1..n are the given pictures, for
// item tests that draw without an interface configuration.
class ListedShaderDialogs : public DialogSystem {
public:
    explicit ListedShaderDialogs(std::vector<ShaderRecord> shaderRecords) : records(std::move(shaderRecords)) {}

    const ShaderRecord* GetShaderRecord(std::int32_t n) const override {
        if (n < 1 || n > static_cast<std::int32_t>(records.size())) {
            return nullptr;
        }
        return &records[static_cast<std::size_t>(n - 1)];
    }

    std::vector<ShaderRecord> records;
};

#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class Value;

using ValueVector = std::vector<Value>;
using ValueMap = std::unordered_map<std::string, Value>;
using ValueMapIntKey = std::unordered_map<std::int32_t, Value>;

// The engine's variant: a byte, a 32-bit integer, an unsigned 32-bit integer,
// a float, a double, a boolean, a string, or a vector or map of Values. Its
// conversions decide how settings written as text are read back.
class Value {
public:
    // Type codes as the settings and property-list code see them.
    enum class Type : std::int32_t {
        NONE = 0,
        BYTE = 1,
        INTEGER = 2,
        UNSIGNED = 3,
        FLOAT = 4,
        DOUBLE = 5,
        BOOLEAN = 6,
        STRING = 7,
        VECTOR = 8,
        MAP = 9,
        INT_KEY_MAP = 10,
    };

    Value() = default;
    Value(std::uint8_t byte);
    Value(std::int32_t integer);
    Value(std::uint32_t value);
    Value(float value);
    Value(double value);
    Value(bool value);
    Value(const char* text); // a null pointer gives an empty string
    Value(const std::string& text);
    // The containers' elements are taken over; the given container is left empty.
    Value(ValueVector&& vector);
    Value(ValueMap&& map);
    Value(ValueMapIntKey&& map);
    Value(const ValueVector& vector);
    Value(const ValueMap& map);
    Value(const ValueMapIntKey& map);
    Value(const Value& other);
    Value(Value&& other) noexcept;
    ~Value();

    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;

    Type getType() const { return type_; }
    bool isNull() const { return type_ == Type::NONE; }

    // Frees an owned string or container; the Value becomes null.
    void clear();
    // Becomes an empty Value of `type` unless it has that type already.
    void reset(Type type);

    // Conversions; the Value itself does not change.
    std::int32_t asInt() const;
    float asFloat() const;
    // Text is read with every digit (the C locale's strtod), so a double
    // written by asString comes back as it was written.
    double asDouble() const;
    bool asBool() const;
    std::string asString() const;

    // The held container; an empty one when the Value holds something else.
    const ValueVector& asValueVector() const;
    const ValueMap& asValueMap() const;
    const ValueMapIntKey& asIntKeyMap() const;
    // The held container, to be filled in place (its address stays the same
    // while the Value moves); null when the Value holds something else.
    ValueVector* getValueVector();
    ValueMap* getValueMap();

    // A readable dump: containers with tab indentation, everything else as
    // asString followed by a line feed.
    static std::string describe(const Value& value, int depth);
    static std::string describeVector(const ValueVector& vector, int depth);
    static std::string describeMap(const ValueMap& map, int depth);
    static std::string describeIntKeyMap(const ValueMapIntKey& map, int depth);

private:
    union Payload {
        std::uint8_t byteValue;
        std::int32_t intValue;
        std::uint32_t unsignedValue;
        float floatValue;
        double doubleValue;
        bool boolValue;
        std::string* stringValue;
        ValueVector* vectorValue;
        ValueMap* mapValue;
        ValueMapIntKey* intKeyMapValue;
    };

    void copyPayload(const Value& other);

    Payload payload_{};
    Type type_ = Type::NONE;
};

} // namespace engine

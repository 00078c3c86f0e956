/*
 * Stores one tagged value: type_ says which member of payload_ counts, and strings and containers
 * live on the heap, owned by the Value through a raw pointer. Copying goes through reset, which
 * allocates, while moving and destruction go through clear, which frees. The conversions switch on
 * the tag and fall back to zero, false or an empty result when the held type does not fit. The
 * describe functions call each other recursively to dump nested containers. Code that changes
 * type_ must keep it in step with payload_, because clear relies on the tag when it deletes.
 */
#include "engine/core/value.h"

#include "engine/core/string_utils.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <locale>
#include <sstream>
#include <utility>

namespace engine {

namespace {

constexpr int kFloatTextDecimals = 7;
constexpr int kDoubleTextDecimals = 16;

// Truncates toward zero; values outside the 32-bit range clamp and NaN gives 0.
std::int32_t truncateToInt(double value) {
    // NaN has to be caught first: it fails both range comparisons below and would reach the cast,
    // which is undefined for it.
    if (std::isnan(value)) {
        return 0;
    }
    // A double holds both 32-bit limits exactly, so these comparisons do not round. 3e9 gives
    // INT32_MAX, and -2.9 passes through to the cast and gives -2.
    if (value >= static_cast<double>(INT32_MAX)) {
        return INT32_MAX;
    }
    if (value <= static_cast<double>(INT32_MIN)) {
        return INT32_MIN;
    }
    return static_cast<std::int32_t>(value);
}

// The C library's decimal integer parse (leading blanks, a sign, digits);
// out-of-range text clamps to the 32-bit range.
std::int32_t parseInt(const std::string& text) {
    // strtol sets errno when the text is out of range; restoring it keeps a conversion from
    // disturbing a caller that checks errno.
    const int savedErrno = errno;
    long value = std::strtol(text.c_str(), nullptr, 10);
    errno = savedErrno;
    // Matters where long has 64 bits: "3000000000" then parses fully and is clamped here. With a
    // 32-bit long, strtol has clamped already.
    return value > INT32_MAX ? INT32_MAX : (value < INT32_MIN ? INT32_MIN : static_cast<std::int32_t>(value));
}

// Fixed-point text with exactly `decimals` digits after the point, in the C
// locale whatever the process locale is.
std::string fixedText(double value, int decimals) {
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    stream << std::fixed << std::setprecision(decimals) << value;
    return stream.str();
}

std::string indentation(int depth) {
    return std::string(static_cast<std::size_t>(depth > 0 ? depth : 0), '\t');
}

} // namespace

Value::Value(std::uint8_t byte) : type_(Type::BYTE) {
    payload_.byteValue = byte;
}
Value::Value(std::int32_t integer) : type_(Type::INTEGER) {
    payload_.intValue = integer;
}
Value::Value(std::uint32_t value) : type_(Type::UNSIGNED) {
    payload_.unsignedValue = value;
}
Value::Value(float value) : type_(Type::FLOAT) {
    payload_.floatValue = value;
}
Value::Value(double value) : type_(Type::DOUBLE) {
    payload_.doubleValue = value;
}
Value::Value(bool value) : type_(Type::BOOLEAN) {
    payload_.boolValue = value;
}

Value::Value(const char* text) : type_(Type::STRING) {
    payload_.stringValue = new std::string(text != nullptr ? text : "");
}

Value::Value(const std::string& text) : type_(Type::STRING) {
    payload_.stringValue = new std::string(text);
}

Value::Value(ValueVector&& vector) : type_(Type::VECTOR) {
    payload_.vectorValue = new ValueVector();
    // Swapping with a fresh vector takes the elements without copying them and leaves the caller's
    // vector empty, not merely in some moved-from state.
    payload_.vectorValue->swap(vector);
}

Value::Value(ValueMap&& map) : type_(Type::MAP) {
    payload_.mapValue = new ValueMap();
    payload_.mapValue->swap(map);
}

Value::Value(ValueMapIntKey&& map) : type_(Type::INT_KEY_MAP) {
    payload_.intKeyMapValue = new ValueMapIntKey();
    payload_.intKeyMapValue->swap(map);
}

Value::Value(const ValueVector& vector) : type_(Type::VECTOR) {
    payload_.vectorValue = new ValueVector(vector);
}
Value::Value(const ValueMap& map) : type_(Type::MAP) {
    payload_.mapValue = new ValueMap(map);
}
Value::Value(const ValueMapIntKey& map) : type_(Type::INT_KEY_MAP) {
    payload_.intKeyMapValue = new ValueMapIntKey(map);
}

// The member initialisers have already made this Value null, so the assignment finds nothing to
// free. The move constructor relies on the same.
Value::Value(const Value& other) {
    *this = other;
}

Value::Value(Value&& other) noexcept {
    *this = std::move(other);
}

Value::~Value() {
    clear();
}

// The copy is made before anything of this Value goes, so that assigning a
// Value from an element of its own container is safe.
Value& Value::operator=(const Value& other) {
    if (this != &other) {
        Value copy;
        // Allocates the empty string or container that copyPayload then fills. If an allocation
        // throws here or in the copy, this Value still has its old content.
        copy.reset(other.type_);
        copy.copyPayload(other);
        *this = std::move(copy);
    }
    return *this;
}

Value& Value::operator=(Value&& other) noexcept {
    if (this != &other) {
        // Detached first: `other` may live inside what clear() frees.
        const Payload taken = std::exchange(other.payload_, Payload{});
        // The source becomes null, so its destructor cannot free the payload that now belongs to
        // this Value.
        const Type takenType = std::exchange(other.type_, Type::NONE);
        clear();
        payload_ = taken;
        type_ = takenType;
    }
    return *this;
}

// Expects type_ to equal other.type_ and any string or container to be allocated already, as reset
// leaves it. Copying a container copies its element Values in turn, so nested containers are
// duplicated at every level and nothing is shared.
void Value::copyPayload(const Value& other) {
    switch (type_) {
    case Type::STRING:
        *payload_.stringValue = *other.payload_.stringValue;
        break;
    case Type::VECTOR:
        *payload_.vectorValue = *other.payload_.vectorValue;
        break;
    case Type::MAP:
        *payload_.mapValue = *other.payload_.mapValue;
        break;
    case Type::INT_KEY_MAP:
        *payload_.intKeyMapValue = *other.payload_.intKeyMapValue;
        break;
    // The remaining types own nothing, so copying the whole union is enough.
    default:
        payload_ = other.payload_;
        break;
    }
}

// Deleting a container runs the destructors of its elements, which call clear themselves, so a
// nested tree is freed from here. The tag ends as NONE, which makes a second call harmless.
void Value::clear() {
    switch (type_) {
    case Type::STRING:
        delete payload_.stringValue;
        break;
    case Type::VECTOR:
        delete payload_.vectorValue;
        break;
    case Type::MAP:
        delete payload_.mapValue;
        break;
    case Type::INT_KEY_MAP:
        delete payload_.intKeyMapValue;
        break;
    default:
        break;
    }
    payload_ = Payload{};
    type_ = Type::NONE;
}

void Value::reset(Type type) {
    // Content survives when the type already matches: resetting a vector of two elements to VECTOR
    // keeps both. Call clear first to be sure of an empty one.
    if (type_ == type) {
        return;
    }
    clear();
    switch (type) {
    case Type::STRING:
        payload_.stringValue = new std::string();
        break;
    case Type::VECTOR:
        payload_.vectorValue = new ValueVector();
        break;
    case Type::MAP:
        payload_.mapValue = new ValueMap();
        break;
    case Type::INT_KEY_MAP:
        payload_.intKeyMapValue = new ValueMapIntKey();
        break;
    default:
        break;
    }
    // Set last, so that an allocation that throws leaves a null Value and not a tag whose pointer
    // was never filled.
    type_ = type;
}

std::int32_t Value::asInt() const {
    switch (type_) {
    case Type::BYTE:
        return payload_.byteValue;
    case Type::INTEGER:
        return payload_.intValue;
    case Type::UNSIGNED:
        // Unlike the floating-point cases this wraps instead of clamping: 4294967295 comes back as
        // -1.
        return static_cast<std::int32_t>(payload_.unsignedValue);
    case Type::FLOAT:
        return truncateToInt(payload_.floatValue);
    case Type::DOUBLE:
        return truncateToInt(payload_.doubleValue);
    case Type::BOOLEAN:
        return payload_.boolValue ? 1 : 0;
    case Type::STRING:
        // Parsing stops at the first character that is not a digit, so "12.7" gives 12 and "true"
        // gives 0.
        return parseInt(*payload_.stringValue);
    default:
        return 0;
    }
}

float Value::asFloat() const {
    switch (type_) {
    case Type::FLOAT:
        return payload_.floatValue;
    case Type::STRING:
        // Text takes a different parser here than in asDouble, so the two need not agree on the
        // same string.
        return static_cast<float>(atofTruncated(payload_.stringValue->c_str()));
    default:
        // A double holds any 32-bit integer exactly, so rounding happens once, in this cast:
        // 16777217 becomes 16777216.
        return static_cast<float>(asDouble());
    }
}

double Value::asDouble() const {
    switch (type_) {
    case Type::BYTE:
        return payload_.byteValue;
    case Type::INTEGER:
        return payload_.intValue;
    case Type::UNSIGNED:
        return payload_.unsignedValue;
    case Type::FLOAT:
        return payload_.floatValue;
    case Type::DOUBLE:
        return payload_.doubleValue;
    case Type::BOOLEAN:
        return payload_.boolValue ? 1.0 : 0.0;
    case Type::STRING:
        return atofFull(payload_.stringValue->c_str());
    default:
        return 0.0;
    }
}

bool Value::asBool() const {
    switch (type_) {
    case Type::BYTE:
        return payload_.byteValue != 0;
    case Type::INTEGER:
        return payload_.intValue != 0;
    case Type::UNSIGNED:
        return payload_.unsignedValue != 0;
    case Type::FLOAT:
        return payload_.floatValue != 0.0f;
    case Type::DOUBLE:
        return payload_.doubleValue != 0.0;
    case Type::BOOLEAN:
        return payload_.boolValue;
    case Type::STRING:
        // Only these two exact spellings are false; "0.0" and "False" count as true. The text
        // asString writes for a boolean reads back correctly.
        return *payload_.stringValue != "0" && *payload_.stringValue != "false";
    default:
        return false;
    }
}

std::string Value::asString() const {
    switch (type_) {
    case Type::BYTE:
        // A byte becomes a single character, not its number: 65 gives "A", which asInt would then
        // read as 0.
        return std::string(1, static_cast<char>(payload_.byteValue));
    case Type::INTEGER:
        return std::to_string(payload_.intValue);
    case Type::UNSIGNED:
        return std::to_string(payload_.unsignedValue);
    case Type::FLOAT:
        // The digits are padded, so 0.5f gives "0.5000000".
        return fixedText(payload_.floatValue, kFloatTextDecimals);
    case Type::DOUBLE:
        return fixedText(payload_.doubleValue, kDoubleTextDecimals);
    case Type::BOOLEAN:
        return payload_.boolValue ? "true" : "false";
    case Type::STRING:
        return *payload_.stringValue;
    default:
        return {};
    }
}

const ValueVector& Value::asValueVector() const {
    // Static, so that the returned reference stays valid after the call; every Value of another
    // type shares this one empty vector.
    static const ValueVector kEmpty;
    return type_ == Type::VECTOR ? *payload_.vectorValue : kEmpty;
}

const ValueMap& Value::asValueMap() const {
    static const ValueMap kEmpty;
    return type_ == Type::MAP ? *payload_.mapValue : kEmpty;
}

// The Value keeps ownership: the pointer dangles once this Value is cleared, assigned over or
// destroyed while it still holds the vector.
ValueVector* Value::getValueVector() {
    return type_ == Type::VECTOR ? payload_.vectorValue : nullptr;
}

ValueMap* Value::getValueMap() {
    return type_ == Type::MAP ? payload_.mapValue : nullptr;
}

const ValueMapIntKey& Value::asIntKeyMap() const {
    static const ValueMapIntKey kEmpty;
    return type_ == Type::INT_KEY_MAP ? *payload_.intKeyMapValue : kEmpty;
}

std::string Value::describe(const Value& value, int depth) {
    switch (value.type_) {
    case Type::VECTOR:
        return describeVector(*value.payload_.vectorValue, depth);
    case Type::MAP:
        return describeMap(*value.payload_.mapValue, depth);
    case Type::INT_KEY_MAP:
        return describeIntKeyMap(*value.payload_.intKeyMapValue, depth);
    default:
        return value.asString() + "\n";
    }
}

// A vector of 1 and 2 at depth 0 gives "[", then "0: 1" and "1: 2" behind one tab each, then "]".
// Below depth 0 the text opens with a line feed, because the caller has just written the element's
// label and the bracket belongs on its own line.
std::string Value::describeVector(const ValueVector& vector, int depth) {
    std::string text = depth > 0 ? "\n" : "";
    text += indentation(depth) + "[\n";
    for (std::size_t i = 0; i < vector.size(); ++i) {
        text += indentation(depth + 1) + std::to_string(i) + ": " + describe(vector[i], depth + 1);
    }
    return text + indentation(depth) + "]\n";
}

std::string Value::describeMap(const ValueMap& map, int depth) {
    std::string text = depth > 0 ? "\n" : "";
    text += indentation(depth) + "{\n";
    // An unordered map has no fixed order, so dumps of equal maps may list their entries
    // differently.
    for (const auto& [key, value] : map) {
        text += indentation(depth + 1) + key + ": " + describe(value, depth + 1);
    }
    return text + indentation(depth) + "}\n";
}

std::string Value::describeIntKeyMap(const ValueMapIntKey& map, int depth) {
    std::string text = depth > 0 ? "\n" : "";
    text += indentation(depth) + "{\n";
    for (const auto& [key, value] : map) {
        text += indentation(depth + 1) + std::to_string(key) + ": " + describe(value, depth + 1);
    }
    return text + indentation(depth) + "}\n";
}

} // namespace engine

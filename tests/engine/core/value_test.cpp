/*
 * Pins down how a variant value converts between types, who owns its content and how it prints. A
 * table checks every scalar accessor against one stored value per row, including text that is only
 * partly a number. The remaining tests follow values through copy, move, self-assignment and
 * reset, where the old content must be released without harming the new one, and end with the
 * exact layout of the printed form.
 */
#include "engine/core/value.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using engine::Value;

struct ValueConversionCase {
    const char* name;
    Value value;
    // Each row states the result of every accessor, so a conversion that makes no sense for the
    // type still has a defined answer, such as 0 for a map.
    std::int32_t asInt;
    double asDouble;
    bool asBool;
    std::string asString;
};

class ValueConversionTest : public ::testing::TestWithParam<ValueConversionCase> {};

TEST_P(ValueConversionTest, ConvertsAsTheSettingsFileExpects) {
    const ValueConversionCase& c = GetParam();
    EXPECT_EQ(c.value.asInt(), c.asInt);
    EXPECT_EQ(c.value.asDouble(), c.asDouble);
    // The float expectation is derived from the double one, so a row's double must round to the
    // float that the accessor returns.
    EXPECT_EQ(c.value.asFloat(), static_cast<float>(c.asDouble));
    EXPECT_EQ(c.value.asBool(), c.asBool);
    EXPECT_EQ(c.value.asString(), c.asString);
}

// A byte is a number to the numeric accessors but a character as text: 65 gives "A". Unsigned
// 4294967295 wraps to -1 as an int, whereas the text "99999999999" clamps to INT32_MAX. Among the
// strings, just "0" and "false" read as false, and the match is case-sensitive, so "False", "no"
// and even the empty string are true. Floats print seven decimals and doubles sixteen.
INSTANTIATE_TEST_SUITE_P(
    Table, ValueConversionTest,
    ::testing::Values(ValueConversionCase{"Null", Value(), 0, 0.0, false, ""},
                      ValueConversionCase{"Byte", Value(std::uint8_t{65}), 65, 65.0, true, "A"},
                      ValueConversionCase{"Integer", Value(-12), -12, -12.0, true, "-12"},
                      ValueConversionCase{"Unsigned", Value(4294967295u), -1, 4294967295.0, true, "4294967295"},
                      ValueConversionCase{"Float", Value(2.5f), 2, 2.5, true, "2.5000000"},
                      ValueConversionCase{"NegativeFloatTruncates", Value(-2.75f), -2, -2.75, true, "-2.7500000"},
                      ValueConversionCase{"Double", Value(2.5), 2, 2.5, true, "2.5000000000000000"},
                      ValueConversionCase{"ZeroDouble", Value(0.0), 0, 0.0, false, "0.0000000000000000"},
                      ValueConversionCase{"True", Value(true), 1, 1.0, true, "true"},
                      ValueConversionCase{"False", Value(false), 0, 0.0, false, "false"},
                      ValueConversionCase{"StringZero", Value("0"), 0, 0.0, false, "0"},
                      ValueConversionCase{"StringFalse", Value("false"), 0, 0.0, false, "false"},
                      ValueConversionCase{"StringCapitalFalse", Value("False"), 0, 0.0, true, "False"},
                      ValueConversionCase{"StringEmpty", Value(""), 0, 0.0, true, ""},
                      ValueConversionCase{"StringNo", Value("no"), 0, 0.0, true, "no"},
                      ValueConversionCase{"StringDigitsThenLetters", Value("12ab"), 12, 12.0, true, "12ab"},
                      ValueConversionCase{"StringBlanksAndSign", Value("  -7"), -7, -7.0, true, "  -7"},
                      ValueConversionCase{"StringOutOfRangeClamps", Value("99999999999"), INT32_MAX, 99999999999.0,
                                          true, "99999999999"},
                      ValueConversionCase{"NullCString", Value(static_cast<const char*>(nullptr)), 0, 0.0, true, ""},
                      ValueConversionCase{"Vector", Value(engine::ValueVector{Value(1)}), 0, 0.0, false, ""},
                      ValueConversionCase{"Map", Value(engine::ValueMap{{"a", Value(1)}}), 0, 0.0, false, ""}),
    [](const ::testing::TestParamInfo<ValueConversionCase>& info) { return std::string(info.param.name); });

TEST(ValueTest, FloatFromTextKeepsSevenDecimals) {
    // The digits after the seventh are cut, not rounded: rounding would give 0.1234568.
    EXPECT_EQ(Value("0.123456789").asFloat(), 0.1234567f);
    EXPECT_EQ(Value(1.0f).asString(), "1.0000000");
}

TEST(ValueTest, DoubleSurvivesItsOwnTextForm) {
    // A double saved as text must read back as it was, not cut to 7 decimals.
    const double saved = 0.1234567890123456;
    // The sample has exactly sixteen decimals, as many as the text form writes, so nothing is lost
    // on the way.
    const Value written(Value(saved).asString());
    EXPECT_EQ(written.asString(), "0.1234567890123456");
    EXPECT_EQ(written.asDouble(), saved);
    // The same text loses its last two digits through asFloat, so the cut must not be shared with
    // the double path.
    EXPECT_EQ(Value("0.123456789").asDouble(), 0.123456789);
}

TEST(ValueTest, NumbersOutOfIntRangeClampInsteadOfOverflowing) {
    // Converting an out-of-range floating-point number to an integer is undefined in C++, so the
    // range has to be checked before the cast. NaN compares false with both limits and needs an
    // answer of its own, here 0.
    EXPECT_EQ(Value(1e20).asInt(), INT32_MAX);
    EXPECT_EQ(Value(-1e20f).asInt(), INT32_MIN);
    EXPECT_EQ(Value(std::nan("")).asInt(), 0);
}

TEST(ValueTest, MoveLeavesTheSourceNull) {
    Value source("text");
    Value target(7);
    // The target holds an integer at this point, so the move must also change its type.
    target = std::move(source);
    EXPECT_EQ(target.getType(), Value::Type::STRING);
    EXPECT_EQ(target.asString(), "text");
    // Null after a move is a promise of this class; the standard library's own types are mostly
    // left in an unspecified state.
    EXPECT_TRUE(source.isNull()); // NOLINT(bugprone-use-after-move)
    Value constructed(std::move(target));
    EXPECT_EQ(constructed.asString(), "text");
    EXPECT_TRUE(target.isNull()); // NOLINT(bugprone-use-after-move)
}

TEST(ValueTest, CopyIsDeep) {
    engine::ValueMap inner{{"x", Value(1)}};
    Value original(engine::ValueMap{{"inner", Value(inner)}, {"s", Value("a")}});
    Value copy(original);
    Value target(engine::ValueMap{{"old", Value(2)}});
    // The target already holds a map, and assignment must replace it rather than merge into it:
    // "old" has to vanish.
    target = original;
    EXPECT_EQ(target.asValueMap().size(), 2u);
    EXPECT_EQ(target.asValueMap().count("old"), 0u);
    EXPECT_EQ(target.asValueMap().at("inner").asValueMap().at("x").asInt(), 1);
    EXPECT_NE(&target.asValueMap().at("s"), &original.asValueMap().at("s"));
    // Overwriting the original releases its map, so the reads below would fail if either copy
    // still shared it.
    original = Value(3);
    EXPECT_EQ(copy.asValueMap().at("s").asString(), "a");
    EXPECT_EQ(target.asValueMap().at("s").asString(), "a");
}

TEST(ValueTest, AssignmentFromAnElementOfItself) {
    Value holder(engine::ValueVector{Value(engine::ValueVector{Value(5)}), Value("x")});
    // The right-hand side lives inside the vector that this assignment releases, so its content
    // must be taken before the old storage goes. [[5], "x"] becomes [5].
    holder = holder.asValueVector()[0];
    ASSERT_EQ(holder.getType(), Value::Type::VECTOR);
    EXPECT_EQ(holder.asValueVector()[0].asInt(), 5);

    Value other(engine::ValueMap{{"k", Value("inner")}});
    // This is a separate copy, so the move below can release the map without touching the element.
    Value element = other.asValueMap().at("k");
    other = std::move(element);
    EXPECT_EQ(other.asString(), "inner");
}

TEST(ValueTest, TakesOverContainersAndEmptiesThem) {
    engine::ValueVector vector{Value(1), Value(2)};
    engine::ValueMap map{{"a", Value(1)}};
    Value fromVector(std::move(vector));
    Value fromMap(std::move(map));
    // The caller's containers are left empty, which shows that the rvalue constructors took their
    // content instead of copying it.
    EXPECT_TRUE(vector.empty()); // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(map.empty());    // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(fromVector.asValueVector().size(), 2u);
    EXPECT_EQ(fromMap.asValueMap().size(), 1u);
    // Asking for the wrong container type gives an empty one, so callers need not check the type
    // before iterating.
    EXPECT_TRUE(fromMap.asValueVector().empty());
}

TEST(ValueTest, ResetAndClearChangeTheType) {
    Value value("text");
    // Resetting to the type already held keeps the content; a different type starts out empty.
    value.reset(Value::Type::STRING);
    EXPECT_EQ(value.asString(), "text");
    value.reset(Value::Type::MAP);
    EXPECT_EQ(value.getType(), Value::Type::MAP);
    EXPECT_TRUE(value.asValueMap().empty());
    value.clear();
    EXPECT_TRUE(value.isNull());
}

TEST(ValueDescribeTest, MapAtDepthZero) {
    Value map(engine::ValueMap{{"a", Value(1)}});
    // The second argument is the nesting depth, and at 0 the opening brace has no newline or tab
    // before it.
    EXPECT_EQ(Value::describe(map, 0), "{\n\ta: 1\n}\n");
}

TEST(ValueDescribeTest, NestedContainersIndentByDepth) {
    Value nested(engine::ValueVector{Value(engine::ValueVector{Value(true)}), Value()});
    // A nested container starts on a new line after its key, with brackets indented by its depth
    // and entries by one tab more. The null element prints its index and nothing after it.
    EXPECT_EQ(Value::describe(nested, 0), "[\n\t0: \n\t[\n\t\t0: true\n\t]\n\t1: \n]\n");
    engine::ValueMapIntKey intKeys{{7, Value("x")}};
    // Depth 1 gives the map the leading newline and the tab that it would have inside another
    // container.
    EXPECT_EQ(Value::describeIntKeyMap(intKeys, 1), "\n\t{\n\t\t7: x\n\t}\n");
}

} // namespace

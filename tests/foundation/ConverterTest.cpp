// Tests of the enumeration and error-code conversions: every table, in every direction it has.
#include "foundation/Converter.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

#include "tests/support/BridgeTest.h"

namespace Vixora {
namespace {

using Foundation::Converter;

// Values to push through a conversion: a small range around the tables, and the extremes.
std::vector<std::int32_t> Probes(std::int32_t from, std::int32_t to) {
    std::vector<std::int32_t> values{INT_MIN, INT_MIN + 1, INT_MAX - 1, INT_MAX};
    for (std::int32_t v = from; v <= to; ++v) {
        values.push_back(v);
    }
    return values;
}

// Checks To(From) against `expected` for every probe; each enum crosses as its number.
template <class To, class From, class Expected>
void CheckTable(std::int32_t from, std::int32_t to, Expected expected) {
    for (const std::int32_t v : Probes(from, to)) {
        SCOPED_TRACE(v);
        const To result = Converter::Convert(static_cast<From>(v));
        EXPECT_EQ(static_cast<std::int32_t>(result), expected(v));
    }
}

// The expected result of a table: its rows, and `otherwise` for every value not listed.
struct Rows {
    std::map<std::int32_t, std::int32_t> rows;
    std::int32_t otherwise;

    std::int32_t operator()(std::int32_t v) const {
        const auto it = rows.find(v);
        return it == rows.end() ? otherwise : it->second;
    }
};

// Whether Converter has an overload that takes `From`.
template <class From, class = void>
struct Converts : std::false_type {};
template <class From>
struct Converts<From, std::void_t<decltype(Converter::Convert(std::declval<From>()))>>
    : std::true_type {};

class ConverterTest : public Testing::BridgeTest {};

TEST_F(ConverterTest, ErrorCodesKeepOneToThirteenInBothDirections) {
    const auto expected = [](std::int32_t v) { return v >= 1 && v <= 13 ? v : 0; };
    CheckTable<VXErrorCode, Core::ErrorCode>(-1, 15, expected);
    CheckTable<Core::ErrorCode, VXErrorCode>(-1, 15, expected);
}

TEST_F(ConverterTest, DeviceTypesKeepZeroToFourInBothDirections) {
    const auto expected = [](std::int32_t v) { return v >= 0 && v <= 4 ? v : 0; };
    CheckTable<DeviceType, Core::VXDeviceSpec::DeviceType>(-1, 8, expected);
    CheckTable<Core::VXDeviceSpec::DeviceType, DeviceType>(-1, 8, expected);
}

TEST_F(ConverterTest, ServiceTypesFollowTheirTableWithTheirOwnFallbacks) {
    // Core 0..4 are native 1..5; core 5 (and anything unknown) is native 0, and back.
    CheckTable<ServiceType, Core::VXServiceSpec::ServiceType>(
        -1, 9, Rows{{{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}}, 0});
    CheckTable<Core::VXServiceSpec::ServiceType, ServiceType>(
        -1, 9, Rows{{{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {0, 5}}, 5});
    // The two directions are inverse on native 0..5.
    for (std::int32_t native = 0; native <= 5; ++native) {
        const auto back = Converter::Convert(Converter::Convert(static_cast<ServiceType>(native)));
        EXPECT_EQ(static_cast<std::int32_t>(back), native);
    }
}

TEST_F(ConverterTest, ConnectionStatesFromTheCoreOnly) {
    CheckTable<ConnectionState, Core::ConnectionState>(-1, 8, Rows{{{1, 1}, {2, 0}, {4, 2}}, 3});
    // A native state never goes back to the core.
    static_assert(Converts<Core::ConnectionState>::value);
    static_assert(!Converts<ConnectionState>::value);
}

TEST_F(ConverterTest, DavPropertyAndMethodTypesKeepTheirRange) {
    const auto properties = [](std::int32_t v) { return v >= 0 && v <= 21 ? v : 0; };
    CheckTable<DAVPropertyTypes, Core::VXDAVPropertyTypes>(-1, 23, properties);
    CheckTable<Core::VXDAVPropertyTypes, DAVPropertyTypes>(-1, 23, properties);
    const auto methods = [](std::int32_t v) { return v >= 0 && v <= 12 ? v : 0; };
    CheckTable<DAVFileServiceMethodType, Core::DAVFileServiceMethodType>(-1, 14, methods);
    CheckTable<Core::DAVFileServiceMethodType, DAVFileServiceMethodType>(-1, 14, methods);
}

}  // namespace
}  // namespace Vixora

// Tests of the enumeration and error-code conversions: every table, in every direction it has.
#include "foundation/Converter.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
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

TEST_F(ConverterTest, ServiceTypesShiftByOneWithTheirOwnFallbacks) {
    // Core 0..4 are native 1..5; core 5 (and anything unknown) is native 0, and back.
    CheckTable<ServiceType, Core::VXServiceSpec::ServiceType>(
        -1, 9, [](std::int32_t core) { return core >= 0 && core <= 4 ? core + 1 : 0; });
    CheckTable<Core::VXServiceSpec::ServiceType, ServiceType>(
        -1, 9, [](std::int32_t native) { return native >= 1 && native <= 5 ? native - 1 : 5; });
    // The two directions are inverse on native 0..5.
    for (std::int32_t native = 0; native <= 5; ++native) {
        const auto back = Converter::Convert(Converter::Convert(static_cast<ServiceType>(native)));
        EXPECT_EQ(static_cast<std::int32_t>(back), native);
    }
}

TEST_F(ConverterTest, ConnectionStatesFromTheCore) {
    CheckTable<ConnectionState, Core::ConnectionState>(-1, 8, [](std::int32_t core) {
        switch (core) {
            case 1:
                return 1;
            case 2:
                return 0;
            case 4:
                return 2;
            default:
                return 3;
        }
    });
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

#include <gtest/gtest.h>

#include "core/Runtime.h"
#include "ui/GdiUtil.h"

namespace {

long OverflowNumber(double value) {
    try {
        qov::CLng(value);
    } catch (const qov::RuntimeError& e) {
        return e.Number;
    }
    return 0;
}

}  // namespace

TEST(GdiUtil, CLngRoundsHalvesToEven) {
    struct Case {
        double value;
        long expected;
    } cases[] = {
        {0.5, 0},   {1.5, 2},   {2.5, 2},   {3.5, 4},           {-0.5, 0},
        {-1.5, -2}, {-2.5, -2}, {103.51, 104}, {0.4999999, 0}, {2147483647.4, 2147483647},
        {-2147483648.5, -2147483647L - 1},
    };
    for (const auto& c : cases) EXPECT_EQ(qov::CLng(c.value), c.expected) << c.value;
}

TEST(GdiUtil, CLngRaisesOverflowPastTheLongRange) {
    EXPECT_EQ(OverflowNumber(2147483647.5), qov::errOverflow);
    EXPECT_EQ(OverflowNumber(-2147483649.0), qov::errOverflow);
    EXPECT_EQ(OverflowNumber(1e300), qov::errOverflow);
    EXPECT_EQ(OverflowNumber(2147483647.0), 0);
}

TEST(GdiUtil, CIntRaisesOverflowPastSixteenBits) {
    EXPECT_EQ(qov::CInt(-32768), -32768);
    EXPECT_EQ(qov::CInt(32767), 32767);
    EXPECT_THROW(qov::CInt(32768), qov::RuntimeError);
}

TEST(GdiUtil, ContrastRatioFollowsTheLuminanceFormula) {
    struct Case {
        COLORREF a, b;
        double ratio;
    } const cases[] = {
        {RGB(255, 255, 255), RGB(0, 0, 0), 21.0},
        {RGB(0, 0, 0), RGB(255, 255, 255), 21.0},  // order does not matter
        {RGB(120, 40, 200), RGB(120, 40, 200), 1.0},
        {RGB(255, 255, 255), RGB(119, 119, 119), 4.48},  // the grey just short of 4.5
        {RGB(255, 255, 255), RGB(0, 0, 255), 8.59},
    };
    for (const auto& c : cases) EXPECT_NEAR(qov::ContrastRatio(c.a, c.b), c.ratio, 0.01) << c.ratio;
}

// The group-code layer: pairs read with their lines, values read strictly, reals written exactly.
#include "dxf_fixtures.h"
#include "formats/dxf/dxf_codes.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

namespace {

using namespace dxf_fixtures;

TEST(dxf_codes, pairs_are_read_with_their_lines_whatever_the_line_end)
{
    for (const char *eol : {"\n", "\r\n"}) {
        SCOPED_TRACE(eol[0] == '\r' ? "CR LF" : "LF");
        // The codes are padded with spaces on purpose: "  0" and " 10" must still read as 0 and
        // 10, while the spaces around the comment must survive.
        std::string text = std::string("  0") + eol + "LINE" + eol + " 10" + eol + "232.6837915588633" + eol + "999" +
                           eol + " a comment " + eol;
        hostsim::dxf::group_reader reader(text);
        hostsim::dxf::group g;
        std::string error;
        ASSERT_TRUE(reader.next(&g, &error));
        EXPECT_EQ(g.code, 0);
        EXPECT_EQ(g.value, "LINE");
        EXPECT_EQ(g.line, 1u);
        ASSERT_TRUE(reader.next(&g, &error));
        EXPECT_EQ(g.code, 10);
        EXPECT_EQ(g.line, 3u);
        double x = 0;
        ASSERT_TRUE(hostsim::dxf::parse_real(g.value, &x));
        EXPECT_EQ(x, 232.6837915588633);  // in double precision, not as a float
        ASSERT_TRUE(reader.next(&g, &error));
        EXPECT_EQ(g.value, " a comment ");  // a string keeps its spaces
        // The end of the text and a broken pair both make next() return false; only an empty error
        // string tells a normal end from a failure.
        EXPECT_FALSE(reader.next(&g, &error));
        EXPECT_EQ(error, "");
    }
}

TEST(dxf_codes, a_broken_pair_is_an_error_at_its_line)
{
    struct row {
        std::string text;
        std::string error;
    } rows[] = {
        {"0\nLINE\n1O\n5\n", "3: group code '1O' is not an integer"},
        {"0\nLINE\n\n5\n", "3: group code '' is not an integer"},
        {"0\nLINE\n10 20\n5\n", "3: group code '10 20' is not an integer"},
        {"0\nLINE\n10\n", "3: group code 10 has no value: the file is cut off"},
    };
    for (const row &r : rows) {
        hostsim::dxf::group_reader reader(r.text);
        hostsim::dxf::group g;
        std::string error;
        ASSERT_TRUE(reader.next(&g, &error));
        EXPECT_FALSE(reader.next(&g, &error));
        EXPECT_EQ(error, r.error);
    }
}

TEST(dxf_codes, values_are_read_strictly)
{
    double x = 0;
    long long n = 0;
    std::uint64_t h = 0;
    EXPECT_TRUE(hostsim::dxf::parse_real(" -1.5e3 ", &x));
    EXPECT_EQ(x, -1500);
    EXPECT_TRUE(hostsim::dxf::parse_real("+.5", &x));
    EXPECT_EQ(x, 0.5);
    // "1e999" is well formed but past the range of a double, so overflow is a failure and not
    // infinity. The others fail on trailing text, a second sign, or a form such as hexadecimal or
    // "nan".
    for (const char *bad : {"", "1.2.3", "abc", "1,5", "nan", "inf", "1e999", "0x10", "++1"})
        EXPECT_FALSE(hostsim::dxf::parse_real(bad, &x)) << bad;
    EXPECT_TRUE(hostsim::dxf::parse_integer("  42", &n));
    EXPECT_EQ(n, 42);
    // Twenty nines do not fit a long long, whose largest value has 19 digits.
    for (const char *bad : {"", "4.2", "x", "99999999999999999999"})
        EXPECT_FALSE(hostsim::dxf::parse_integer(bad, &n)) << bad;
    EXPECT_TRUE(hostsim::dxf::parse_handle("1aF", &h));
    EXPECT_EQ(h, 0x1afu);
    // Seventeen hexadecimal digits would need up to 68 bits, and a handle has 64.
    for (const char *bad : {"", "G1", "12345678901234567"}) EXPECT_FALSE(hostsim::dxf::parse_handle(bad, &h)) << bad;
}

TEST(dxf_codes, reals_are_written_so_that_they_read_back_exactly)
{
    std::mt19937_64 random(20261222);
    std::uniform_int_distribution<std::uint64_t> bits;
    for (int i = 0; i < 20000; ++i) {
        // Random bits, not random magnitudes, reach every exponent, subnormals included. About one
        // pattern in 2048 is an infinity or a NaN, which has no text to read back and is skipped.
        std::uint64_t b = bits(random);
        double value = 0;
        std::memcpy(&value, &b, sizeof value);
        if (!std::isfinite(value)) continue;
        double back = 0;
        std::string text = hostsim::dxf::real_text(value);
        ASSERT_TRUE(hostsim::dxf::parse_real(text, &back)) << text;
        // Compared as bytes because == takes 0.0 and -0.0 for equal, so a lost sign would pass.
        ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0) << text;
    }
    EXPECT_EQ(hostsim::dxf::real_text(232.6837915588633), "232.6837915588633");
    EXPECT_EQ(hostsim::dxf::real_text(10), "10.0");
    EXPECT_EQ(hostsim::dxf::handle_text(0x2ab), "2AB");
}

// Numbers with a short decimal expansion (whole, halves, quarters ... of
// any size and sign) are written by a way of their own: as to_chars writes
// them, in fixed or scientific notation, whichever it would take.
TEST(dxf_codes, short_reals_are_written_as_the_shortest_text)
{
    auto shortest = [](double value) {
        char buffer[32];
        std::string text(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
        // A bare whole number gets ".0": 10 gives "10" and then "10.0", while 100000 gives "1e+05"
        // and stays so. The "n" in the set leaves "inf" and "nan" alone.
        return text.find_first_of(".en") == std::string::npos ? text + ".0" : text;
    };
    struct family {
        const char *name;
        int fraction_bits;  // a multiple of 2^-this
        double largest;
    };
    const family families[] = {
        {"whole, small", 0, 1e4},      {"whole, with zeros at the end", 0, 1e17}, {"halves and quarters", 2, 1e5},
        {"eighths to 2^-10", 10, 1e3}, {"below one", 20, 1},                     {"near 15 digits", 8, 1e13},
        {"past 15 digits", 30, 1e9},   {"tiny", 52, 1e-10},
    };
    std::mt19937_64 random(20261226);
    for (const family &f : families) {
        SCOPED_TRACE(f.name);
        std::uniform_real_distribution<double> magnitude(0, std::log10(f.largest) + 1);
        for (int i = 0; i < 5000; ++i) {
            // Rounds to the nearest multiple of 2^-fraction_bits. With 2 bits, 3.3 becomes 13.2,
            // then 13, then 3.25. Scaling by a power of two changes only the exponent here, so the
            // rounding alone alters the digits.
            double value = std::ldexp(std::round(std::ldexp(std::pow(10, magnitude(random) - 1), f.fraction_bits)),
                                      -f.fraction_bits);
            // 12345.6 becomes 12000, and anything below 500 becomes 0, which the next line turns
            // into -0.0 for an odd i.
            if (i % 7 == 0) value = std::round(value / 1000) * 1000;  // zeros at the end
            if (i % 2) value = -value;
            ASSERT_EQ(hostsim::dxf::real_text(value), shortest(value)) << value;
        }
    }
    // Values at the edges: 0.001 is as short in fixed as in scientific notation and stays fixed,
    // while 0.0001 is shorter as "1e-04". 999999999999999 is the last whole number of 15 digits,
    // and 5e-324 the smallest double above zero.
    for (double value : {0.0, -0.0, 1.0, 100000.0, 1e15, 999999999999999.0, 1e15 + 1, 0.5, 0.0001, 0.001, 0.00048828125,
                         1720.25, 4.76837158203125e-07, 123456789012345.5, 12345678901234.5, 1e300, 5e-324})
        EXPECT_EQ(hostsim::dxf::real_text(value), shortest(value)) << value;
}

TEST(dxf_codes, a_broken_pair_in_a_drawing_is_refused_at_its_line)
{
    const std::string header = entities_start();
    expect_refused({
        {"a broken group code", header + "0\nLINE\n1O\n5\n0\nENDSEC\n0\nEOF\n", "d.dxf:7: group code '1O' is not an integer"},
        {"a value cut off", header + "0\nLINE\n10\n", "d.dxf:7: group code 10 has no value: the file is cut off"},
        {"not a drawing", "hello\nworld\n", "d.dxf:1: group code 'hello' is not an integer"},
    });
}

}  // namespace

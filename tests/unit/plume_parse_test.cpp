/*
 * plume_parse_test.cpp: the one-pass request reader and the one-decimal
 * formatting against the readers they replaced (plume_oracle.h), on random
 * and edge requests and numbers: every field bit for bit, every text byte for
 * byte. A run checks 20,000 requests and 200,000 numbers; QERN_PLUME_REQUESTS
 * sets how many requests (ten numbers each), e.g.
 *   QERN_PLUME_REQUESTS=3000000 build-dir/plume_parse_test
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "plume_oracle.h"
#include "plume/model.h"
#include "plume/request.h"

namespace {

int64_t Count()
{
    const char* v = getenv("QERN_PLUME_REQUESTS");
    long long n = v != nullptr ? atoll(v) : 0;
    return n > 0 ? int64_t(n) : 20000;
}

class Generator {
public:
    explicit Generator(uint64_t seed) : rng_(seed) {}

    uint32_t Below(uint32_t n) { return uint32_t(rng_() % n); }
    bool OneIn(uint32_t n) { return Below(n) == 0; }

    std::string Digits(uint32_t n)
    {
        std::string s;
        for (uint32_t i = 0; i < n; ++i)
            s += char('0' + Below(10));
        return s;
    }

    /* Numbers as people type them, edges of the exact reading, and texts
     * that are not numbers. */
    std::string Number()
    {
        static const char* const kEdges[] = {
            "", "-", ".", "-.", "5.", ".5", "-.5", "-0", "0", "-0.0", "007", "1e3", "+5",
            "1,000", " 5", "5 ", "1.2.3", "5-", "--5", ".-5", "9007199254740992",
            "9007199254740993", "9007199254740991.5", "900719925474099.7", "0.1", "0.3",
            "1.0000000000000000000001", "0.00000000000000000000001", "123456789012345678",
            "4.35", "0.05", "3.35", "0.0000000000000000000000000001",
        };
        switch (Below(6)) {
        case 0:
            return kEdges[Below(sizeof kEdges / sizeof kEdges[0])];
        case 1: { /* digits well past what a double holds, cut at the field's end or not */
            std::string s = Digits(1 + Below(80));
            if (OneIn(2))
                s.insert(Below(uint32_t(s.size()) + 1), ".");
            return OneIn(3) ? "-" + s : s;
        }
        case 2: { /* a number and a stray character */
            std::string s = Number();
            static const char kStray[] = "-.+eE ,x|\xA5";
            s.insert(Below(uint32_t(s.size()) + 1), 1, kStray[Below(sizeof kStray - 1)]);
            return s;
        }
        default: {
            std::string s = Digits(Below(16));
            if (!OneIn(4))
                s += "." + Digits(Below(24));
            if (OneIn(4))
                s = "-" + s;
            return s;
        }
        }
    }

    std::string Cased(const std::string& word)
    {
        std::string s = word;
        for (char& c : s)
            if (c >= 'A' && c <= 'Z' && OneIn(2))
                c = char(c - 'A' + 'a');
        return s;
    }

    std::string Unit()
    {
        static const char* const kUnits[] = {
            "SQFT", "SQ FT", "SQ FEET", "SQM", "SQ M", "SQ METERS", "LBS", "POUNDS", "KGS",
            "KILOGRAMS", "MPH", "MILES/HOUR", "MPS", "METERS/SECOND", "MI", "MILES", "KM",
            "KILOMETERS", "MINUTES", "HOURS", "MILE", "SQFEET", "M", "", "METERS/SECONDS",
        };
        std::string s = Cased(kUnits[Below(sizeof kUnits / sizeof kUnits[0])]);
        if (OneIn(5) && !s.empty())
            s.erase(Below(uint32_t(s.size())), 1);
        if (OneIn(5))
            s.insert(Below(uint32_t(s.size()) + 1), 1, OneIn(2) ? ' ' : char(0x80 + Below(128)));
        return s;
    }

    /* The words of fields 1, 3, 4, 10, 11 and 12 among other text. */
    std::string Words()
    {
        static const char* const kWords[] = {"SCREEN", "SCREE", "OPEN", "URBAN", "SOLUTION",
                                             "POWDER", "MOLTEN", "OTHER", "AMB", "BOIL",
                                             "GAS", "LIQUID", "SOLID", "NORMAL", "\x87TAT"};
        std::string s;
        for (uint32_t n = Below(4); n-- > 0;) {
            if (!s.empty() && OneIn(2))
                s += OneIn(2) ? " " : ", ";
            s += Cased(kWords[Below(sizeof kWords / sizeof kWords[0])]);
        }
        if (OneIn(6))
            s = std::string(50 + Below(30), 'x') + s; /* a word past the field's end */
        return s;
    }

    /* Any bytes but NUL and the separator. */
    std::string Bytes()
    {
        std::string s;
        for (uint32_t n = Below(90); n-- > 0;) {
            char c = char(1 + Below(255));
            s += c == '|' ? 'a' : c;
        }
        return s;
    }

    std::string Field(int32_t index)
    {
        if (OneIn(8))
            return Bytes();
        static const int kKinds[20] = {2, 0, 2, 2, 0, 1, 0, 1, 0, 2,
                                       2, 2, 0, 0, 0, 0, 1, 0, 1, 1};
        int kind = OneIn(6) ? int(Below(3)) : kKinds[index % 20];
        return kind == 0 ? Number() : kind == 1 ? Unit() : Words();
    }

    std::string Request()
    {
        int32_t fields = OneIn(10) ? int32_t(Below(26)) : 20 + int32_t(Below(2));
        std::string s;
        for (int32_t i = 0; i < fields; ++i) {
            if (i > 0)
                s += '|';
            s += Field(i);
        }
        if (OneIn(20))
            s += '|';
        return s;
    }

    double Value()
    {
        switch (Below(6)) {
        case 0: /* halfway between two tenths, and the doubles next to it */
        {
            double x = double(Below(400000)) / 20.0;
            int step = int(Below(3)) - 1;
            return step == 0 ? x : std::nextafter(x, step < 0 ? 0.0 : 1e300);
        }
        case 1:
            return std::uniform_real_distribution<double>(0, 20)(rng_);
        case 2:
            return std::uniform_real_distribution<double>(0, 1e6)(rng_);
        case 3:
            return std::ldexp(std::uniform_real_distribution<double>(0.5, 1)(rng_),
                              int(Below(120)) - 60);
        case 4: {
            static const double kEdges[] = {0.0, -0.0, -0.04, -2.5, 0.05, 0.25, 9.96, 1e15,
                                            1e15 - 0.5, 999999999999999.9, 1e16, 1e300,
                                            HUGE_VAL, -HUGE_VAL, std::nan("")};
            return kEdges[Below(sizeof kEdges / sizeof kEdges[0])];
        }
        default:
            return std::bit_cast<double>(rng_());
        }
    }

private:
    std::mt19937_64 rng_;
};

bool SameBits(double a, double b)
{
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

/* The first field in which a and b differ, or "" when none does. */
std::string Difference(const PlumeRequest& a, const PlumeRequest& b)
{
    struct Number {
        const char* name;
        double PlumeRequest::*member;
    };
    static const Number kNumbers[] = {
        {"loc", &PlumeRequest::loc},         {"windSpeed", &PlumeRequest::windSpeed},
        {"amount", &PlumeRequest::amount},   {"concentration", &PlumeRequest::concentration},
        {"lfa", &PlumeRequest::lfa},         {"lfb", &PlumeRequest::lfb},
        {"lfm", &PlumeRequest::lfm},         {"duration", &PlumeRequest::duration},
        {"dikeArea", &PlumeRequest::dikeArea},
    };
    for (const Number& n : kNumbers)
        if (!SameBits(a.*n.member, b.*n.member))
            return n.name;
    struct Letter {
        const char* name;
        char PlumeRequest::*member;
    };
    static const Letter kLetters[] = {
        {"phyState", &PlumeRequest::phyState},   {"terrain", &PlumeRequest::terrain},
        {"stabClass", &PlumeRequest::stabClass}, {"solidForm", &PlumeRequest::solidForm},
        {"liquidTemp", &PlumeRequest::liquidTemp},
    };
    for (const Letter& l : kLetters)
        if (a.*l.member != b.*l.member)
            return l.name;
    struct Unit {
        const char* name;
        int16_t PlumeRequest::*member;
    };
    static const Unit kUnits[] = {
        {"windUnits", &PlumeRequest::windUnits},
        {"amountUnits", &PlumeRequest::amountUnits},
        {"durationUnits", &PlumeRequest::durationUnits},
        {"dikeAreaUnits", &PlumeRequest::dikeAreaUnits},
        {"distanceUnits", &PlumeRequest::distanceUnits},
    };
    for (const Unit& u : kUnits)
        if (a.*u.member != b.*u.member)
            return u.name;
    return a.screening != b.screening ? "screening" : "";
}

TEST(PlumeParseDifferential, EveryFieldIsReadAsBefore)
{
    Generator gen(20260101);
    int64_t n = Count(), failures = 0;
    for (int64_t i = 0; i < n && failures < 10; ++i) {
        std::string request = gen.Request();
        PlumeRequest now, before;
        std::memset(&now, 0x5A, sizeof now);
        std::memset(&before, 0xA5, sizeof before);
        ParsePlumeRequest(request.c_str(), &now);
        oracle::ParsePlumeRequest(request.c_str(), &before);
        std::string field = Difference(now, before);
        if (!field.empty()) {
            ++failures;
            ADD_FAILURE() << field << " differs in \"" << request << '"';
        }
    }
}

TEST(PlumeParseDifferential, EachNumberTextIsReadAsBefore)
{
    Generator gen(77);
    int64_t n = Count() * 10, failures = 0;
    for (int64_t i = 0; i < n && failures < 10; ++i) {
        std::string text = gen.Number();
        char field[kPlumeFieldSize * 8];
        if (text.size() >= sizeof field)
            continue;
        std::strcpy(field, text.c_str());
        if (!SameBits(ParamStrToDouble(field), oracle::ParamStrToDouble(field))) {
            ++failures;
            ADD_FAILURE() << '"' << text << "\" reads as " << ParamStrToDouble(field)
                          << ", before as " << oracle::ParamStrToDouble(field);
        }
    }
}

TEST(PlumeParseDifferential, NumbersAreWrittenAsBefore)
{
    Generator gen(4242);
    int64_t n = Count() * 10, failures = 0;
    for (int64_t i = 0; i < n && failures < 10; ++i) {
        double value = gen.Value();
        int16_t digits = gen.OneIn(4) ? int16_t(int(gen.Below(13)) - 2) : 1;
        int32_t size = gen.OneIn(8) ? int32_t(gen.Below(12)) : 64;
        char now[64], before[64];
        std::memset(now, 'n', sizeof now);
        std::memset(before, 'n', sizeof before);
        int16_t a = NumTofString(value, now, size, digits);
        int16_t b = oracle::NumTofString(value, before, size, digits);
        if (a != b || (size >= 1 && std::strcmp(now, before) != 0)) {
            ++failures;
            ADD_FAILURE() << std::hexfloat << value << std::defaultfloat << " with " << digits
                          << " digits in " << size << " bytes: \"" << (size >= 1 ? now : "")
                          << "\" (" << a << "), before \"" << (size >= 1 ? before : "")
                          << "\" (" << b << ")";
        }
    }
}

} // namespace

/*
 * model.cpp: the release rate, the dispersion parameters per terrain and
 * stability class, and the Newton iteration for the plume distance.
 */
#include "plume/model.h"

#include <cmath>

double LOC = 0.0;
double WIND = 0.0;
double QR = 0.0;
double REL_QUANT_CONCENTRATION = 0.0;
double LFA = 0.0, LFB = 0.0, LFM = 0.0;
double DIKE_AREA = 0.0;
double DIKE_AREA_UNIT = 0.0;
double REL_DURATN = 0.0;
double REL_DURATN_UNITS = 0.0;
char PHY_STATE = 0;
char OPEN_URBAN = 0;
char STAB_CLASS = 0;
char SOL_STORAGE = 0;
char LIQ_STORAGE = 0;
double SY1 = 0.0, SY2 = 0.0;
double SZ1 = 0.0, SZ2 = 0.0, SZ3 = 0.0;

void PlumeResetForTests(void)
{
    double* numbers[] = {&LOC, &WIND, &QR, &REL_QUANT_CONCENTRATION, &LFA, &LFB, &LFM,
                         &DIKE_AREA, &DIKE_AREA_UNIT, &REL_DURATN, &REL_DURATN_UNITS,
                         &SY1, &SY2, &SZ1, &SZ2, &SZ3};
    for (double* v : numbers)
        *v = 0.0;
    char* codes[] = {&PHY_STATE, &OPEN_URBAN, &STAB_CLASS, &SOL_STORAGE, &LIQ_STORAGE};
    for (char* c : codes)
        *c = 0;
}

/* One row of the coefficient table: terrain, class and the four coefficients
 * that depend on both (SY2 depends on the terrain alone). */
struct DispersionRow {
    char terrain;   /* 'O' open or 'U' urban */
    char stabClass; /* 'A' to 'F' */
    double sy1;
    double sz1;
    double sz2;
    double sz3;
};

static const DispersionRow sDispersionTable[] = {
    {'O', 'A', 0.22, 0.20, 0.0, 0.0},     {'O', 'B', 0.16, 0.12, 0.0, 0.0},
    {'O', 'C', 0.11, 0.08, 0.0002, -0.5}, {'O', 'D', 0.08, 0.06, 0.0015, -0.5},
    {'O', 'E', 0.06, 0.03, 0.0003, -1.0}, {'O', 'F', 0.04, 0.016, 0.0003, -1.0},
    {'U', 'A', 0.32, 0.24, 0.001, 0.5},   {'U', 'B', 0.32, 0.24, 0.001, 0.5},
    {'U', 'C', 0.22, 0.20, 0.0, 0.0},     {'U', 'D', 0.16, 0.14, 0.0003, -0.5},
    {'U', 'E', 0.11, 0.08, 0.0015, -0.5}, {'U', 'F', 0.11, 0.08, 0.0015, -0.5},
};

bool Equal(double a, double b)
{
    return std::fabs(a - b) < PLUME_EQUAL_TOLERANCE;
}

void SetDispersionGlobals(void)
{
    SY2 = 0.0;
    if (OPEN_URBAN == 'O')
        SY2 = 0.0001;
    else if (OPEN_URBAN == 'U')
        SY2 = 0.0004;

    /* Validation admits only the pairs of the table; anything else leaves
     * zero coefficients, so that no value of an earlier run is reused. */
    SY1 = SZ1 = SZ2 = SZ3 = 0.0;
    for (const DispersionRow& row : sDispersionTable) {
        if (row.terrain == OPEN_URBAN && row.stabClass == STAB_CLASS) {
            SY1 = row.sy1;
            SZ1 = row.sz1;
            SZ2 = row.sz2;
            SZ3 = row.sz3;
            break;
        }
    }
}

double SIGMAy(double x)
{
    return SY1 * x / std::sqrt(1.0 + SY2 * x);
}

double SIGMAz(double x)
{
    double u = 1.0 + SZ2 * x;
    if (Equal(SZ3, -1.0))
        return SZ1 * x / u;
    if (Equal(SZ3, -0.5))
        return SZ1 * x / std::sqrt(u);
    if (Equal(SZ3, 0.0))
        return SZ1 * x;
    return SZ1 * x * std::sqrt(u); /* 0.5 */
}

double dSIGMAy(double x)
{
    double s = std::sqrt(1.0 + SY2 * x);
    return SY1 / s - 0.5 * SY1 * SY2 * x / (s * s * s);
}

double dSIGMAz(double x)
{
    double u = 1.0 + SZ2 * x;
    if (Equal(SZ3, -1.0))
        return SZ1 / u - SZ1 * SZ2 * x / (u * u);
    if (Equal(SZ3, -0.5))
        return SZ1 / std::sqrt(u) - 0.5 * SZ1 * SZ2 * x / std::pow(u, 1.5);
    if (Equal(SZ3, 0.0))
        return SZ1;
    return SZ1 * std::sqrt(u) + 0.5 * SZ1 * SZ2 * x / std::sqrt(u); /* 0.5 */
}

/* Evaporation from a pool: 0.49 square feet per pound of chemical, or the
 * diked area when that is smaller; proportional to WIND^0.78 and the factor. */
static double PoolRate(double chemicalLb, double poolLimitSqFt, double factor)
{
    double w = std::exp(PLUME_WIND_EXPONENT * std::log(WIND));
    if (Equal(poolLimitSqFt, 0.0) || poolLimitSqFt > PLUME_POOL_SQFT_PER_LB * chemicalLb)
        return chemicalLb * factor * w; /* spreads freely */
    return poolLimitSqFt * factor * w / PLUME_POOL_SQFT_PER_LB; /* held by the dike */
}

double QR_Function(double amountLb)
{
    double poolLimit = 0.0; /* square feet; 0 means no dike */
    if (!Equal(DIKE_AREA, MISSING_VALUE))
        poolLimit = Equal(DIKE_AREA_UNIT, kPlumeUnitSquareFeet) ? DIKE_AREA
                                                                 : DIKE_AREA * PLUME_SQFT_PER_SQM;

    double chemicalLb = REL_QUANT_CONCENTRATION / 100.0 * amountLb;
    QR = chemicalLb;

    double minutes = -1.0;
    if (!Equal(REL_DURATN, MISSING_VALUE))
        minutes = Equal(REL_DURATN_UNITS, kPlumeUnitMinutes) ? REL_DURATN
                                                             : REL_DURATN * PLUME_MINUTES_PER_HOUR;

    switch (PHY_STATE) {
    case 'G':
        QR = chemicalLb / minutes;
        break;
    case 'S':
        if (SOL_STORAGE == 'P' || SOL_STORAGE == 'S')
            QR = chemicalLb / minutes;
        else if (SOL_STORAGE == 'M')
            QR = PoolRate(chemicalLb, poolLimit, LFM);
        break;
    case 'L':
        if (LIQ_STORAGE == 'A')
            QR = PoolRate(chemicalLb, poolLimit, LFA);
        else if (LIQ_STORAGE == 'B')
            QR = PoolRate(chemicalLb, poolLimit, LFB);
        break;
    default:
        break;
    }
    return QR;
}

double guess(void)
{
    return std::sqrt(QR / (PLUME_PI * WIND * LOC * SY1 * SZ1));
}

double DISPER(double x)
{
    return LOC - QR / (PLUME_PI * WIND * SIGMAy(x) * SIGMAz(x));
}

double dDISPER(double x)
{
    double sy = SIGMAy(x);
    double sz = SIGMAz(x);
    return (QR / (PLUME_PI * WIND)) / (sy * sz) * (dSIGMAy(x) / sy + dSIGMAz(x) / sz);
}

double RAD(double rateLbPerMin)
{
    QR = rateLbPerMin / PLUME_RATE_DIVISOR;
    double x = guess();
    for (int32_t i = 0; i < PLUME_ITERATION_LIMIT; i++) {
        double step = DISPER(x) / dDISPER(x);
        x = x - step;
        if (std::fabs(step) < PLUME_STEP_TOLERANCE)
            break;
    }
    return x;
}

double yDIST(double x)
{
    double c = LOC - DISPER(x);
    double r = std::fabs(c) / LOC;
    double l = std::log(r);
    return std::sqrt(2.0 * std::fabs(l)) * SIGMAy(x);
}

double calculate(double loc, char phyState, char terrain, double windSpeed, int16_t windUnits,
                 double amount, int16_t amountUnits, double concentration, char stabClass,
                 char solidForm, char liquidTemp, double lfa, double lfb, double lfm,
                 double duration, int16_t durationUnits, double dikeArea, int16_t dikeAreaUnits)
{
    LOC = loc;
    OPEN_URBAN = terrain;
    PHY_STATE = phyState;
    STAB_CLASS = stabClass;
    SetDispersionGlobals();

    SOL_STORAGE = solidForm;
    LFA = lfa;
    LFB = lfb;
    LFM = lfm;
    REL_DURATN = duration;
    REL_DURATN_UNITS = durationUnits;
    REL_QUANT_CONCENTRATION = concentration;
    LIQ_STORAGE = liquidTemp;
    DIKE_AREA = dikeArea;
    DIKE_AREA_UNIT = dikeAreaUnits;

    double amountLb = amountUnits == kPlumeUnitPounds ? amount : amount * PLUME_LB_PER_KG;
    WIND = windUnits == kPlumeUnitMilesPerHour ? windSpeed * PLUME_MPS_PER_MPH : windSpeed;

    double rate = QR_Function(amountLb);
    return RAD(rate);
}

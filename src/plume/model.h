/*
 * model.h: the dispersion model behind the plume distance. A release rate
 * (even release over the duration, or evaporation from a pool), then a
 * Gaussian plume from a ground-level point source whose centre-line
 * concentration is solved for the level of concern by Newton's method.
 *
 * The model keeps its inputs and working values in the process-wide variables
 * below (all zero before the first run). Every calculate() overwrites them all;
 * yDIST() reads what the last run left, so it must follow the calculate() of
 * the plume it measures with no other run in between. Not re-entrant: plume
 * requests come one at a time on the host's main thread.
 *
 * The model reports nothing: the checks in validate.h keep out every value it
 * cannot take, apart from the two that leave no finite distance (see
 * CalculatePlumeDistance).
 */
#ifndef QERN_PLUME_MODEL_H
#define QERN_PLUME_MODEL_H

#include <cstdint>

/* Number fields that hold no usable number. Always compared with Equal(). */
constexpr double MISSING_VALUE = -99988.9988; /* the field is empty */
constexpr double INVALID_VALUE = -99999.9999; /* a character a number may not contain */

/* Unit codes of the unit fields; internal, never shown. Code 6 is unused. */
enum {
    kPlumeUnitSquareFeet = 1,
    kPlumeUnitSquareMeters = 2,
    kPlumeUnitPounds = 3,
    kPlumeUnitKilograms = 4,
    kPlumeUnitMilesPerHour = 5,
    kPlumeUnitMetersPerSecond = 7,
    kPlumeUnitMiles = 8,
    kPlumeUnitKilometers = 9,
    kPlumeUnitMinutes = 10,
    kPlumeUnitHours = 11,
    kPlumeUnitUnknown = -1, /* a text that is no keyword */
    kPlumeUnitEmpty = -2    /* no unit given */
};

/* The model's constants, as the model has always used them. */
constexpr double PLUME_PI = 3.14159265; /* this rounded value, not the full one */
constexpr double PLUME_LB_PER_KG = 2.204623;
constexpr double PLUME_MPS_PER_MPH = 0.447;
constexpr double PLUME_SQFT_PER_SQM = 10.76391;
constexpr double PLUME_MINUTES_PER_HOUR = 60.0;
constexpr double PLUME_WIND_EXPONENT = 0.78;
constexpr double PLUME_POOL_SQFT_PER_LB = 0.49;
constexpr double PLUME_RATE_DIVISOR = 0.132; /* g/s = lb/min / 0.132 */
constexpr double PLUME_STEP_TOLERANCE = 0.01; /* metres: Newton stops after a shorter step */
constexpr int32_t PLUME_ITERATION_LIMIT = 19; /* Newton steps at most */
constexpr double PLUME_EQUAL_TOLERANCE = 1e-11;

/* The model's working values. */
extern double LOC;                     /* level of concern, g/m3 */
extern double WIND;                    /* wind speed, m/s */
extern double QR;                      /* lb/min from QR_Function, g/s from RAD on */
extern double REL_QUANT_CONCENTRATION; /* weight percent */
extern double LFA, LFB, LFM;           /* liquid factors ambient, boiling, molten */
extern double DIKE_AREA;               /* as entered, or MISSING_VALUE */
extern double DIKE_AREA_UNIT;          /* unit code, held as a double */
extern double REL_DURATN;              /* as entered, or MISSING_VALUE */
extern double REL_DURATN_UNITS;        /* unit code, held as a double */
extern char PHY_STATE;                 /* 'G', 'L' or 'S' */
extern char OPEN_URBAN;                /* 'O' or 'U' */
extern char STAB_CLASS;                /* 'A' to 'F' */
extern char SOL_STORAGE;               /* 'S' solution, 'P' powder, 'M' molten */
extern char LIQ_STORAGE;               /* 'A' ambient, 'B' near boiling */
extern double SY1, SY2;                /* coefficients of sigma y */
extern double SZ1, SZ2, SZ3;           /* coefficients of sigma z; SZ3 is -1, -0.5, 0 or 0.5 */

/* True when |a - b| < 1e-11. */
bool Equal(double a, double b);

/* The plume distance in metres of a validated request. Unit codes are read as
 * "the named unit, else the other one": amount pounds else kilograms, wind
 * miles per hour else metres per second (and, in QR_Function, duration
 * minutes else hours, diked area square feet else square metres). */
double calculate(double loc, char phyState, char terrain, double windSpeed, int16_t windUnits,
                 double amount, int16_t amountUnits, double concentration, char stabClass,
                 char solidForm, char liquidTemp, double lfa, double lfb, double lfm,
                 double duration, int16_t durationUnits, double dikeArea, int16_t dikeAreaUnits);

/* SY1, SY2, SZ1, SZ2, SZ3 from OPEN_URBAN and STAB_CLASS. */
void SetDispersionGlobals(void);

/* Release rate in pounds per minute of amountLb pounds of material; also left in QR. */
double QR_Function(double amountLb);

/* Plume distance in metres for a release of rateLbPerMin: at most 19 Newton
 * steps from guess(), stopping after the first step shorter than 0.01 m; the
 * last value is returned, converged or not. Leaves QR in grams per second. */
double RAD(double rateLbPerMin);

/* Start value, metres: where the concentration would reach LOC if sigma y and
 * sigma z grew linearly with the distance. */
double guess(void);

/* LOC minus the centre-line concentration at x metres, and its derivative. */
double DISPER(double x);
double dDISPER(double x);

/* Dispersion parameters (metres) at x metres downwind, and their exact derivatives. */
double SIGMAy(double x);
double SIGMAz(double x);
double dSIGMAy(double x);
double dSIGMAz(double x);

/* Crosswind half-width, metres, at which the concentration at x metres
 * downwind equals LOC, for the plume of the last run. Meant for x up to the
 * plume distance, where it falls to 0. */
double yDIST(double x);

/* For QernResetForTests: every model variable back to zero. */
void PlumeResetForTests(void);

#endif

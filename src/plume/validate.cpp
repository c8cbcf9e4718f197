/*
 * validate.cpp: the seventeen checks of a plume request, in the order in which
 * they run, and the run of the model when they all pass.
 */
#include "plume/validate.h"

#include <cmath>

#include "common/strings.h"
#include "plume/model.h"

const char kPlumeNoFiniteDistanceText[] =
    "Unable to calculate radius: this concentration and wind speed give no finite plume "
    "distance.";

/* Copies the rejection's text into message and sets the flag; returns 1. */
static unsigned char Reject(const char* text, unsigned char flag, char* message,
                            unsigned char* entryFlag)
{
    BoundedCopy(message, text, kPlumeMinMessageSize);
    *entryFlag = flag;
    return 1;
}

static unsigned char Pass(unsigned char* entryFlag)
{
    *entryFlag = 0;
    return 0;
}

static bool IsMissing(double v)
{
    return Equal(v, MISSING_VALUE);
}

static bool IsInvalid(double v)
{
    return Equal(v, INVALID_VALUE);
}

unsigned char checkLOC(unsigned char screening, double loc, char* message, unsigned char* entryFlag)
{
    if (screening) {
        if (IsMissing(loc))
            return Reject("Missing level of concern in this substance's chemical record. "
                          "Unable to calculate radius.",
                          0, message, entryFlag);
        if (IsInvalid(loc) || loc <= 0.0)
            return Reject("Invalid level of concern in this substance's chemical record. "
                          "Unable to calculate radius.",
                          0, message, entryFlag);
    } else {
        if (IsMissing(loc))
            return Reject("Please enter a level of concern (gm/m3).", 1, message, entryFlag);
        if (IsInvalid(loc) || loc <= 0.0)
            return Reject("This is not a valid level of concern; please enter a new number "
                          "(must be greater than zero).",
                          1, message, entryFlag);
    }
    return Pass(entryFlag);
}

static bool IsPhysicalState(char c)
{
    return c == 'G' || c == 'L' || c == 'S';
}

unsigned char checkphy_state(unsigned char screening, char phyState, char* message,
                             unsigned char* entryFlag)
{
    if (screening) {
        if (phyState == 0)
            return Reject("Missing physical state in this substance's chemical record. "
                          "Unable to calculate radius.",
                          0, message, entryFlag);
        if (!IsPhysicalState(phyState))
            return Reject("Invalid physical state in this substance's chemical record. "
                          "Unable to calculate radius.",
                          0, message, entryFlag);
    } else {
        if (phyState == 0)
            return Reject("Please specify physical state.", 0, message, entryFlag);
        if (!IsPhysicalState(phyState))
            return Reject("Programmer Error: invalid physical state.", 0, message, entryFlag);
    }
    return Pass(entryFlag);
}

unsigned char checkopen_urban(unsigned char screening, char terrain, char* message,
                              unsigned char* entryFlag)
{
    if (screening) {
        if (terrain != 'O')
            return Reject("Programmer Error: Open topography is required under Screenings.", 0,
                          message, entryFlag);
    } else {
        if (terrain == 0)
            return Reject("Please specify terrain (open or urban).", 1, message, entryFlag);
        if (terrain != 'O' && terrain != 'U')
            return Reject("Programmer Error: invalid terrain.", 1, message, entryFlag);
    }
    return Pass(entryFlag);
}

unsigned char checkwind_speed_unit(int16_t units, char* message, unsigned char* entryFlag)
{
    if (units == kPlumeUnitUnknown)
        return Reject("Programmer Error: invalid wind speed units.", 0, message, entryFlag);
    return Pass(entryFlag);
}

unsigned char checkwind_speed(unsigned char screening, int16_t units, double speed, char* message,
                              unsigned char* entryFlag)
{
    if (screening) {
        if (units == kPlumeUnitMilesPerHour && !Equal(speed, 3.35))
            return Reject("Programmer Error: Wind speed must be 3.35 mph for screenings.", 0,
                          message, entryFlag);
        if (units == kPlumeUnitMetersPerSecond && !Equal(speed, 1.5))
            return Reject("Programmer Error: Wind speed must be 1.5 mps for screenings.", 0,
                          message, entryFlag);
    } else {
        if (IsMissing(speed))
            return Reject("Please enter a wind speed.", 1, message, entryFlag);
        if (IsInvalid(speed))
            return Reject("Wind speed invalid; please enter a new number.", 1, message, entryFlag);
        if (units == kPlumeUnitMilesPerHour && (speed < 2.3 || speed > 134.0))
            return Reject("Speed must be between 2.3 and 134 miles per hour. "
                          "Please modify your value.",
                          1, message, entryFlag);
        if (units == kPlumeUnitMetersPerSecond && (speed < 1.0 || speed > 60.0))
            return Reject("Speed must be between 1 and 60 meters per second. "
                          "Please modify your value.",
                          1, message, entryFlag);
    }
    return Pass(entryFlag);
}

unsigned char checkstab_class(unsigned char screening, char stabClass, int16_t windUnits,
                              double windSpeed, char* message, unsigned char* entryFlag)
{
    if (screening) {
        if (stabClass != 'F')
            return Reject("Programmer Error: Stability class must be F for screenings.", 0,
                          message, entryFlag);
        return Pass(entryFlag);
    }
    if (stabClass < 'A' || stabClass > 'F')
        return Reject("Programmer Error: invalid stability class.", 1, message, entryFlag);

    /* Here every unit but metres per second counts as miles per hour. */
    double s = windUnits == kPlumeUnitMetersPerSecond ? windSpeed : windSpeed * PLUME_MPS_PER_MPH;
    if (s < 2.0 && stabClass == 'C')
        return Reject("Stability class must be A, B, D, E, or F for this wind speed. "
                      "Please choose one of these five classes.",
                      1, message, entryFlag);
    if (s > 3.0 && s <= 5.0 && (stabClass == 'A' || stabClass == 'F'))
        return Reject("Stability class must be B, C, D, or E for this wind speed. "
                      "Please choose one of these four classes.",
                      1, message, entryFlag);
    if (s > 5.0 && stabClass != 'C' && stabClass != 'D')
        return Reject("Stability class must be  C or D for this wind speed. "
                      "Please choose either of these classes.",
                      1, message, entryFlag);
    return Pass(entryFlag);
}

unsigned char isInteger(double x)
{
    /* Outside the 32-bit range (and for NaN) the truncation has no value. */
    if (!(x > -2147483649.0 && x < 2147483648.0))
        return 0;
    int32_t whole = int32_t(x);
    return Equal(x, double(whole)) ? 1 : 0;
}

unsigned char checkrel_duratn(unsigned char screening, double duration, char phyState,
                              char solidForm, char* message, unsigned char* entryFlag)
{
    bool applies = phyState == 'G' || (phyState == 'S' && solidForm != 'M');
    if (!applies)
        return Pass(entryFlag);
    if (screening) {
        if (!Equal(duration, 10.0))
            return Reject("Programmer Error: Duration must be 10 minutes for screenings.", 0,
                          message, entryFlag);
    } else {
        if (IsMissing(duration))
            return Reject("Please enter a release duration.", 1, message, entryFlag);
        if (IsInvalid(duration) || duration <= 0.0)
            return Reject("Release duration invalid; please enter a new number "
                          "(must be greater than zero).",
                          1, message, entryFlag);
        if (!isInteger(duration))
            return Reject("Programmer Error: release duration must be integer.", 1, message,
                          entryFlag);
    }
    return Pass(entryFlag);
}

unsigned char checkrel_quant_unit(int16_t units, char* message, unsigned char* entryFlag)
{
    if (units == kPlumeUnitUnknown)
        return Reject("Programmer Error: Invalid units for max quantity.", 0, message, entryFlag);
    return Pass(entryFlag);
}

unsigned char checkrel_quant(double amount, char* message, unsigned char* entryFlag)
{
    if (IsMissing(amount))
        return Reject("Please enter the amount released.", 1, message, entryFlag);
    if (IsInvalid(amount) || amount <= 0.0)
        return Reject("Amount released invalid; please enter a new number "
                      "(must be greater than zero).",
                      1, message, entryFlag);
    return Pass(entryFlag);
}

unsigned char checkrel_quant_concentration(double concentration, char* message,
                                           unsigned char* entryFlag)
{
    if (IsMissing(concentration))
        return Reject("Please enter a concentration (in weight percent).", 1, message, entryFlag);
    if (IsInvalid(concentration))
        return Reject("Concentration invalid; please enter a new number (in weight percent).", 1,
                      message, entryFlag);
    if (concentration < 0.0 || concentration > 100.0)
        return Reject("Please enter a concentration (weight percent) value between 0 and 100.", 1,
                      message, entryFlag);
    return Pass(entryFlag);
}

unsigned char checksol_storge(char solidForm, char phyState, char* message,
                              unsigned char* entryFlag)
{
    if (phyState != 'S')
        return Pass(entryFlag);
    if (solidForm == 0)
        return Reject("Please specify the form of this solid.", 1, message, entryFlag);
    if (solidForm != 'S' && solidForm != 'P' && solidForm != 'M')
        return Reject("Programmer Error: invalid solid form.", 1, message, entryFlag);
    return Pass(entryFlag);
}

/* The three liquid factors come from the chemical's record: a missing or
 * non-positive factor is the record's fault, so the flag stays 0. */
static unsigned char CheckLiquidFactor(double factor, const char* missingText,
                                       const char* invalidText, char* message,
                                       unsigned char* entryFlag)
{
    if (IsMissing(factor))
        return Reject(missingText, 0, message, entryFlag);
    if (IsInvalid(factor) || factor <= 0.0)
        return Reject(invalidText, 0, message, entryFlag);
    return Pass(entryFlag);
}

unsigned char checklfm(double lfm, char phyState, char solidForm, char* message,
                       unsigned char* entryFlag)
{
    if (phyState != 'S' || solidForm != 'M')
        return Pass(entryFlag);
    return CheckLiquidFactor(lfm,
                             "Missing liquid factor molten in this substance's chemical record. "
                             "Unable to calculate radius.",
                             "Invalid liquid factor molten in this substance's chemical record. "
                             "Unable to calculate radius.",
                             message, entryFlag);
}

unsigned char checkliq_storge(char liquidTemp, char phyState, char* message,
                              unsigned char* entryFlag)
{
    if (phyState != 'L')
        return Pass(entryFlag);
    if (liquidTemp == 0)
        return Reject("Please indicate whether this liquid is at ambient or near boiling "
                      "temperature.",
                      1, message, entryFlag);
    if (liquidTemp != 'A' && liquidTemp != 'B')
        return Reject("Programmer Error: invalid liquid form.", 1, message, entryFlag);
    return Pass(entryFlag);
}

unsigned char checklfa(double lfa, char phyState, char liquidTemp, char* message,
                       unsigned char* entryFlag)
{
    if (phyState != 'L' || liquidTemp != 'A')
        return Pass(entryFlag);
    return CheckLiquidFactor(lfa,
                             "Missing liquid factor ambient in this substance's chemical record. "
                             "Unable to calculate radius.",
                             "Invalid liquid factor ambient in this substance's chemical record. "
                             "Unable to calculate radius.",
                             message, entryFlag);
}

unsigned char checklfb(double lfb, char phyState, char liquidTemp, char* message,
                       unsigned char* entryFlag)
{
    if (phyState != 'L' || liquidTemp != 'B')
        return Pass(entryFlag);
    return CheckLiquidFactor(lfb,
                             "Missing liquid factor boiling in this substance's chemical record. "
                             "Unable to calculate radius.",
                             "Invalid liquid factor boiling in this substance's chemical record. "
                             "Unable to calculate radius.",
                             message, entryFlag);
}

/* A pool forms from a liquid or from a molten solid. */
static bool FormsPool(char phyState, char solidForm)
{
    return phyState == 'L' || solidForm == 'M';
}

unsigned char checkdike_area_unit(int16_t units, char phyState, char solidForm, char* message,
                                  unsigned char* entryFlag)
{
    if (FormsPool(phyState, solidForm) && units == kPlumeUnitUnknown)
        return Reject("Programmer Error: Invalid units for diked area.", 0, message, entryFlag);
    return Pass(entryFlag);
}

unsigned char checkdike_area(double area, char phyState, char solidForm, char* message,
                             unsigned char* entryFlag)
{
    if (!FormsPool(phyState, solidForm) || IsMissing(area))
        return Pass(entryFlag); /* no dike */
    if (IsInvalid(area) || area < 0.0)
        return Reject("Invalid diked area value. Please enter a new number.", 0, message,
                      entryFlag);
    return Pass(entryFlag);
}

double CalculatePlumeDistance(unsigned char screening, double loc, char phyState, char terrain,
                              double windSpeed, int16_t windUnits, double amount,
                              int16_t amountUnits, double concentration, char stabClass,
                              char solidForm, char liquidTemp, double lfa, double lfb, double lfm,
                              double duration, int16_t durationUnits, double dikeArea,
                              int16_t dikeAreaUnits, char* message, int32_t* errorCode,
                              unsigned char* entryFlag)
{
    *errorCode = 0;
    *entryFlag = 0;
    message[0] = 0;

    int32_t code = 0;
    if (checkLOC(screening, loc, message, entryFlag))
        code = 2;
    else if (checkphy_state(screening, phyState, message, entryFlag))
        code = 3;
    else if (checkopen_urban(screening, terrain, message, entryFlag))
        code = 4;
    else if (checkwind_speed_unit(windUnits, message, entryFlag))
        code = 6;
    else if (checkwind_speed(screening, windUnits, windSpeed, message, entryFlag))
        code = 5;
    else if (checkstab_class(screening, stabClass, windUnits, windSpeed, message, entryFlag))
        code = 10;
    else if (checkrel_duratn(screening, duration, phyState, solidForm, message, entryFlag))
        code = 16;
    else if (checkrel_quant_unit(amountUnits, message, entryFlag))
        code = 8;
    else if (checkrel_quant(amount, message, entryFlag))
        code = 7;
    else if (checkrel_quant_concentration(concentration, message, entryFlag))
        code = 9;
    else if (checksol_storge(solidForm, phyState, message, entryFlag))
        code = 11;
    else if (checklfm(lfm, phyState, solidForm, message, entryFlag))
        code = 15;
    else if (checkliq_storge(liquidTemp, phyState, message, entryFlag))
        code = 12;
    else if (checklfa(lfa, phyState, liquidTemp, message, entryFlag))
        code = 13;
    else if (checklfb(lfb, phyState, liquidTemp, message, entryFlag))
        code = 14;
    else if (checkdike_area_unit(dikeAreaUnits, phyState, solidForm, message, entryFlag))
        code = 19;
    else if (checkdike_area(dikeArea, phyState, solidForm, message, entryFlag))
        code = 18;
    if (code != 0) {
        *errorCode = code;
        return -1.0;
    }

    double distance = calculate(loc, phyState, terrain, windSpeed, windUnits, amount, amountUnits,
                                concentration, stabClass, solidForm, liquidTemp, lfa, lfb, lfm,
                                duration, durationUnits, dikeArea, dikeAreaUnits);

    /* A concentration of 0 leaves no release, and a wind of 0 or below in a
     * unit that is neither mph nor m/s none to carry it: the arithmetic then
     * gives no number, which must never reach a planner as a distance. */
    if (!std::isfinite(distance)) {
        *errorCode = kPlumeNoFiniteDistance;
        *entryFlag = 0;
        BoundedCopy(message, kPlumeNoFiniteDistanceText, kPlumeMinMessageSize);
        return -1.0;
    }
    return distance;
}

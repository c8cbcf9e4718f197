/*
 * validate.h: the checks of a plume request and CalculatePlumeDistance, the
 * entry both plume handlers call with the parsed request.
 *
 * The checks run in a fixed order; the first that rejects its value stops the
 * request with its error code, its message and its entry flag (1 when the user
 * should enter or choose the value again). Each check returns 1 when it
 * rejects, 0 when it passes or does not apply. On a rejection it copies its
 * message into message, which holds at least kPlumeMinMessageSize bytes; on a
 * pass it leaves message alone and sets *entryFlag to 0.
 *
 * In a screening the scenario is fixed (open terrain, class F, 3.35 mph or
 * 1.5 m/s, duration 10) and a deviation is the calling solution's fault.
 */
#ifndef QERN_PLUME_VALIDATE_H
#define QERN_PLUME_VALIDATE_H

#include <cstdint>

/* The longest message has 102 characters. */
enum { kPlumeMinMessageSize = 103 };

/* The model could not give a finite distance (a concentration of 0, or a wind
 * of 0 or below in a unit that is neither mph nor m/s). No check produces
 * this code; the entry flag is 0. */
enum { kPlumeNoFiniteDistance = 99 };
extern const char kPlumeNoFiniteDistanceText[]; /* its message */

/* Plume distance in metres, or -1.0 with *errorCode > 0 when the request is
 * rejected (message and *entryFlag then say why). *errorCode 0 means success. */
double CalculatePlumeDistance(unsigned char screening, double loc, char phyState, char terrain,
                              double windSpeed, int16_t windUnits, double amount,
                              int16_t amountUnits, double concentration, char stabClass,
                              char solidForm, char liquidTemp, double lfa, double lfb, double lfm,
                              double duration, int16_t durationUnits, double dikeArea,
                              int16_t dikeAreaUnits, char* message, int32_t* errorCode,
                              unsigned char* entryFlag);

/* The checks, in the order in which they run (error code in brackets). */
unsigned char checkLOC(unsigned char screening, double loc, char* message,
                       unsigned char* entryFlag); /* 2 */
unsigned char checkphy_state(unsigned char screening, char phyState, char* message,
                             unsigned char* entryFlag); /* 3 */
unsigned char checkopen_urban(unsigned char screening, char terrain, char* message,
                              unsigned char* entryFlag); /* 4 */
unsigned char checkwind_speed_unit(int16_t units, char* message, unsigned char* entryFlag); /* 6 */
unsigned char checkwind_speed(unsigned char screening, int16_t units, double speed, char* message,
                              unsigned char* entryFlag); /* 5 */
unsigned char checkstab_class(unsigned char screening, char stabClass, int16_t windUnits,
                              double windSpeed, char* message, unsigned char* entryFlag); /* 10 */
unsigned char checkrel_duratn(unsigned char screening, double duration, char phyState,
                              char solidForm, char* message, unsigned char* entryFlag); /* 16 */
unsigned char checkrel_quant_unit(int16_t units, char* message, unsigned char* entryFlag); /* 8 */
unsigned char checkrel_quant(double amount, char* message, unsigned char* entryFlag); /* 7 */
unsigned char checkrel_quant_concentration(double concentration, char* message,
                                           unsigned char* entryFlag); /* 9 */
unsigned char checksol_storge(char solidForm, char phyState, char* message,
                              unsigned char* entryFlag); /* 11 */
unsigned char checklfm(double lfm, char phyState, char solidForm, char* message,
                       unsigned char* entryFlag); /* 15 */
unsigned char checkliq_storge(char liquidTemp, char phyState, char* message,
                              unsigned char* entryFlag); /* 12 */
unsigned char checklfa(double lfa, char phyState, char liquidTemp, char* message,
                       unsigned char* entryFlag); /* 13 */
unsigned char checklfb(double lfb, char phyState, char liquidTemp, char* message,
                       unsigned char* entryFlag); /* 14 */
unsigned char checkdike_area_unit(int16_t units, char phyState, char solidForm, char* message,
                                  unsigned char* entryFlag); /* 19 */
unsigned char checkdike_area(double area, char phyState, char solidForm, char* message,
                             unsigned char* entryFlag); /* 18 */

/* 1 when x, truncated toward zero to a signed 32-bit integer, differs from
 * that integer by less than 1e-11; a value outside that range is not whole. */
unsigned char isInteger(double x);

#endif

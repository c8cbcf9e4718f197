/*
 * hostcalls.h: one-line wrappers over the host's text, vector and result
 * services, reached through the current call block. With no host they do
 * nothing and report failure.
 */
#ifndef QERN_CORE_HOSTCALLS_H
#define QERN_CORE_HOSTCALLS_H

#include "core/callblock.h"

inline const FMX_HostServices* CurrentHost()
{
    return gFMX_ExternCallPtr != nullptr ? gFMX_ExternCallPtr->host : nullptr;
}

inline FMX_Text* FMX_TextNew()
{
    const FMX_HostServices* h = CurrentHost();
    return h != nullptr ? h->textNew(h->ctx) : nullptr;
}

inline void FMX_TextDispose(FMX_Text* t)
{
    const FMX_HostServices* h = CurrentHost();
    if (h != nullptr && t != nullptr)
        h->textDispose(h->ctx, t);
}

inline void FMX_TextAssign(FMX_Text* t, const char* s, int32_t encoding)
{
    const FMX_HostServices* h = CurrentHost();
    if (h != nullptr && t != nullptr)
        h->textAssign(h->ctx, t, s, encoding);
}

inline void FMX_TextAssignUnicode(FMX_Text* t, const uint16_t* units, uint32_t count)
{
    const FMX_HostServices* h = CurrentHost();
    if (h != nullptr && t != nullptr)
        h->textAssignUnicode(h->ctx, t, units, count);
}

inline uint32_t FMX_TextGetSize(const FMX_Text* t)
{
    const FMX_HostServices* h = CurrentHost();
    return h != nullptr && t != nullptr ? h->textGetSize(h->ctx, t) : 0;
}

inline void FMX_TextGetBytes(const FMX_Text* t, char* buffer, uint32_t bufferSize,
                             uint32_t position, uint32_t size, int32_t encoding)
{
    const FMX_HostServices* h = CurrentHost();
    if (h != nullptr && t != nullptr)
        h->textGetBytes(h->ctx, t, buffer, bufferSize, position, size, encoding);
}

inline uint32_t FMX_DataVectSize(const FMX_DataVect* v)
{
    const FMX_HostServices* h = CurrentHost();
    return h != nullptr ? h->dataVectSize(h->ctx, v) : 0;
}

inline const FMX_Text* FMX_DataVectAtAsText(const FMX_DataVect* v, uint32_t index)
{
    const FMX_HostServices* h = CurrentHost();
    return h != nullptr ? h->dataVectAtAsText(h->ctx, v, index) : nullptr;
}

/* result := text, as a text value in the host's system locale. */
inline FMX_Err FMX_DataSetAsText(FMX_Data* result, const FMX_Text* text)
{
    const FMX_HostServices* h = CurrentHost();
    if (h == nullptr)
        return -1;
    FMX_Locale* locale = h->localeNew(h->ctx, kFMX_LocaleSystem);
    FMX_Err err = h->dataSetAsText(h->ctx, result, text, locale, kFMX_DataTypeText);
    h->localeDispose(h->ctx, locale);
    return err;
}

#endif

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

/* The system locale that results are given in, kept from the first result
 * of a call while the plug-in is initialised, with the host that made it:
 * asking the host for a locale and giving it back on every call costs two
 * services and changes nothing. FMX_DisposeKeptLocale gives it back. */
struct FMX_KeptLocale {
    const FMX_HostServices* host;
    FMX_Locale* locale;
};
inline FMX_KeptLocale gFMX_KeptLocale = {nullptr, nullptr};

/* Gives the kept locale back to the host that made it, when that host is
 * the current one; another host never sees it. Either way none is kept. */
inline void FMX_DisposeKeptLocale()
{
    const FMX_HostServices* h = CurrentHost();
    if (gFMX_KeptLocale.locale != nullptr && h != nullptr && h == gFMX_KeptLocale.host)
        h->localeDispose(h->ctx, gFMX_KeptLocale.locale);
    gFMX_KeptLocale = FMX_KeptLocale{nullptr, nullptr};
}

/* result := text, as a text value in the host's system locale. A host other
 * than the keeper, or a plug-in not initialised (whose shutdown would not
 * give the locale back), gets a locale for this result alone. */
inline FMX_Err FMX_DataSetAsText(FMX_Data* result, const FMX_Text* text)
{
    const FMX_HostServices* h = CurrentHost();
    if (h == nullptr)
        return -1;
    if (gFMX_KeptLocale.locale != nullptr && gFMX_KeptLocale.host == h) [[likely]]
        return h->dataSetAsText(h->ctx, result, text, gFMX_KeptLocale.locale, kFMX_DataTypeText);
    FMX_Locale* locale = h->localeNew(h->ctx, kFMX_LocaleSystem);
    FMX_Err err = h->dataSetAsText(h->ctx, result, text, locale, kFMX_DataTypeText);
    if (gPlugInInitialized && gFMX_KeptLocale.locale == nullptr && locale != nullptr)
        gFMX_KeptLocale = FMX_KeptLocale{h, locale};
    else
        h->localeDispose(h->ctx, locale);
    return err;
}

#endif

/*
 * progress.cpp: the progress box of the found set while it fills.
 *
 * Nothing shows during the first two seconds of a set, and a set that is more
 * than a third full by then never gets a box. Once started, the box is redrawn
 * only when the whole percentage changes, and only in the window where it
 * started; it is invalidated with every drawing, so the window's next update
 * repaints it away when collecting stops.
 */
#include "recordsets/recordsets.h"

#include <cstdio>

#include "common/dialogs.h"
#include "platform/clock.h"
#include "platform/ui.h"

enum { kBoxWidth = 400, kBoxHeight = 70, kBoxInset = 20, kBarTop = 30 };

UI_WindowRef GetProgressBarWindow(UI_WindowInfo* info)
{
    return GetFrontFilemakerFileWindow(info);
}

static UI_Rect MakeRect(int32_t top, int32_t left, int32_t bottom, int32_t right)
{
    UI_Rect r;
    r.top = int16_t(top);
    r.left = int16_t(left);
    r.bottom = int16_t(bottom);
    r.right = int16_t(right);
    return r;
}

void ShowFoundSetProgress(void)
{
    FoundSet* set = &gFoundSet;
    if (set->maxNumIDs < 1)
        return;
    float fraction = float(set->numIDs) / float(set->maxNumIDs);
    uint16_t percent = uint16_t(fraction * 100.0f);
    if (uint32_t(TickCount() - set->startTicks) < kProgressDelayTicks)
        return;

    bool first = false;
    if (!set->progressShown) {
        if (fraction > 1.0f / 3.0f)
            return;
        first = true;
    }
    bool complete = set->numIDs == set->maxNumIDs;
    set->progressShown = 1;
    if (!first && percent == set->lastPercentShown)
        return;
    set->lastPercentShown = percent;

    UI_WindowInfo info;
    UI_WindowRef w = GetProgressBarWindow(&info);
    if (w == 0)
        return;
    if (set->progressWindow != 0 && set->progressWindow != w)
        return;
    set->progressWindow = w;

    /* The box is centred in the port, each coordinate halved towards zero. */
    int32_t top = (int32_t(info.portTop) + info.portBottom - kBoxHeight) / 2;
    int32_t left = (int32_t(info.portLeft) + info.portRight - kBoxWidth) / 2;
    UI_Rect box = MakeRect(top, left, top + kBoxHeight, left + kBoxWidth);

    UI_Draw(w, kUI_Invalidate, &box, nullptr);
    if (first || complete)
        UI_Draw(w, kUI_EraseRect, &box, nullptr);
    UI_Draw(w, kUI_FrameRect, &box, nullptr);

    char text[64];
    if (complete)
        snprintf(text, sizeof text, "Processing found IDs");
    else
        snprintf(text, sizeof text, "Collecting %ld found IDs", long(set->maxNumIDs));
    UI_Rect pen = MakeRect(top + kBoxInset, left + kBoxInset, top + kBoxHeight - kBoxInset,
                           left + kBoxWidth - kBoxInset);
    UI_Draw(w, kUI_DrawText, &pen, text);

    if (!complete) {
        UI_Rect bar = MakeRect(top + kBarTop, left + kBoxInset, top + kBoxHeight - kBoxInset,
                               left + kBoxWidth - kBoxInset);
        int32_t barWidth = bar.right - bar.left;
        int32_t fillRight = bar.left + int32_t(float(barWidth) * fraction);
        /* The filled part, inset by one pixel; an empty fill paints nothing. */
        UI_Rect fill = MakeRect(bar.top + 1, bar.left + 1, bar.bottom - 1, fillRight - 1);
        if (fill.right > fill.left)
            UI_Draw(w, kUI_FillRect, &fill, nullptr);
        UI_Draw(w, kUI_FrameRect, &bar, nullptr);
    }
}

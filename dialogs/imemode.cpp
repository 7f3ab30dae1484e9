/*
 * On Windows, opens the input method of a widget's top-level window and selects native full-width
 * input; elsewhere it does nothing.
 */
#include "dialogs/imemode.h"

#include <QWidget>

#ifdef Q_OS_WIN
#include <windows.h>

#include <imm.h>
#endif

void switchToHiragana(QWidget *widget)
{
#ifdef Q_OS_WIN
    // winId() creates the native window if there is none yet, so a handle exists even before the
    // first show.
    const HWND window = reinterpret_cast<HWND>(widget->window()->winId());
    const HIMC context = ImmGetContext(window);
    if (!context)
        return;
    ImmSetOpenStatus(context, TRUE);
    DWORD conversion = 0;
    DWORD sentence = 0;
    ImmGetConversionStatus(context, &conversion, &sentence);
    // Only these bits change; the other conversion flags and the sentence mode go back as they
    // were read.
    conversion = (conversion & ~(IME_CMODE_KATAKANA)) | IME_CMODE_NATIVE | IME_CMODE_FULLSHAPE;
    ImmSetConversionStatus(context, conversion, sentence);
    ImmReleaseContext(window, context);
#else
    Q_UNUSED(widget);
#endif
}

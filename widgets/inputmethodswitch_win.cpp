#include "widgets/inputmethodswitch.h"

#include <QWidget>

#include <windows.h>

#include <imm.h>

namespace {

HWND nativeWindow(QWidget *widget)
{
    return reinterpret_cast<HWND>(widget->window()->winId());
}

} // namespace

void switchInputMethodOff(QWidget *widget)
{
    widget->setAttribute(Qt::WA_InputMethodEnabled, false);
    ImmAssociateContext(nativeWindow(widget), nullptr);
}

void switchToHiragana(QWidget *widget, QWidget *manualSwitchHint)
{
    // The window's own context can always be switched here: the hint is never needed.
    if (manualSwitchHint)
        manualSwitchHint->hide();
    const HWND window = nativeWindow(widget);
    // The window may have been left without a context while a widget without an input
    // method had the focus: give it its default one back first.
    ImmAssociateContextEx(window, nullptr, IACE_DEFAULT);
    const HIMC context = ImmGetContext(window);
    if (!context)
        return;
    ImmSetOpenStatus(context, TRUE);
    DWORD conversion = 0;
    DWORD sentence = 0;
    ImmGetConversionStatus(context, &conversion, &sentence);
    conversion = (conversion & ~DWORD(IME_CMODE_KATAKANA)) | IME_CMODE_NATIVE | IME_CMODE_FULLSHAPE;
    ImmSetConversionStatus(context, conversion, sentence);
    ImmReleaseContext(window, context);
}

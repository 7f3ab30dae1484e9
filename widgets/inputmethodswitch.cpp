#include "widgets/inputmethodswitch.h"

#include <QWidget>

#ifdef Q_OS_WIN
#include <windows.h>

#include <imm.h>
#endif

namespace {

#ifdef Q_OS_WIN
HWND nativeWindow(QWidget *widget)
{
    return reinterpret_cast<HWND>(widget->window()->winId());
}

void disableContext(QWidget *widget)
{
    ImmAssociateContext(nativeWindow(widget), nullptr);
}

void openInHiragana(QWidget *widget)
{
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
#else
void disableContext(QWidget *) {}
void openInHiragana(QWidget *) {}
#endif

} // namespace

void switchInputMethodOff(QWidget *widget)
{
    widget->setAttribute(Qt::WA_InputMethodEnabled, false);
    disableContext(widget);
}

void switchToHiragana(QWidget *widget)
{
    openInHiragana(widget);
}

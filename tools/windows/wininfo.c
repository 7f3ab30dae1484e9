/* What Windows itself says, for the checks run under Wine, in UTF-8:
 *   wininfo.exe foreground   the title of the window that has the foreground (the window keys
 *                            go to, which under Wine is not always the one X has focused)
 *   wininfo.exe monitors     one line "x y width height" for each monitor
 *   wininfo.exe dpi          the system's dots per inch */
#include <windows.h>
#include <stdio.h>

static BOOL CALLBACK printMonitor(HMONITOR monitor, HDC dc, LPRECT rect, LPARAM data)
{
    (void)monitor;
    (void)dc;
    (void)data;
    printf("%ld %ld %ld %ld\n", rect->left, rect->top, rect->right - rect->left,
           rect->bottom - rect->top);
    return TRUE;
}

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2)
        return 2;
    if (wcscmp(argv[1], L"foreground") == 0) {
        wchar_t title[256] = L"";
        char utf8[1024];
        const HWND foreground = GetForegroundWindow();
        if (foreground)
            GetWindowTextW(GetAncestor(foreground, GA_ROOT), title, 256);
        WideCharToMultiByte(CP_UTF8, 0, title, -1, utf8, sizeof utf8, NULL, NULL);
        printf("%s\n", utf8);
        return 0;
    }
    if (wcscmp(argv[1], L"monitors") == 0)
        return EnumDisplayMonitors(NULL, NULL, printMonitor, 0) ? 0 : 1;
    if (wcscmp(argv[1], L"dpi") == 0) {
        const HDC screen = GetDC(NULL);
        printf("%d\n", GetDeviceCaps(screen, LOGPIXELSY));
        ReleaseDC(NULL, screen);
        return 0;
    }
    return 2;
}

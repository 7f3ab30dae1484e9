/* Prints the version information, icon and manifest of a Windows program, one "key=value" a
 * line in UTF-8, for the checks run under Wine.
 *   resinfo.exe program.exe */
#include <windows.h>
#include <stdio.h>

static void print(const char *key, const wchar_t *value)
{
    char utf8[512];
    WideCharToMultiByte(CP_UTF8, 0, value, -1, utf8, sizeof utf8, NULL, NULL);
    printf("%s=%s\n", key, utf8);
}

int wmain(int argc, wchar_t **argv)
{
    /* Exit code 2 means a wrong argument count and 1 that no version information could be read; a
       missing string, icon or manifest still ends in 0. */
    if (argc != 2)
        return 2;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(argv[1], &ignored);
    void *info = size ? malloc(size) : NULL;
    if (!info || !GetFileVersionInfoW(argv[1], 0, size, info))
        return 1;

    VS_FIXEDFILEINFO *fixed = NULL;
    UINT length = 0;
    /* Each DWORD packs two 16-bit parts, high word first: MS 0x00010002 with LS 0x00030004 prints
       1.2.3.4. */
    if (VerQueryValueW(info, L"\\", (void **)&fixed, &length) && fixed)
        printf("FileVersionNumber=%u.%u.%u.%u\nProductVersionNumber=%u.%u.%u.%u\n",
               HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
               HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS),
               HIWORD(fixed->dwProductVersionMS), LOWORD(fixed->dwProductVersionMS),
               HIWORD(fixed->dwProductVersionLS), LOWORD(fixed->dwProductVersionLS));

    WORD *translation = NULL;
    /* The length is in bytes, so 4 is one pair of language and code page; only the first pair is
       used. */
    if (VerQueryValueW(info, L"\\VarFileInfo\\Translation", (void **)&translation, &length) &&
        length >= 4) {
        printf("Translation=%04x %u\n", translation[0], translation[1]);
        const wchar_t *names[] = {L"FileDescription", L"FileVersion", L"ProductName",
                                  L"ProductVersion"};
        for (int i = 0; i < 4; ++i) {
            wchar_t path[128];
            /* The string table is named by that pair in hex: language 0x0411 with code page 1200
               (0x04b0) gives \StringFileInfo\041104b0\FileVersion. */
            swprintf(path, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation[0],
                     translation[1], names[i]);
            wchar_t *value = NULL;
            /* The value points into the info block, so that must stay allocated until it is
               printed. A string the table lacks prints no line. */
            if (VerQueryValueW(info, path, (void **)&value, &length) && value) {
                char key[64];
                WideCharToMultiByte(CP_UTF8, 0, names[i], -1, key, sizeof key, NULL, NULL);
                print(key, value);
            }
        }
    }

    /* Mapped as data only, so none of the program's code runs. */
    HMODULE module = LoadLibraryExW(argv[1], NULL, LOAD_LIBRARY_AS_DATAFILE);
    if (module) {
        /* Index -1 with null arrays returns the number of icons and extracts none. */
        printf("Icons=%u\n", ExtractIconExW(argv[1], -1, NULL, NULL, 0));
        HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
        if (manifest) {
            const char *text = LockResource(LoadResource(module, manifest));
            printf("ManifestCommonControls6=%d\n",
                   text && strstr(text, "Microsoft.Windows.Common-Controls") != NULL &&
                       strstr(text, "version=\"6.0.0.0\"") != NULL);
            printf("ManifestPerMonitorDpi=%d\n", text && strstr(text, "PerMonitorV2") != NULL);
        }
    }
    return 0;
}

#!/usr/bin/env bash
# Makes a fresh Wine prefix with the fonts a Japanese Windows machine has, for the Windows checks.
#   wine-prefix.sh <prefix folder>
# DISPLAY comes from the caller. Whatever is in the folder is removed first.
set -euo pipefail
export WINEPREFIX="$1"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

rm -rf "$WINEPREFIX"
wineboot -i >/dev/null 2>&1
wineserver -w

# Wine's own fonts, Tahoma among them: Windows' dialog font "MS Shell Dlg", which Qt takes as
# the default font. Debian's Wine 8 looks for them at a path it cannot open
# (".../share/wine\../fonts"), so a prefix of its own has none; they go where Windows keeps
# its fonts, where Wine does look.
cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"

# Japanese Windows has ＭＳ Ｐゴシック, ＭＳ ゴシック and MS UI Gothic (also under their English
# names). Wine shows Debian's IPA Gothic fonts, which it finds through fontconfig, under those
# names as well: the program gets the font it asks for, and kana in text set in another font
# (Tahoma) fall back to MS UI Gothic, as on Windows.
replacements='HKCU\Software\Wine\Fonts\Replacements'
for pair in "ＭＳ Ｐゴシック=IPAPGothic" "MS PGothic=IPAPGothic" "MS UI Gothic=IPAPGothic" \
    "ＭＳ ゴシック=IPAGothic" "MS Gothic=IPAGothic"; do
    wine reg add "$replacements" /v "${pair%%=*}" /t REG_SZ /d "${pair#*=}" /f >/dev/null
done
wineserver -w

; The ぽむポチポチ installer: per user, without administrator rights.
;   makensis -DSTAGE=<folder with the program> -DFILES=<list of its files> -DSIZE_KB=<its size>
;            -DVERSION=<version> -DPRODUCT_VERSION=<product version> -DOUTFILE=<setup.exe>
; STAGE holds pomupochi.exe, its DLLs and plugin folders, the default sound.wav, and the voice
; bank kana.bank with its credits, which the program reads where it lies; FILES is an
; include file with the uninstaller's Delete and RMDir lines for exactly those files. package.sh
; passes them all, the versions from the build tree.
; 64-bit, as the program is: it also runs where only 64-bit Windows programs can (Wine without
; its 32-bit part).
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "MUI2.nsh"

!define PRODUCT "ぽむポチポチ"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\pomupochi"
; Where the program runs: its settings files and the parent's sound clip live here, and
; uninstalling leaves it alone. The program also moves here when started in $INSTDIR.
!define DATA "$LOCALAPPDATA\pomupochi"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\pomupochi"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=1041 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1041 "FileDescription" "${PRODUCT} セットアップ"
VIAddVersionKey /LANG=1041 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1041 "ProductVersion" "${PRODUCT_VERSION}"
VIAddVersionKey /LANG=1041 "LegalCopyright" "フリーウェア"

!define MUI_ICON "${STAGE}/pomupochi.ico"
!define MUI_UNICON "${STAGE}/pomupochi.ico"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Japanese"

Section
    SetShellVarContext current
    SetOutPath "$INSTDIR"
    File /r "${STAGE}/*.*"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    ; The default sound goes into the data folder once; a clip the parent put there stays.
    CreateDirectory "${DATA}"
    IfFileExists "${DATA}\sound.wav" +2 0
        CopyFiles /SILENT "$INSTDIR\sound.wav" "${DATA}\sound.wav"

    ; The shortcut starts the program in the data folder (the working folder of a shortcut is
    ; the output path at the time it is made).
    SetOutPath "${DATA}"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\pomupochi.exe" "" \
        "$INSTDIR\pomupochi.exe" 0

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\pomupochi.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

Section Uninstall
    SetShellVarContext current
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    ; Only the files this installer put there, so a folder chosen by hand loses nothing else.
    !include "${FILES}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

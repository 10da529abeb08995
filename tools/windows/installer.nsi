; The setup program of MorvToOrb for Windows, made by tools/windows/installer.sh.
;
; It installs the package's folder for the person who runs it, without administrator rights,
; into %LOCALAPPDATA%\Programs\MorvToOrb: the window writes LOG.txt and its other files
; beside itself, so the folder must stay writable for that person. Start-menu entries for the
; window, LIESMICH.txt, the user's guide and a command prompt in the program's folder; an
; uninstaller registered under HKCU, which the system's list of apps shows. /S installs and
; uninstalls silently.
;
; Defined by the caller: VERSION (1.0.3), PACKAGE (the package folder), FILES (the list of its
; files for the uninstaller, made by installer.sh), ICON, OUTFILE.

; A 64-bit setup for 64-bit programs; it runs where they run, under a wine without 32-bit
; support as well.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "FileFunc.nsh"

!define PRODUCT "MorvToOrb"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define UNINSTALLER "Deinstallieren.exe"
!define MENU "$SMPROGRAMS\${PRODUCT}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1031 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1031 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1031 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1031 "FileDescription" "${PRODUCT} ${VERSION} einrichten"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\LIESMICH.txt"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "LIESMICH anzeigen"
!define MUI_FINISHPAGE_NOREBOOTSUPPORT

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "German"

Section "MorvToOrb"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File /r "${PACKAGE}\*.*"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  ; The links start in the program's folder: the prompt there runs morvtoorb-batch as written
  ; in LIESMICH.txt.
  CreateDirectory "${MENU}"
  CreateShortcut "${MENU}\${PRODUCT}.lnk" "$INSTDIR\morvtoorb.exe" "" \
    "$INSTDIR\morvtoorb.exe" 0 SW_SHOWNORMAL "" "Kunden und Fahrzeuge nach Orb konvertieren"
  CreateShortcut "${MENU}\LIESMICH.lnk" "$INSTDIR\LIESMICH.txt"
  ; Windows opens no .md file by itself.
  CreateShortcut "${MENU}\Handbuch.lnk" "$WINDIR\notepad.exe" '"$INSTDIR\HANDBUCH.md"' \
    "$WINDIR\notepad.exe" 0 SW_SHOWNORMAL "" "Das Handbuch von MorvToOrb"
  CreateShortcut "${MENU}\${PRODUCT}-Eingabeaufforderung.lnk" "$SYSDIR\cmd.exe" \
    '/k "morvtoorb-batch --version"' "$SYSDIR\cmd.exe" 0 SW_SHOWNORMAL "" \
    "Eingabeaufforderung im Programmordner, für morvtoorb-batch"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\morvtoorb.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; The programs go, file by file as they came. What the programs wrote beside themselves
; (LOG.txt, MIGRATION.csv, REJECTS.txt, ERRORLOG.txt, ...) and the connect string in the
; registry stay: they are the person's; so does the folder while it holds them.
Section "Uninstall"
  SetShellVarContext current
  !include "${FILES}"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  Delete "${MENU}\${PRODUCT}.lnk"
  Delete "${MENU}\LIESMICH.lnk"
  Delete "${MENU}\Handbuch.lnk"
  Delete "${MENU}\${PRODUCT}-Eingabeaufforderung.lnk"
  RMDir "${MENU}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

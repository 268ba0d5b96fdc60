; The installer of tovra for Windows (makensis, UTF-8 input):
;
;   makensis -INPUTCHARSET UTF8 -DVERSION=1.0.6 -DARCH=x64|x86 -DSTAGE=<folder> -DICON=<ico>
;            -DOUTFILE=<exe>
;            tovra.nsi
;
; STAGE holds the files of the portable zip (tovra.exe, tovra-cli.exe, libTovra.dll,
; README-windows.txt, sample.lzh, sdk\...). The installer puts them into Program Files\tovra
; (Program Files (x86)\tovra for the 32-bit build on 64-bit Windows), makes a Start menu folder
; with the dialog program, its README and the uninstaller, and registers the uninstaller with
; Windows ("Programs and Features"). It runs for all users and needs administrator rights.
; /S installs silently, /D=<folder> (last on the command line) chooses another folder. The
; uninstaller removes exactly the files, shortcuts and registry keys the installer made; the
; settings file of an installed copy lives in %APPDATA%\tovra and is the user's, so it stays.
Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"
!include "FileFunc.nsh"

!ifndef VERSION | ARCH | STAGE | ICON | OUTFILE
  !error "VERSION, ARCH, STAGE, ICON and OUTFILE must be defined"
!endif

!define PRODUCT "tovra"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\tovra"

Name "tovra ${VERSION} (${ARCH})"
OutFile "${OUTFILE}"
!if ${ARCH} == "x64"
  InstallDir "$PROGRAMFILES64\tovra"
!else
  InstallDir "$PROGRAMFILES32\tovra"
!endif
ShowInstDetails show
ShowUninstDetails show
BrandingText "tovra ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "tovra"
VIAddVersionKey /LANG=0 "FileDescription" "tovra ${VERSION} (${ARCH}) setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}.0"
VIAddVersionKey /LANG=0 "LegalCopyright" "tovra"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Japanese"
!insertmacro MUI_LANGUAGE "English"

LangString NeedsX64 ${LANG_JAPANESE} "この版は 64 ビット版 Windows 用です。32 ビット版 (x86) をお使いください。"
LangString NeedsX64 ${LANG_ENGLISH} "This build is for 64-bit Windows. Please use the 32-bit (x86) build."
; The Start menu entries have the same names in every language, so that the uninstaller finds them
; whichever language it runs in.
!define LINK_PROGRAM "QX3データコンバータ.lnk"
!define LINK_README "README (tovra).lnk"
!define LINK_UNINSTALL "アンインストール (Uninstall).lnk"

Function .onInit
  SetShellVarContext all
!if ${ARCH} == "x64"
  ${IfNot} ${RunningX64}
    MessageBox MB_OK|MB_ICONSTOP "$(NeedsX64)" /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
!endif
FunctionEnd

Function un.onInit
  SetShellVarContext all
!if ${ARCH} == "x64"
  SetRegView 64
!endif
FunctionEnd

; The installed files, one list for both sections.
!macro TovraFiles action
  !insertmacro ${action} "tovra.exe"
  !insertmacro ${action} "tovra-cli.exe"
  !insertmacro ${action} "libTovra.dll"
  !insertmacro ${action} "README-windows.txt"
  !insertmacro ${action} "sample.lzh"
!macroend
!macro TovraSdkFiles action
  !insertmacro ${action} "sdk\include\tovra\libTovra.h"
  !insertmacro ${action} "sdk\include\tovra\platform\window_messages.h"
  !insertmacro ${action} "sdk\lib\libTovra.lib"
  !insertmacro ${action} "sdk\lib\libTovra.dll.a"
!macroend
!macro InstallFile name
  File "/oname=${name}" "${STAGE}\${name}"
!macroend
!macro RemoveFile name
  Delete "$INSTDIR\${name}"
!macroend

Section "tovra"
  SetOutPath "$INSTDIR"
  !insertmacro TovraFiles InstallFile
  CreateDirectory "$INSTDIR\sdk\include\tovra\platform"
  CreateDirectory "$INSTDIR\sdk\lib"
  !insertmacro TovraSdkFiles InstallFile
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "$SMPROGRAMS\tovra"
  CreateShortcut "$SMPROGRAMS\tovra\${LINK_PROGRAM}" "$INSTDIR\tovra.exe" "" "$INSTDIR\tovra.exe" 0
  CreateShortcut "$SMPROGRAMS\tovra\${LINK_README}" "$INSTDIR\README-windows.txt"
  CreateShortcut "$SMPROGRAMS\tovra\${LINK_UNINSTALL}" "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "tovra ${VERSION} (${ARCH})"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "tovra"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$\"$INSTDIR\tovra.exe$\",0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" "$\"$INSTDIR\uninstall.exe$\""
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" "$\"$INSTDIR\uninstall.exe$\" /S"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  !insertmacro TovraFiles RemoveFile
  !insertmacro TovraSdkFiles RemoveFile
  Delete "$INSTDIR\uninstall.exe"
  ; Only empty folders: whatever the user put there stays.
  RMDir "$INSTDIR\sdk\include\tovra\platform"
  RMDir "$INSTDIR\sdk\include\tovra"
  RMDir "$INSTDIR\sdk\include"
  RMDir "$INSTDIR\sdk\lib"
  RMDir "$INSTDIR\sdk"
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\tovra\${LINK_PROGRAM}"
  Delete "$SMPROGRAMS\tovra\${LINK_README}"
  Delete "$SMPROGRAMS\tovra\${LINK_UNINSTALL}"
  RMDir "$SMPROGRAMS\tovra"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

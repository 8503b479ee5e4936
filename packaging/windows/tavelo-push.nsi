; The Windows installer: both programs, Qt's DLLs and plugins, into
; Program Files\tavelo-push; a Start-menu entry; optionally the desktop
; program at logon and the service; an uninstaller listed among the
; installed programs. Built by scripts/build-windows.sh with makensis:
;   makensis -DVERSION=0.1.0 -DPUBLISHER=... -DSTAGE=DIR -DOUTFILE=FILE tavelo-push.nsi
; where DIR holds the installed tree and DIR\..\files.nsh / uninstall.nsh
; list its files.
;
; Silent (administrators): tavelo-push-setup-VERSION.exe /S [/SERVICE] [/NOLOGON] [/D=FOLDER]
; Silent removal: uninstall.exe /S [/PURGE]   (/PURGE also removes settings and day logs)

; 64-bit, like the programs it installs (and Wine here runs 64-bit programs only).
Target amd64-unicode
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"

!define NAME "tavelo-push"
!define DISPLAY "Tavelo推送数据"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${NAME}"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"

Name "${DISPLAY} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${NAME}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${NAME} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=2052 "ProductName" "${NAME}"
VIAddVersionKey /LANG=2052 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=2052 "FileDescription" "${NAME} setup"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${STAGE}\..\tavelo-push.ico"
!define MUI_UNICON "${STAGE}\..\tavelo-push.ico"
!define MUI_FINISHPAGE_RUN "$INSTDIR\tavelo-push-desktop.exe"
!define MUI_FINISHPAGE_RUN_TEXT "启动 ${DISPLAY}"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

Section "程序" SecProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  ; A running desktop program or service keeps its files open.
  ${If} ${FileExists} "$INSTDIR\tavelo-push.exe"
    nsExec::Exec '"$INSTDIR\tavelo-push.exe" service uninstall'
  ${EndIf}
  !include "${STAGE}\..\files.nsh"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "$SMPROGRAMS\${DISPLAY}"
  CreateShortcut "$SMPROGRAMS\${DISPLAY}\${DISPLAY}.lnk" "$INSTDIR\tavelo-push-desktop.exe"
  CreateShortcut "$SMPROGRAMS\${DISPLAY}\卸载 ${DISPLAY}.lnk" "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${DISPLAY}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tavelo-push-desktop.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; The desktop program belongs in the notification area from logon on.
Section "登录时启动" SecLogon
  WriteRegStr HKLM "${RUN_KEY}" "${NAME}" '"$INSTDIR\tavelo-push-desktop.exe"'
SectionEnd

; For a machine that pushes without anyone logged on (configured with
; tavelo-push.exe setup; see the documentation).
Section /o "注册为 Windows 服务" SecService
  nsExec::ExecToLog '"$INSTDIR\tavelo-push.exe" service install'
  Pop $0
  ${If} $0 != 0
    DetailPrint "服务注册失败 ($0)"
  ${EndIf}
SectionEnd

LangString DESC_Program ${LANG_SIMPCHINESE} "桌面程序、命令行程序和它们需要的文件。"
LangString DESC_Logon ${LANG_SIMPCHINESE} "登录 Windows 时在通知区域启动桌面程序。"
LangString DESC_Service ${LANG_SIMPCHINESE} "把 tavelo-push.exe run 注册为 Windows 服务（无人登录时也上传）。"
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} $(DESC_Program)
  !insertmacro MUI_DESCRIPTION_TEXT ${SecLogon} $(DESC_Logon)
  !insertmacro MUI_DESCRIPTION_TEXT ${SecService} $(DESC_Service)
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInit
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/SERVICE" $R1
  ${IfNot} ${Errors}
    SectionSetFlags ${SecService} ${SF_SELECTED}
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/NOLOGON" $R1
  ${IfNot} ${Errors}
    SectionSetFlags ${SecLogon} 0
  ${EndIf}
FunctionEnd

; Removal: the service, the files this installer put there, the entries.
; The program home's settings and day logs stay unless asked for.
Section "un.程序" UnSecProgram
  SectionIn RO
  nsExec::Exec '"$INSTDIR\tavelo-push.exe" service uninstall'
  !include "${STAGE}\..\uninstall.nsh"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${DISPLAY}\${DISPLAY}.lnk"
  Delete "$SMPROGRAMS\${DISPLAY}\卸载 ${DISPLAY}.lnk"
  RMDir "$SMPROGRAMS\${DISPLAY}"
  DeleteRegValue HKLM "${RUN_KEY}" "${NAME}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

Section /o "un.删除设置和日志" UnSecPurge
  ; Every place the program home can be: the program folder (a portable
  ; install), the user's data folder, the service's state folder.
  RMDir /r "$INSTDIR\bin"
  RMDir /r "$INSTDIR\Log"
  Delete "$INSTDIR\tavelo-push.lock"
  RMDir "$INSTDIR"
  RMDir /r "$LOCALAPPDATA\${NAME}"
  SetShellVarContext all
  RMDir /r "$APPDATA\${NAME}"
SectionEnd

LangString DESC_UnPurge ${LANG_SIMPCHINESE} "也删除设置文件和每日日志（不可恢复）。"
!insertmacro MUI_UNFUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${UnSecPurge} $(DESC_UnPurge)
!insertmacro MUI_UNFUNCTION_DESCRIPTION_END

Function un.onInit
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/PURGE" $R1
  ${IfNot} ${Errors}
    SectionSetFlags ${UnSecPurge} ${SF_SELECTED}
  ${EndIf}
FunctionEnd

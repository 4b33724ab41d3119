; The per-user installer of 岚舟 Corvell, built with NSIS (makensis -INPUTCHARSET UTF8).
; makensis is given: VERSION, APP_EXE (corvell.exe), CLI_EXE (corvell-cli.exe), LOADER_DLL
; (WebView2Loader.dll), ICON (.ico) and OUTFILE. No administrator rights: everything goes under the
; user's own folders and HKCU. The install folder is added to the user's PATH only when asked: a
; checkbox, off by default; a silent install (/S) adds it only with the switch /ADDTOPATH.
; Uninstalling removes the program, its shortcut, its registry entry and the PATH entry it added,
; nothing else: the quarantine, the settings and the API key stay where they are, and the
; uninstaller says where the quarantine is and how much it holds.
; Neither replaces nor removes a running program: corvell.exe holds a named mutex while it runs;
; the user is asked to close it (or lets the installer close its window), and a silent run
; fails with exit code 2 instead, leaving everything as it was.

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define PRODUCT "岚舟 Corvell"
!define PUBLISHER "corvell"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\com.corvell.desktop"
; Held by corvell.exe while it runs (src/host/desktop/win32_running_marker.h), and its window's
; class.
!define RUNNING_MUTEX "Local\com.corvell.desktop.running"
!define WINDOW_CLASS "com.corvell.desktop.main"
!define QUARANTINE_DIR "$LOCALAPPDATA\com.corvell.desktop\quarantine"
; The Evergreen WebView2 runtime's client id (EdgeUpdate).
!define WEBVIEW2_CLIENT "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "WordFunc.nsh"
!include "Sections.nsh"
!include "WinMessages.nsh"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Corvell"
ShowInstDetails show
ShowUninstDetails show
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=2052 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=2052 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=2052 "FileDescription" "${PRODUCT} 安装程序"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "© corvell"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\corvell.exe"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_SHOW ShowFinishPage
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

; Sets $0 to 1 when the WebView2 runtime is installed (per machine or for this user), else 0.
!macro CheckWebView2Runtime
  StrCpy $0 0
  SetRegView 64
  ReadRegStr $1 HKLM "SOFTWARE\WOW6432Node\Microsoft\EdgeUpdate\Clients\${WEBVIEW2_CLIENT}" "pv"
  ${If} $1 == ""
    ReadRegStr $1 HKLM "SOFTWARE\Microsoft\EdgeUpdate\Clients\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $1 == ""
    ReadRegStr $1 HKCU "Software\Microsoft\EdgeUpdate\Clients\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $1 != ""
  ${AndIf} $1 != "0.0.0.0"
    StrCpy $0 1
  ${EndIf}
!macroend

; The user's PATH (HKCU\Environment): the install folder is added once, and removed again by the
; uninstaller only when this installer added it. Programs started afterwards see the change.
!define ENVIRONMENT_KEY "Environment"

; Removes every entry equal to $INSTDIR from the ";"-separated list in $0 (result in $0).
!macro RemoveInstallDirFromList un
  StrCpy $0 ";$0;"
  ${${un}WordReplace} "$0" ";$INSTDIR;" ";" "+" $0
  ${${un}WordReplace} "$0" ";$INSTDIR\;" ";" "+" $0
  ; The separators added above go again.
  StrCpy $0 "$0" "" 1
  StrLen $1 "$0"
  ${If} $1 > 0
    IntOp $1 $1 - 1
    StrCpy $0 "$0" $1
  ${EndIf}
!macroend

; 1 when the install found no WebView2 runtime: the finish page then does not offer to start
; the program.
Var WebView2Missing

; Sets $0 to 1 while corvell.exe runs (its mutex exists), else 0.
!macro CheckAppRunning
  StrCpy $0 0
  System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MUTEX}") p .r1'
  ${If} $1 != 0
    System::Call 'kernel32::CloseHandle(p r1)'
    StrCpy $0 1
  ${EndIf}
!macroend

; Returns once corvell.exe no longer runs. Asks the user to close it, or closes its window when
; the user agrees; quits with exit code 2 when the user declines or the run is silent.
!macro DefineWaitForAppClosed prefix
Function ${prefix}WaitForAppClosed
  check:
    !insertmacro CheckAppRunning
    ${If} $0 == 0
      Return
    ${EndIf}
    ${If} ${Silent}
      SetErrorLevel 2
      Quit
    ${EndIf}
    MessageBox MB_YESNO|MB_ICONEXCLAMATION \
      "${PRODUCT} 正在运行。$\r$\n$\r$\n点“是”关闭它并继续；点“否”退出，不做任何改动。" IDYES close
    SetErrorLevel 2
    Quit
  close:
    FindWindow $1 "${WINDOW_CLASS}"
    ${If} $1 != 0
      SendMessage $1 ${WM_CLOSE} 0 0 /TIMEOUT=5000
    ${EndIf}
    StrCpy $2 0
  wait:
    !insertmacro CheckAppRunning
    ${If} $0 == 1
    ${AndIf} $2 < 40
      Sleep 250
      IntOp $2 $2 + 1
      Goto wait
    ${EndIf}
    ${If} $0 == 1
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
        "无法关闭 ${PRODUCT}。请手动关闭它，然后点“重试”；点“取消”退出，不做任何改动。" IDRETRY check
      SetErrorLevel 2
      Quit
    ${EndIf}
FunctionEnd
!macroend
!insertmacro DefineWaitForAppClosed ""
!insertmacro DefineWaitForAppClosed "un."


Function un.onInit
  SetShellVarContext current
  Call un.WaitForAppClosed
FunctionEnd

; Without the WebView2 runtime the program cannot open its window: "run now" is not ticked and
; the page says where the runtime comes from.
Function ShowFinishPage
  ${If} $WebView2Missing == 1
    SendMessage $mui.FinishPage.Run ${BM_SETCHECK} ${BST_UNCHECKED} 0
    SendMessage $mui.FinishPage.Text ${WM_SETTEXT} 0 \
      "STR:${PRODUCT} 已安装，但未检测到 Microsoft Edge WebView2 运行时，程序需要它才能显示窗口。$\r$\n$\r$\n请先从 https://developer.microsoft.com/microsoft-edge/webview2/ 安装“常青版引导程序”，再启动 ${PRODUCT}。"
  ${EndIf}
FunctionEnd

; Sets $0 to the size of a folder as text (KB, MB or GB, one decimal).
!macro DefineFolderSizeText prefix
Function ${prefix}FolderSizeText
  Exch $0
  Push $1
  Push $2
  Push $3
  ${GetSize} "$0" "/S=0K" $1 $2 $3
  ${If} $1 >= 1048576
    IntOp $2 $1 / 1048576
    IntOp $3 $1 % 1048576
    IntOp $3 $3 * 10
    IntOp $3 $3 / 1048576
    StrCpy $0 "$2.$3 GB"
  ${ElseIf} $1 >= 1024
    IntOp $2 $1 / 1024
    IntOp $3 $1 % 1024
    IntOp $3 $3 * 10
    IntOp $3 $3 / 1024
    StrCpy $0 "$2.$3 MB"
  ${Else}
    StrCpy $0 "$1 KB"
  ${EndIf}
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd
!macroend
!insertmacro DefineFolderSizeText "un."

Section "${PRODUCT}" SectionProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "/oname=corvell.exe" "${APP_EXE}"
  File "/oname=corvell-cli.exe" "${CLI_EXE}"
  File "/oname=WebView2Loader.dll" "${LOADER_DLL}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\corvell.exe" "" "$INSTDIR\corvell.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\corvell.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"

  !insertmacro CheckWebView2Runtime
  ${If} $0 == 0
    StrCpy $WebView2Missing 1
    DetailPrint "未检测到 Microsoft Edge WebView2 运行时。"
    MessageBox MB_OK|MB_ICONEXCLAMATION \
      "未检测到 Microsoft Edge WebView2 运行时，${PRODUCT} 需要它来显示窗口。请从 https://developer.microsoft.com/microsoft-edge/webview2/ 下载并安装常青版（Evergreen）WebView2 运行时，然后重新打开${PRODUCT}。" \
      /SD IDOK
  ${EndIf}
SectionEnd

Section /o "把 corvell-cli 加入 PATH（命令行可直接运行）" SectionPath
  ReadRegStr $0 HKCU "${ENVIRONMENT_KEY}" "Path"
  StrCpy $2 "$0"
  !insertmacro RemoveInstallDirFromList ""
  ; Already listed: nothing to add, and nothing for the uninstaller to take away.
  ${If} "$0" != "$2"
    Return
  ${EndIf}
  ${If} "$0" == ""
    StrCpy $0 "$INSTDIR"
  ${Else}
    StrCpy $0 "$0;$INSTDIR"
  ${EndIf}
  WriteRegExpandStr HKCU "${ENVIRONMENT_KEY}" "Path" "$0"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "AddedToPath" 1
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=2000
  DetailPrint "已把 $INSTDIR 加入 PATH"
SectionEnd

Section "Uninstall"
  ReadRegDWORD $3 HKCU "${UNINSTALL_KEY}" "AddedToPath"
  ${If} $3 == 1
    ReadRegStr $0 HKCU "${ENVIRONMENT_KEY}" "Path"
    !insertmacro RemoveInstallDirFromList "un."
    ${If} "$0" == ""
      DeleteRegValue HKCU "${ENVIRONMENT_KEY}" "Path"
    ${Else}
      WriteRegExpandStr HKCU "${ENVIRONMENT_KEY}" "Path" "$0"
    ${EndIf}
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=2000
  ${EndIf}
  Delete "$INSTDIR\corvell.exe"
  Delete "$INSTDIR\corvell-cli.exe"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: files the user put there are left alone.
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; The quarantine, settings.json and the API key are the user's and stay. The quarantine may
  ; hold much: the user is told where it is and how much it holds, and may open it.
  ${If} ${FileExists} "${QUARANTINE_DIR}\*.*"
    Push "${QUARANTINE_DIR}"
    Call un.FolderSizeText
    Pop $0
    DetailPrint "隔离区保留在 ${QUARANTINE_DIR}（$0），卸载不会删除它。"
    MessageBox MB_YESNO|MB_ICONINFORMATION \
      "隔离区中的项目不会被删除，仍保留在：$\r$\n${QUARANTINE_DIR}$\r$\n共占用 $0。可在其中恢复或自行删除。$\r$\n$\r$\n是否现在打开该文件夹？" \
      /SD IDNO IDNO kept
    ExecShell "open" "${QUARANTINE_DIR}"
  kept:
  ${EndIf}
SectionEnd

; After the sections, whose indexes it uses.
Function .onInit
  SetShellVarContext current
  StrCpy $WebView2Missing 0
  Call WaitForAppClosed
  ; Silent installs leave PATH alone unless /ADDTOPATH is given; the checkbox is off by default.
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} "$R0" "/ADDTOPATH" $R1
  ${IfNot} ${Errors}
    SectionSetFlags ${SectionPath} ${SF_SELECTED}
  ${EndIf}
FunctionEnd

; Tovika's per-user setup for Windows and the uninstaller it writes.
;
; Built by packaging/win32/CMakeLists.txt (make_setup.cmake) on Linux with NSIS:
;   makensis -INPUTCHARSET UTF8 -DVERSION=0.1.1 -DVERSION4=0.1.1.0 -DPROGRAM=<Tovika.exe>
;            -DLOADER=<WebView2Loader.dll> -DLANGUAGES=<languages.nsh> -DOUTFILE=<setup.exe> tovika.nsi
; VERSION comes from the root CMakeLists.txt; it is written nowhere else. LANGUAGES is written
; from the catalogues of i18n/ (setup_languages.cmake): the setup's languages, each with its
; texts as LangStrings ($(setup_caption) for the catalogues' "setup.caption"). The setup speaks
; the one that fits the system's UI language, English when none does.
;
; The setup installs without elevation into %LOCALAPPDATA%\Programs\Tovika: Tovika.exe,
; WebView2Loader.dll and uninstall.exe, a Start-menu shortcut and the uninstall entry under
; HKCU. Over an earlier installation it replaces the program in place and leaves the user's data
; alone; a running Tovika is asked to quit first (and ended if it does not).
;
; The uninstaller removes what the setup created (by name: it never removes a file it did not
; create from the installation folder), the uninstall entry, the autostart values and the
; program's data folders. The program starts it with no arguments right before it ends itself;
; /S runs it silently.

!macro REQUIRE_DEFINE name
  !ifndef ${name}
    !error "${name} is not defined: makensis needs -DVERSION -DVERSION4 -DPROGRAM -DLOADER -DLANGUAGES -DOUTFILE"
  !endif
!macroend
!insertmacro REQUIRE_DEFINE VERSION
!insertmacro REQUIRE_DEFINE VERSION4
!insertmacro REQUIRE_DEFINE PROGRAM
!insertmacro REQUIRE_DEFINE LOADER
!insertmacro REQUIRE_DEFINE LANGUAGES
!insertmacro REQUIRE_DEFINE OUTFILE

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define PRODUCT "Tovika"
!define PUBLISHER "Lumarel"
; The program's identifier: its data folders and single-instance objects are named after it.
!define IDENTIFIER "com.orvane.app"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define APPROVED_KEY "Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run"
!define AUTOSTART_VALUE "Tovika"
; The Evergreen WebView2 Runtime's client id in EdgeUpdate, and where to get the runtime.
!define WEBVIEW2_CLIENT "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define WEBVIEW2_URL "https://developer.microsoft.com/microsoft-edge/webview2/"
; How long a running Tovika gets to end after WM_CLOSE before it is terminated, in ms.
!define CLOSE_WAIT_MS 5000
; How long a file or folder that is still in use is retried before giving up, in 100 ms steps.
!define RETRY_STEPS 100

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WinMessages.nsh

Name "${PRODUCT}"
Caption "$(setup_caption)"
UninstallCaption "$(setup_uninstall_caption)"
BrandingText "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINST_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"

; ---------------------------------------------------------------------------------------------
; Pages

!define MUI_ABORTWARNING
!define MUI_UNABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "$(setup_welcome)"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\Tovika.exe"
!define MUI_FINISHPAGE_RUN_TEXT "$(setup_finish_run)"
!insertmacro MUI_PAGE_FINISH

!define MUI_UNCONFIRMPAGE_TEXT_TOP "$(setup_uninstall_confirm)"
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The path a failed deletion names ($(setup_cannot_delete)).
Var DeletePath

; The languages (English first, the one shown when none fits the system), their texts and version
; keys. No language dialog: NSIS takes the system's UI language.
!include "${LANGUAGES}"

; ---------------------------------------------------------------------------------------------
; Shared by the setup and the uninstaller (NSIS wants the uninstaller's functions named "un.").

; One line on the standard error stream, when there is one (a silent run started from a console
; or by a test); nothing otherwise. ASCII only: it goes out in the ANSI code page.
!macro LOG_LINE text
  Push $0
  Push $1
  Push $2
  StrCpy $1 "${text}$\r$\n"
  StrLen $2 $1
  System::Call 'kernel32::GetStdHandle(i -12) p .r0'
  ${If} $0 P<> 0
  ${AndIf} $0 P<> -1
    System::Call 'kernel32::WriteFile(p r0, m r1, i r2, *i .r2, p 0)'
  ${EndIf}
  Pop $2
  Pop $1
  Pop $0
!macroend

; Deletes a file, retrying while it is in use (a program that is still ending); the error flag is
; set when the file is still there at the end.
!macro DELETE_RETRYING path
  Push $R9
  StrCpy $R9 0
  ${Do}
    ClearErrors
    Delete "${path}"
    ${IfNot} ${FileExists} "${path}"
      ${Break}
    ${EndIf}
    IntOp $R9 $R9 + 1
    ${If} $R9 >= ${RETRY_STEPS}
      ${Break}
    ${EndIf}
    Sleep 100
  ${Loop}
  Pop $R9
  ClearErrors
  ${If} ${FileExists} "${path}"
    StrCpy $DeletePath "${path}"
    DetailPrint "$(setup_cannot_delete)"
    SetErrors
  ${EndIf}
!macroend

; Ends a running Tovika of this user: finds its single-instance window (a message-only window,
; so FindWindowExW with HWND_MESSAGE as the parent), sends it WM_CLOSE, waits for the process and
; terminates it only if it has not ended in time. Nothing happens when it does not run.
!macro DEFINE_END_RUNNING_PROGRAM prefix
Function ${prefix}EndRunningProgram
  Push $R0
  Push $R1
  Push $R2
  Push $R3
  System::Call 'user32::FindWindowExW(p -3, p 0, w "${IDENTIFIER}-sic", w "${IDENTIFIER}-siw") p .R0'
  ${If} $R0 P<> 0
    DetailPrint "$(setup_closing)"
    System::Call 'user32::GetWindowThreadProcessId(p R0, *i .R1)'
    ; SYNCHRONIZE | PROCESS_TERMINATE
    System::Call 'kernel32::OpenProcess(i 0x00100001, i 0, i R1) p .R2'
    System::Call 'user32::PostMessageW(p R0, i ${WM_CLOSE}, p 0, p 0)'
    ${If} $R2 P<> 0
      System::Call 'kernel32::WaitForSingleObject(p R2, i ${CLOSE_WAIT_MS}) i .R3'
      ${If} $R3 <> 0
        DetailPrint "$(setup_ended)"
        !insertmacro LOG_LINE "Tovika: the running program did not end in time after WM_CLOSE; terminating it"
        System::Call 'kernel32::TerminateProcess(p R2, i 1)'
        System::Call 'kernel32::WaitForSingleObject(p R2, i ${CLOSE_WAIT_MS}) i .R3'
      ${EndIf}
      System::Call 'kernel32::CloseHandle(p R2)'
    ${Else}
      ; The process cannot be opened: wait (bounded) for its window to go at least.
      StrCpy $R3 0
      ${Do}
        System::Call 'user32::IsWindow(p R0) i .R1'
        ${If} $R1 = 0
        ${OrIf} $R3 >= ${CLOSE_WAIT_MS}
          ${Break}
        ${EndIf}
        Sleep 100
        IntOp $R3 $R3 + 100
      ${Loop}
    ${EndIf}
  ${EndIf}
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd
!macroend
!insertmacro DEFINE_END_RUNNING_PROGRAM ""
!insertmacro DEFINE_END_RUNNING_PROGRAM "un."

; ---------------------------------------------------------------------------------------------
; The WebView2 Runtime. The documented detection: the Evergreen runtime's "pv" value under
; EdgeUpdate's Clients key, per machine (HKLM, 64-bit and 32-bit views — WOW6432Node on a
; 64-bit system) or per user (HKCU), holding a version other than empty and 0.0.0.0. The
; ClientState key is read as well, its "pv" and its "EBWebView" (the runtime's folder, which the
; WebView2 loader itself looks up). Answers the version, or the folder, or "" in $0.

!macro READ_WEBVIEW2_KEY root key
  ${If} $0 == ""
    ReadRegStr $0 ${root} "${key}" "pv"
    ${If} $0 == "0.0.0.0"
      StrCpy $0 ""
    ${EndIf}
  ${EndIf}
!macroend

!macro READ_WEBVIEW2_FOLDER root key
  ${If} $0 == ""
    ReadRegStr $0 ${root} "${key}" "EBWebView"
    ${If} $0 != ""
    ${AndIfNot} ${FileExists} "$0\*.*"
      StrCpy $0 ""
    ${EndIf}
  ${EndIf}
!macroend

Function FindWebView2Runtime
  StrCpy $0 ""
  !define /redef WV2_CLIENTS "SOFTWARE\Microsoft\EdgeUpdate\Clients\${WEBVIEW2_CLIENT}"
  !define /redef WV2_STATE "SOFTWARE\Microsoft\EdgeUpdate\ClientState\${WEBVIEW2_CLIENT}"
  SetRegView 32
  !insertmacro READ_WEBVIEW2_KEY HKLM "${WV2_CLIENTS}"
  !insertmacro READ_WEBVIEW2_KEY HKCU "${WV2_CLIENTS}"
  !insertmacro READ_WEBVIEW2_KEY HKLM "${WV2_STATE}"
  !insertmacro READ_WEBVIEW2_KEY HKCU "${WV2_STATE}"
  !insertmacro READ_WEBVIEW2_FOLDER HKLM "${WV2_STATE}"
  !insertmacro READ_WEBVIEW2_FOLDER HKCU "${WV2_STATE}"
  SetRegView 64
  !insertmacro READ_WEBVIEW2_KEY HKLM "${WV2_CLIENTS}"
  !insertmacro READ_WEBVIEW2_KEY HKCU "${WV2_CLIENTS}"
  !insertmacro READ_WEBVIEW2_KEY HKLM "${WV2_STATE}"
  !insertmacro READ_WEBVIEW2_KEY HKCU "${WV2_STATE}"
  !insertmacro READ_WEBVIEW2_FOLDER HKLM "${WV2_STATE}"
  !insertmacro READ_WEBVIEW2_FOLDER HKCU "${WV2_STATE}"
  SetRegView default
FunctionEnd

Function CheckWebView2Runtime
  Push $0
  Call FindWebView2Runtime
  ${If} $0 != ""
    !insertmacro LOG_LINE "Tovika setup: WebView2 Runtime found: $0"
  ${Else}
    DetailPrint "$(setup_webview2_not_found)"
    !insertmacro LOG_LINE "Tovika setup: no WebView2 Runtime found; Tovika needs the Evergreen runtime from ${WEBVIEW2_URL}"
    MessageBox MB_YESNO|MB_ICONEXCLAMATION "$(setup_webview2_missing)" /SD IDNO IDNO done
    ExecShell "open" "${WEBVIEW2_URL}"
    done:
  ${EndIf}
  Pop $0
FunctionEnd

; ---------------------------------------------------------------------------------------------
; Setup

Function .onInit
  SetShellVarContext current
FunctionEnd

Section "${PRODUCT}" SecProgram
  SectionIn RO
  SetShellVarContext current
  Call EndRunningProgram

  SetOutPath "$INSTDIR"
  SetOverwrite on
  File "/oname=Tovika.exe" "${PROGRAM}"
  File "/oname=WebView2Loader.dll" "${LOADER}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ClearErrors
  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\Tovika.exe" "" "$INSTDIR\Tovika.exe" 0
  ${If} ${Errors}
    DetailPrint "$(setup_no_shortcut)"
  ${EndIf}

  WriteRegStr HKCU "${UNINST_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINST_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\Tovika.exe,0"
  WriteRegStr HKCU "${UNINST_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKCU "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  ; The size of what the setup placed, in KiB.
  ${GetSize} "$INSTDIR" "/M=Tovika.exe /S=0K /G=0" $0 $1 $2
  ${GetSize} "$INSTDIR" "/M=WebView2Loader.dll /S=0K /G=0" $1 $2 $3
  IntOp $0 $0 + $1
  ${GetSize} "$INSTDIR" "/M=uninstall.exe /S=0K /G=0" $1 $2 $3
  IntOp $0 $0 + $1
  WriteRegDWORD HKCU "${UNINST_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoRepair" 1

  Call CheckWebView2Runtime
SectionEnd

; ---------------------------------------------------------------------------------------------
; Uninstaller. NSIS runs it from a copy in the temporary folder (the original re-starts itself
; from there and ends), so uninstall.exe itself can be deleted; the program that started the
; original may still be ending, so the program's own file is retried for a while.

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "Uninstall"
  SetShellVarContext current
  StrCpy $R0 0 ; files that could not be deleted

  Call un.EndRunningProgram

  !insertmacro DELETE_RETRYING "$INSTDIR\Tovika.exe"
  ${If} ${Errors}
    IntOp $R0 $R0 + 1
  ${EndIf}
  !insertmacro DELETE_RETRYING "$INSTDIR\WebView2Loader.dll"
  ${If} ${Errors}
    IntOp $R0 $R0 + 1
  ${EndIf}
  !insertmacro DELETE_RETRYING "$INSTDIR\uninstall.exe"
  ${If} ${Errors}
    IntOp $R0 $R0 + 1
  ${EndIf}
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"

  ; The uninstall entry is this installation's only: another copy's entry stays.
  ReadRegStr $0 HKCU "${UNINST_KEY}" "InstallLocation"
  ${If} $0 == ""
  ${OrIf} $0 == $INSTDIR
    DeleteRegKey HKCU "${UNINST_KEY}"
  ${EndIf}

  DeleteRegValue HKCU "${RUN_KEY}" "${AUTOSTART_VALUE}"
  DeleteRegValue HKCU "${APPROVED_KEY}" "${AUTOSTART_VALUE}"

  ; The program's data: settings and statistics (roaming), the log and the webview's user data
  ; (local). The webview's helper processes may hold their files for a moment after the program.
  ${If} $APPDATA != ""
    RMDir /r "$APPDATA\${IDENTIFIER}"
  ${EndIf}
  ${If} $LOCALAPPDATA != ""
    StrCpy $R1 0
    ${Do}
      RMDir /r "$LOCALAPPDATA\${IDENTIFIER}"
      ${IfNot} ${FileExists} "$LOCALAPPDATA\${IDENTIFIER}\*.*"
        ${Break}
      ${EndIf}
      IntOp $R1 $R1 + 1
      ${If} $R1 >= ${RETRY_STEPS}
        StrCpy $DeletePath "$LOCALAPPDATA\${IDENTIFIER}"
        DetailPrint "$(setup_cannot_delete)"
        IntOp $R0 $R0 + 1
        ${Break}
      ${EndIf}
      Sleep 100
    ${Loop}
  ${EndIf}

  ; Only when empty: files of the user's in the folder stay, and so does the folder.
  RMDir "$INSTDIR"

  ${If} $R0 <> 0
    !insertmacro LOG_LINE "Tovika uninstall: $R0 item(s) could not be removed"
    SetErrorLevel 2
  ${EndIf}
SectionEnd

; The Windows installer, for all users: Program Files, a Start-menu shortcut,
; the uninstaller and the design file types the program opens; the uninstaller
; leaves nothing of them behind.
; makensis -DDIST=... -DVERSION=... [-DOUTFILE=...] [-DPUBLISHER=...]
;          [-DDESCRIPTION=...] [-DCOPYRIGHT=...] (tools/windows-package.sh)
Unicode true
!ifndef DIST
  !error "DIST must name the folder with tavrel.exe"
!endif
!ifndef VERSION
  !error "VERSION must give the program's version"
!endif
!ifndef OUTFILE
  !define OUTFILE "tavrel-${VERSION}-setup.exe"
!endif
!ifndef PUBLISHER
  !define PUBLISHER "Tavrel Team"
!endif
!ifndef DESCRIPTION
  !define DESCRIPTION "Tavrel automatic-insertion file generator"
!endif
!ifndef COPYRIGHT
  !define COPYRIGHT ""
!endif
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavrel"

Name "Tavrel"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\Tavrel"
RequestExecutionLevel admin
SetCompressor /SOLID lzma

; setup.exe's own version resource (Properties > Details).
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "Tavrel"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "Tavrel ${VERSION} setup"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${COPYRIGHT}"

; It installs into Program Files for everyone: the shortcut goes to the
; Start menu of all users.
Function .onInit
  SetShellVarContext all
FunctionEnd
Function un.onInit
  SetShellVarContext all
FunctionEnd

; Explorer caches the file types: tell it that they changed.
!macro AssociationsChanged
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)' ; SHCNE_ASSOCCHANGED, SHCNF_IDLIST
!macroend

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

!macro FileType ext progId description
  WriteRegStr HKCR "${ext}\OpenWithProgids" "${progId}" ""
  WriteRegStr HKCR "${progId}" "" "${description}"
  WriteRegStr HKCR "${progId}\DefaultIcon" "" "$INSTDIR\tavrel.exe,0"
  WriteRegStr HKCR "${progId}\shell\open\command" "" '"$INSTDIR\tavrel.exe" "%1"'
!macroend

; The extension's keys go only when nothing else is left in them: another
; program's association stays.
!macro RemoveFileType ext progId
  DeleteRegValue HKCR "${ext}\OpenWithProgids" "${progId}"
  DeleteRegKey /ifempty HKCR "${ext}\OpenWithProgids"
  DeleteRegKey /ifempty HKCR "${ext}"
  DeleteRegKey HKCR "${progId}"
!macroend

Section "Tavrel"
  SetOutPath "$INSTDIR"
  File "${DIST}\tavrel.exe"
  File /nonfatal "${DIST}\tavrel-cli.exe"
  File /nonfatal "${DIST}\README.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "$SMPROGRAMS\Tavrel"
  CreateShortcut "$SMPROGRAMS\Tavrel\Tavrel.lnk" "$INSTDIR\tavrel.exe"
  !insertmacro FileType ".kicad_pcb" "Tavrel.KiCadBoard" "KiCad board"
  !insertmacro FileType ".json" "Tavrel.JsonDesign" "Tavrel JSON design"
  ; IPC-2581 designs by their own extension; .xml is every XML file's, left to its owner.
  !insertmacro FileType ".cvg" "Tavrel.Ipc2581Design" "IPC-2581 design"
  !insertmacro AssociationsChanged
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Tavrel"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tavrel.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\Tavrel\Tavrel.lnk"
  RMDir "$SMPROGRAMS\Tavrel"
  !insertmacro RemoveFileType ".kicad_pcb" "Tavrel.KiCadBoard"
  !insertmacro RemoveFileType ".json" "Tavrel.JsonDesign"
  !insertmacro RemoveFileType ".cvg" "Tavrel.Ipc2581Design"
  !insertmacro AssociationsChanged
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  Delete "$INSTDIR\tavrel.exe"
  Delete "$INSTDIR\tavrel-cli.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd

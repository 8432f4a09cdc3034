; The Windows installer: Program Files, a Start-menu shortcut, the uninstaller
; and the design file types the program opens.
; makensis -DDIST=... -DVERSION=... [-DOUTFILE=...] (tools/windows-package.sh)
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

Name "Tavrel"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\Tavrel"
RequestExecutionLevel admin
SetCompressor /SOLID lzma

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

!macro RemoveFileType ext progId
  DeleteRegValue HKCR "${ext}\OpenWithProgids" "${progId}"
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
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavrel" "DisplayName" "Tavrel"
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavrel" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavrel" "UninstallString" '"$INSTDIR\uninstall.exe"'
SectionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\Tavrel\Tavrel.lnk"
  RMDir "$SMPROGRAMS\Tavrel"
  !insertmacro RemoveFileType ".kicad_pcb" "Tavrel.KiCadBoard"
  !insertmacro RemoveFileType ".json" "Tavrel.JsonDesign"
  !insertmacro RemoveFileType ".cvg" "Tavrel.Ipc2581Design"
  DeleteRegKey HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavrel"
  Delete "$INSTDIR\tavrel.exe"
  Delete "$INSTDIR\tavrel-cli.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd

; The Windows installer of Zorvex Connect (NSIS 3), made by
; scripts/package-windows:
;   makensis -DVERSION=1.9.2 -DSTAGE=<program folder> -DOUTFILE=<setup.exe>
;            -DFILES=<files.nsh> -DICON=<program.ico> -DWELCOME_BITMAP=<164x314 .bmp>
;            -DWEBSITE=<address> -DSIZE_KB=<n> installer.nsi
; STAGE holds the program folder as it is to be installed; FILES, made from
; it, names every file and folder in it (the uninstaller removes exactly
; those, never the folder's other contents).
;
; A 64-bit installer: the 32-bit stub that NSIS makes by default installs
; into the 32-bit views of Program Files and the registry.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
RequestExecutionLevel admin

!include MUI2.nsh
!include LogicLib.nsh

!define PRODUCT "Zorvex Connect"
!define PUBLISHER "Zorvex Racing"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ZorvexConnect"
!define PROG_ID "ZorvexConnect.Setup"

Name "${PRODUCT}"
Caption "Instalação do ${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PUBLISHER}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1046 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1046 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1046 "FileDescription" "Instalação do ${PRODUCT}"
VIAddVersionKey /LANG=1046 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1046 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1046 "LegalCopyright" "© 2026 ${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${WELCOME_BITMAP}"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${WELCOME_BITMAP}"
!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "Este assistente instala o ${PRODUCT} ${VERSION}, o configurador do painel K7Q4X.$\r$\n$\r$\nPara atualizar o firmware pelo modo DFU (Ajuda → BOOT), o carregador de inicialização do painel (USB 0483:DF11) precisa do driver WinUSB; veja o arquivo LEIA-ME na pasta do programa.$\r$\n$\r$\nClique em Próximo para continuar."
!define MUI_FINISHPAGE_RUN "$INSTDIR\zorvex-connect.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Abrir o ${PRODUCT}"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "PortugueseBR"

Section "Zorvex Connect"
  SetRegView 64
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The Start menu, for every user.
  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\zorvex-connect.exe" "" \
    "$INSTDIR\zorvex-connect.exe" 0 SW_SHOWNORMAL "" "Configurador do painel K7Q4X"
  CreateShortCut "$SMPROGRAMS\${PRODUCT} (demonstração).lnk" "$INSTDIR\zorvex-connect-demo.exe" \
    "" "$INSTDIR\zorvex-connect-demo.exe" 0 SW_SHOWNORMAL "" \
    "O configurador com um painel simulado"

  ; Setup files (.zvcf) open in the program, with the setup file's icon.
  WriteRegStr HKLM "Software\Classes\.zvcf" "" "${PROG_ID}"
  WriteRegStr HKLM "Software\Classes\.zvcf" "Content Type" "application/x-zorvex-setup"
  WriteRegStr HKLM "Software\Classes\${PROG_ID}" "" "Configuração do ${PRODUCT}"
  WriteRegStr HKLM "Software\Classes\${PROG_ID}\DefaultIcon" "" "$INSTDIR\setup-file.ico"
  WriteRegStr HKLM "Software\Classes\${PROG_ID}\shell\open\command" "" \
    '"$INSTDIR\zorvex-connect.exe" "%1"'
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

  ; Windows' list of programs.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\zorvex-connect.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "${WEBSITE}"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetRegView 64
  SetShellVarContext all
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$SMPROGRAMS\${PRODUCT} (demonstração).lnk"

  ; Only a class of ours is removed; .zvcf itself only while it still names it.
  ReadRegStr $0 HKLM "Software\Classes\.zvcf" ""
  ${If} $0 == "${PROG_ID}"
    DeleteRegKey HKLM "Software\Classes\.zvcf"
  ${EndIf}
  DeleteRegKey HKLM "Software\Classes\${PROG_ID}"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

  !include "${FILES}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

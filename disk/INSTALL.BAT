@echo off
rem INSTALL [drive:\]: installs the package from the disk that holds this
rem file. WINPROBE comes first: under Windows (errorlevel 1) nothing is
rem installed, because the installers must run from plain DOS. WAVINST and
rem HLPINST are started from the disk, so that each finds its files on the
rem drive it was started from.
rem To feed the answers from a file, redirect the input of COMMAND /C
rem INSTALL: MS-DOS ignores a redirection on a batch file itself.
if not "%1"=="" goto start
rem Started in the disk's own directory, the programs are beside this file;
rem started as A:INSTALL, A:\INSTALL, B:INSTALL or B:\INSTALL from
rem elsewhere, the batch starts itself again with that drive's root.
if exist WINPROBE.EXE if exist WAVINST.EXE if exist HLPINST.EXE goto start
if "%0"=="B:INSTALL" %0 B:\
if "%0"=="b:install" %0 B:\
if "%0"=="B:\INSTALL" %0 B:\
if "%0"=="b:\install" %0 B:\
%0 A:\
:start
rem The command interpreter looks for EXPLODE in the current directory of
rem the current drive: make the disk's drive current for the installers.
rem (Started elsewhere, they name EXPLODE and the .CMP files by their own
rem directory themselves.)
if "%1"=="A:\" A:
if "%1"=="a:\" A:
if "%1"=="B:\" B:
if "%1"=="b:\" B:
%1WINPROBE
rem Errorlevel 2 and above: WINPROBE itself could not run (3: too little
rem memory), and neither could the installers.
if errorlevel 2 goto failed
if errorlevel 1 goto windows
%1WAVINST
rem The installers write no line end after their key.
echo.
%1HLPINST
echo.
rem The installers cannot know whether EXPLODE succeeded; EXPLODE says so
rem for each file.
echo INSTALL has ended. A file is installed only where EXPLODE said Expanded for it above.
goto end
:windows
echo Windows is running. Leave Windows and run INSTALL again from plain DOS.
goto end
:failed
echo WINPROBE could not run: nothing has been installed.
:end

Your mail "%OLDSUBJECT%" to %OLDTONAME% came back

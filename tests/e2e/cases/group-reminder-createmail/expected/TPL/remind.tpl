Monday note for %TONAME%

lf one %TONAME%
lf two %SUBJECT%

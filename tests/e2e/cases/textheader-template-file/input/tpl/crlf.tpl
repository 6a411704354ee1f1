== Header ==
From %FROMNAME% at %FROM% to %TONAME%

Subject: %SUBJECT%

Header for %FROMNAME% about %SUBJECT%

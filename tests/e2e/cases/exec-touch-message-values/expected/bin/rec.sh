#!/bin/sh
printf "[%s]\n" "$@" >> args.txt

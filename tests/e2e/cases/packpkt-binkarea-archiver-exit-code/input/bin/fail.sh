#!/bin/sh
# Stands in for an archiver that does its work and then fails.
cat "$2" >> "$1" && rm "$2"
exit 3

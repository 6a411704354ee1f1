#!/bin/sh
# Stands in for an archiver: appends the packet to the bundle and removes it.
cat "$2" >> "$1" && rm "$2"

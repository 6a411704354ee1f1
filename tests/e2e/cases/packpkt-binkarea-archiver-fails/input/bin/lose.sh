#!/bin/sh
# Stands in for an archiver that loses the packet and makes no bundle.
rm "$2"

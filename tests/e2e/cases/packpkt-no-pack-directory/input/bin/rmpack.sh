#!/bin/sh
# Takes the pack directory away after the configuration was read.
rmdir "$(cat packdir)"

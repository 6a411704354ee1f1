#!/bin/sh
# Stands in for an archiver: notes what a mailer would see, then moves the
# packet into the bundle. Runs in the pack directory.
[ -f ../out/00f00005.bsy ] || echo "no busy flag while $2 is packed" >> ../problems
if [ -f ../out/00f00005.flo ]; then
  tr -d '\r' < ../out/00f00005.flo | while read -r line; do
    file=${line#[#^]}
    [ -s "$file" ] || echo "the line $line names no file while $2 is packed" >> ../problems
  done
fi
echo "$2" >> ../packed
cat "$2" >> "$1" && rm "$2"

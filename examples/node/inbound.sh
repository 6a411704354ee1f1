#!/bin/sh
# Unpacks the bundles binkd received into inbound/, then runs Zelnor on the
# node. Zelnor reads packets (*.pkt) and passes bundles over; this is the
# unpack step before the toss. Run by binkd's exec hook (binkd.cfg) and from
# cron (docs/node.md); two of it at once take turns.
#
#   ZELNOR   the program (default: zelnor, found on PATH)
#
# A bundle that unzip cannot read is renamed <name>.bad and left for the
# sysop; the packets of the others are tossed. The exit code is Zelnor's.
set -u
node=$(cd "$(dirname "$0")" && pwd) || exit 1
cd "$node" || exit 1

# One at a time: binkd may start this while cron's run still works.
exec 9>>"$node/inbound.lock"
flock 9

for bundle in inbound/*.[MmTtWwFfSs][OoUuEeHhRrAa][0-9A-Za-z]; do
  [ -f "$bundle" ] || continue
  work=$(mktemp -d inbound/unpack.XXXXXX) || exit 1
  if unzip -qq -j -o "$bundle" -d "$work" >/dev/null 2>&1; then
    n=0
    for packet in "$work"/*; do
      [ -f "$packet" ] || continue
      # A packet of the same name may still wait in inbound/: the new one
      # takes the next free eight-digit name. The link never replaces a
      # file, not even one binkd puts there meanwhile.
      target="inbound/$(basename "$packet" | tr 'A-Z' 'a-z')"
      until ln "$packet" "$target" 2>/dev/null; do
        n=$((n + 1))
        [ $n -le 1000 ] || { echo "inbound.sh: no free packet name for $packet" >&2; exit 1; }
        target=$(printf 'inbound/%08x.pkt' $(( ($(date +%s) + n) % 4294967296 )))
      done
      rm -f "$packet"
    done
    rm -f "$bundle"
  else
    echo "inbound.sh: $bundle does not unpack, left as $bundle.bad" >&2
    mv "$bundle" "$bundle.bad"
  fi
  rm -rf "$work"
done

Zelnor=$node
export Zelnor
exec "${ZELNOR:-zelnor}"

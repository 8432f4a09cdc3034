#!/usr/bin/env bash
# tavrel-cli under address-space limits (ulimit -v) from too little to enough,
# on a board large enough to be read in pieces and walked on several threads:
# every run either writes the file (0) or says which design it could not
# handle (1); none dies by a signal, none leaves a temporary, and the old
# insertion file stays whole. Usage: memory_limits_test.sh TAVREL-CLI SOURCE-DIR
set -euo pipefail
cli=$1
source_dir=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/tavrel-limits-XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 "$source_dir/tools/make_boards.py" --out "$work" --sizes 5000 --formats kicad,json >/dev/null
faults=0
for design in "$work"/board-5000.kicad_pcb "$work"/board-5000.json; do
  printf 'an earlier file\r\n' >"$work/board-5000.INS"
  written=0
  refused=0
  # From well under what a run needs to well over it, in steps of 32 MB.
  for limit in $(seq 32768 32768 1572864); do
    status=0
    (ulimit -v "$limit"; exec "$cli" "$design") >"$work/out" 2>"$work/err" || status=$?
    case $status in
      0) written=$((written + 1)) ;;
      1)
        refused=$((refused + 1))
        if ! grep -q "$(basename "$design")" "$work/err"; then
          echo "limit ${limit} KB, $(basename "$design"): the message names no design: $(head -c 300 "$work/err")"
          faults=$((faults + 1))
        fi
        if [ "$(cat "$work/board-5000.INS")" != $'an earlier file\r' ]; then
          echo "limit ${limit} KB, $(basename "$design"): a failed run changed the old file"
          faults=$((faults + 1))
        fi
        ;;
      *)
        echo "limit ${limit} KB, $(basename "$design"): exit status $status: $(head -c 300 "$work/err")"
        faults=$((faults + 1))
        ;;
    esac
    if ls -A "$work" | grep -q '^\.'; then
      echo "limit ${limit} KB, $(basename "$design"): a temporary was left: $(ls -A "$work" | grep '^\.')"
      faults=$((faults + 1))
      rm -f "$work"/.??*
    fi
    if [ "$status" = 0 ]; then
      printf 'an earlier file\r\n' >"$work/board-5000.INS"
    fi
  done
  echo "$(basename "$design"): $written limits wrote the file, $refused refused it"
  if [ "$written" = 0 ] || [ "$refused" = 0 ]; then
    echo "$(basename "$design"): the limits did not reach from too little to enough"
    faults=$((faults + 1))
  fi
done
exit $((faults > 0))

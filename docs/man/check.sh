#!/bin/sh
# Checks manual pages: each renders without a warning of the formatter, and
# with TVFIND set, every option that `tvfind --help` lists is in tvfind.1.
set -u
status=0
for page in "$@"; do
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
        man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
        echo "$page: $warnings"
        status=1
    fi
    case "$page" in
    *tvfind.1)
        if [ -n "${TVFIND:-}" ]; then
            text=$(MANWIDTH=200 man -l "$page" 2>/dev/null)
            for option in $("$TVFIND" --help | grep -o -- '--[a-z0-9]*' | sort -u) -0; do
                if ! printf '%s\n' "$text" | grep -q -e "$option"; then
                    echo "$page does not describe $option"
                    status=1
                fi
            done
        fi
        ;;
    esac
done
exit $status

#!/bin/sh
# Starts the installed game: the program lies with its whole installation in
# lib/duskmarch beside this script's bin folder, and finds its files there.
here="$(dirname "$(readlink -f "$0")")"
exec "$here/../lib/duskmarch/duskmarch" "$@"

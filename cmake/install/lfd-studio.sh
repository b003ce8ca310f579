#!/bin/sh
# Starts the installed LFD-Studio, wherever the installation was moved to.
here="$(dirname "$(readlink -f "$0")")"
exec "$here/../lib/lumenfield/lfd-studio" "$@"

#!/usr/bin/env bash
# An error number is put into words in one place: platform::userfile's
# error_text (and the error codes its error_code makes). The one reader's
# refusals (a named pipe, a device) are numbers the system does not know; the
# system's own error text would read one as "Unknown error 1279655937".
# Lists every other place in our code (tests aside) that asks the system for
# the words of an error number, and fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
dirs=(editor outside colorpick cmdrelay maxplug platform core render tools bench fuzz)
pattern='(^|[^_[:alnum:]])(strerror(_r|_l|name_np|desc_np)?|perror)[[:space:]]*\('
pattern+='|std::(generic|system)_category[[:space:]]*\('
pattern+='|%m[^[:alnum:]_]'
hits="$(grep -rnE "$pattern" "${dirs[@]}" --include='*.cpp' --include='*.h' |
        grep -v '/tests/' | grep -vE '^platform/userfile/userfile\.cpp:' || true)"
if [ -n "$hits" ]; then
  echo "error numbers put into words outside platform::userfile::error_text:"
  echo "$hits"
  exit 1
fi

#!/usr/bin/env bash
# Names of files, folders and the user's things show as plain text. The
# toolkit takes text that looks like markup for rich text in labels, message
# boxes and tool tips, so in our own code (tests aside):
#  - every label is made by platform::ui::plain_label (or is a
#    platform::ui::NameLabel, which shows its name as plain text);
#  - message boxes are made only by the handlers that show plain text (the
#    platform's, the test host's, and the self-extracting stub's, which runs
#    without our libraries);
#  - the toolkit's dialogs and text pieces that take markup are not used;
#  - every tool tip goes through platform::ui::plain_tip.
# Lists what breaks a rule and fails when anything does.
set -euo pipefail
cd "$(dirname "$0")/.."
dirs=(editor outside colorpick cmdrelay maxplug platform core render tools)
status=0

# Lines of our code (file:line:text) matching an extended regular expression.
lines() {
  grep -rnE "$1" "${dirs[@]}" --include='*.cpp' --include='*.h' | grep -v '/tests/' || true
}
report() {
  local what="$1" hits="$2"
  if [ -n "$hits" ]; then
    echo "$what:"
    echo "$hits"
    status=1
  fi
}

report "labels not made by platform::ui::plain_label" \
  "$(lines 'new QLabel\b|\bQLabel\s+[A-Za-z_][A-Za-z0-9_]*\s*[({;]|public\s+QLabel\b' |
     grep -vE '^platform/ui/(plaintext|longnames)\.h:' || true)"

box_makers=(platform/ui/ui.cpp outside/maxsdk/host/maxhost.cpp outside/sfx/sfx.cpp)
box_pattern='new QMessageBox\b|\bQMessageBox\s+[A-Za-z_][A-Za-z0-9_]*\s*[({;]'
box_pattern+='|QMessageBox::(information|warning|critical|question|about)\s*\('
report "message boxes made outside platform::ui::message_box and the test host" \
  "$(lines "$box_pattern" | grep -vE "^($(IFS='|'; echo "${box_makers[*]}" | sed 's/\./\\./g')):" || true)"
for f in "${box_makers[@]}"; do
  grep -q 'setTextFormat(Qt::PlainText)' "$f" || report "message box that may show markup" "$f"
done

markup_pieces='\b(QInputDialog|QProgressDialog|QErrorMessage|QWhatsThis|QTextBrowser|QStaticText)\b'
markup_pieces+='|QToolTip::showText|setHtml\s*\(|setWhatsThis\s*\('
# A tip shown by hand is fine when it is made plain on the same line.
report "toolkit pieces that take text for markup" \
  "$(lines "$markup_pieces" | grep -vE 'QToolTip::showText\(.*(plain|name)_tip\(' || true)"

# A tip (plain_tip, or name_tip, which is plain_tip for a name) is made on
# the line that sets it or within the two lines before or after it.
unescaped_tips() {
  lines 'setToolTip\s*\(|setTabToolTip\s*\(|setItemToolTip\s*\(|Qt::ToolTipRole' |
    while IFS=: read -r file line _; do
      sed -n "$((line > 2 ? line - 2 : 1)),$((line + 2))p" "$file" | grep -qE '(plain|name)_tip\(' ||
        echo "$file:$line: $(sed -n "${line}p" "$file")"
    done
}
report "tool tips not made by platform::ui::plain_tip" "$(unescaped_tips)"

exit $status

#!/bin/sh
# Run by makensis: writes the uninstaller's Delete lines for the menu pictures the setup packs,
# so a picture the user added to bk\ is left alone, as the Windows Installer package leaves it.
#   uninstall_pictures.sh DIST_DIR OUT.nsh
for f in "$1"/bk/*.png; do
  [ -f "$f" ] && printf 'Delete "$INSTDIR\\bk\\%s"\n' "${f##*/}"
done >"$2"
exit 0

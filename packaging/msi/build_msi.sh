#!/bin/bash
# Builds the Windows Installer package from an installation folder:
#   build_msi.sh x86|x64 DIST_DIR HELPER_EXE ICON VERSION OUT.msi
# With ORVEX_SIGN_CERT and ORVEX_SIGN_KEY set, the package is signed (scripts/sign.sh); the files
# it packs must already be signed by then (the build signs them first).
#
# wixl (msitools 0.101) builds the package from orvex.wxs; what it cannot express is then put
# into the tables directly (msibuild), each step below saying which limit it works around.
set -euo pipefail
arch=$1 dist=$2 helper=$3 icon=$4 version=$5 out=$6
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
case "$arch" in
  x86) win64=no  pf=ProgramFilesFolder ;;
  x64) win64=yes pf=ProgramFiles64Folder ;;  # every component Win64, or registry values land in Wow6432Node
  *) echo "build_msi.sh: arch must be x86 or x64" >&2; exit 2 ;;
esac
out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")

# wixl resolves sources relative to the current folder only (absolute paths fail): stage
# everything in one folder and run it there.
stage=$(mktemp -d "${out%.msi}.stage.XXXXXX")
trap 'cd / && rm -rf "$stage"' EXIT
cp -r "$dist" "$stage/dist"
cp "$helper" "$stage/OrvexSetupHelper.exe"
cp "$icon" "$stage/driver.ico"
cp "$here/orvex.wxs" "$stage/"
: >"$stage/Quorin.ini"

# One component per file of the installation folder, with its file as key path.
ids=()
wxs_id() { printf 'F_%s' "$(printf '%s' "$1" | tr -c 'A-Za-z0-9_.' '_')"; }
{
  echo '<?xml version="1.0" encoding="utf-8"?>'
  echo '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi"><Fragment>'
  emit_dir() {  # emit_dir RELATIVE_DIR: the files of dist/RELATIVE_DIR and its subfolders
    local rel=$1 f name sub
    for f in "$stage/dist/$rel"*; do
      name=${f##*/}
      if [ -d "$f" ]; then
        sub="$rel$name/"
        echo "<Directory Id=\"$(wxs_id "D_$sub")\" Name=\"$name\">"
        emit_dir "$sub"
        echo "</Directory>"
      elif [ -f "$f" ]; then
        local id; id=$(wxs_id "$rel$name")
        echo "<Component Id=\"C$id\" Guid=\"*\" Win64=\"$win64\"><File Id=\"$id\" Source=\"dist/$rel$name\" KeyPath=\"yes\"/></Component>"
        ids+=("C$id")
      fi
    done
  }
  echo '<DirectoryRef Id="INSTALLDIR">'
  emit_dir ""
  echo '</DirectoryRef>'
  echo '<ComponentGroup Id="InstallationFolder">'
  for id in "${ids[@]}"; do echo "<ComponentRef Id=\"$id\"/>"; done
  echo '</ComponentGroup></Fragment></Wix>'
} >"$stage/files.wxs"
[ ${#ids[@]} -gt 0 ] || { echo "build_msi.sh: $dist holds no files" >&2; exit 1; }

# Everything below works inside the staging folder: msitools write their temporary files into
# the current folder, and two builds at once in one folder spoil each other's package.
cd "$stage"
wixl -a "$arch" -D Version="$version" -D Win64=$win64 -D ProgramFiles=$pf -o package.msi orvex.wxs files.wxs 2> >(grep -v "no property named '\(Permanent\|NeverOverwrite\)'" | grep -v '^$' >&2)
msi=package.msi

sql() { msibuild "$msi" -q "$1"; }
q() { printf "%s" "$1" | sed "s/'/''/g"; }  # a value inside '...'

# Custom actions that run the helper from the Binary table (an exe stored in the package). wixl
# writes no row for a CustomAction with BinaryKey and ExeCommand, so the rows are inserted here.
# Sequence numbers are given (wixl places After=/Before= unreliably).
readonly CA_EXE_FROM_BINARY=2      # msidbCustomActionTypeExe + msidbCustomActionTypeBinaryData
readonly CA_CONTINUE=64            # msidbCustomActionTypeContinue: the exit code is only logged
readonly CA_DEFERRED=1024          # msidbCustomActionTypeInScript: in the installation script
readonly CA_NO_IMPERSONATE=2048    # msidbCustomActionTypeNoImpersonate: as LocalSystem
immediate_harmless=$((CA_EXE_FROM_BINARY | CA_CONTINUE))
system_step=$((CA_EXE_FROM_BINARY | CA_DEFERRED | CA_NO_IMPERSONATE))   # a failure rolls back
system_harmless=$((system_step | CA_CONTINUE))
# A step that a promise of the installation depends on fails it (rollback, and the helper's log
# line says why); only a step whose failure is harmless continues.
#   1390 OrvexStopForUpgrade  immediate, before InstallValidate's files-in-use check, with the
#                             rights the installation was started with (an administrator, the
#                             user's filtered token, or LocalSystem in session 0): ends running
#                             drivers through their exit request, keeps where they ran and the
#                             installed language file's selections (in ProgramData\Orvex\Setup, or
#                             with a filtered token in the user's LocalAppData\Orvex).
#                             Harmless: what it cannot end, OrvexPrepare ends.
#   1391 OrvexStopDriver      the same on removal
#   1501 OrvexPrepare         deferred: a driver still running is ended (by force: the first
#                             step had no other way), and what a first step with a filtered token
#                             kept is taken into ProgramData\Orvex\Setup. Fails the installation
#                             when it cannot.
#   1502 RemoveExistingProducts (moved here from after InstallFinalize: the old product goes
#                             first, so no file of it is left, and only the new helper decides)
#   1505 OrvexEndDriver       deferred, removal only: a driver still running is ended, or the
#                             removal fails instead of leaving a half-removed folder
#   1510 OrvexTaskDelete      deferred, removal only, harmless
#   3710 OrvexSecureFolder    deferred, after CreateFolders, before InstallFiles: the folder's rights
#   4010 OrvexFinish          deferred, after InstallFiles: Quorin.ini created when missing and
#                             opened to the Users group; the selections into the new language file
#   4020 OrvexTaskCreate      deferred, unless NOLOGONTASK
#   6610 OrvexRestart         immediate, after InstallFinalize, with the rights of OrvexStopForUpgrade:
#                             the driver started again where it ran. Harmless: the logon starts it.
dir='[INSTALLDIR].'  # "C:\...\Orvex Whiteboard\." : a trailing \" would escape the quote
add_action() {  # add_action NAME TYPE ARGUMENTS SEQUENCE CONDITION
  sql "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Source\`, \`Target\`) VALUES ('$1', $2, 'OrvexSetupHelper', '$(q "$3")')"
  sql "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Condition\`, \`Sequence\`) VALUES ('$1', '$(q "$5")', $4)"
}
add_action OrvexStopForUpgrade $immediate_harmless "stop-for-upgrade \"$dir\"" 1390 'NOT REMOVE~="ALL"'
add_action OrvexStopDriver     $immediate_harmless "stop-driver \"$dir\""      1391 'REMOVE~="ALL"'
add_action OrvexPrepare        $system_step        "prepare \"$dir\" \"[LocalAppDataFolder]Orvex\\OrvexSetup.state\"" 1501 'NOT REMOVE~="ALL"'
add_action OrvexEndDriver      $system_step        "stop-driver \"$dir\""      1505 'REMOVE~="ALL"'
add_action OrvexTaskDelete     $system_harmless    "task-delete"                1510 'REMOVE~="ALL"'
add_action OrvexSecureFolder   $system_step        "secure-folder \"$dir\""    3710 'NOT REMOVE~="ALL"'
add_action OrvexFinish         $system_step        "finish \"$dir\""           4010 'NOT REMOVE~="ALL"'
add_action OrvexTaskCreate     $system_step        "task-create \"$dir\""      4020 'NOT REMOVE~="ALL" AND NOT NOLOGONTASK'
add_action OrvexRestart        $immediate_harmless "restart \"$dir\""          6610 'NOT REMOVE~="ALL"'
sql "UPDATE \`InstallExecuteSequence\` SET \`Sequence\` = 1502 WHERE \`Action\` = 'RemoveExistingProducts'"

# No Component/Condition in wixl: the Start-menu entries obey NOSTARTMENU through the table.
sql "UPDATE \`Component\` SET \`Condition\` = 'NOT NOSTARTMENU' WHERE \`Component\` = 'StartMenu'"

# wixl ignores Permanent and NeverOverwrite (with a warning): Quorin.ini's component gets both
# bits here, beside the 64-bit bit that every component of the x64 package has.
readonly COMPONENT_PERMANENT=16         # msidbComponentAttributesPermanent: never removed
readonly COMPONENT_NEVER_OVERWRITE=128  # msidbComponentAttributesNeverOverwrite: an existing file is kept
readonly COMPONENT_64BIT=256            # msidbComponentAttributes64bit
attrs=$((COMPONENT_PERMANENT | COMPONENT_NEVER_OVERWRITE))
[ $win64 = yes ] && attrs=$((attrs | COMPONENT_64BIT))
sql "UPDATE \`Component\` SET \`Attributes\` = $attrs WHERE \`Component\` = 'ToolSettings'"

# The properties an administrator passes on the command line must reach the server side.
sql "UPDATE \`Property\` SET \`Value\` = 'WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED;NOLOGONTASK;NOSTARTMENU' WHERE \`Property\` = 'SecureCustomProperties'"

# A rebuilt package of the same version must replace the installed one, not sit beside it:
# the upgrade row's maximum becomes inclusive besides migrating features. The row that detects a
# newer version (a refused downgrade) stays exclusive of our own version.
readonly UPGRADE_MIGRATE_FEATURES=1         # msidbUpgradeAttributesMigrateFeatures
readonly UPGRADE_VERSION_MAX_INCLUSIVE=512  # msidbUpgradeAttributesVersionMaxInclusive
upgrade_attrs=$((UPGRADE_MIGRATE_FEATURES | UPGRADE_VERSION_MAX_INCLUSIVE))
msiinfo export "$msi" Upgrade >"$stage/Upgrade.idt"
awk -F'\t' -v OFS='\t' -v attrs=$upgrade_attrs '{ sub(/\r$/, "") } NR > 3 && $7 == "WIX_UPGRADE_DETECTED" { $5 = attrs } { printf "%s\r\n", $0 }' "$stage/Upgrade.idt" >"$stage/Upgrade.new"
mv "$stage/Upgrade.new" "$stage/Upgrade.idt"
msibuild package.msi -i Upgrade.idt

# Checks that the patched tables say what was meant.
# (The exports are read whole first: grep -q would end early and fail the pipe under pipefail.)
upgrade_rows=$(msiinfo export "$msi" Upgrade)
grep -qP "\t$upgrade_attrs\t\tWIX_UPGRADE_DETECTED" <<<"$upgrade_rows" || { echo "build_msi.sh: Upgrade row not patched" >&2; exit 1; }
[ "$(msiinfo export "$msi" InstallExecuteSequence | grep -cP '^(Orvex\w+|RemoveExistingProducts)\t')" -eq 10 ] ||
  { echo "build_msi.sh: custom actions not sequenced" >&2; exit 1; }

if [ -n "${ORVEX_SIGN_CERT:-}" ] || [ -n "${ORVEX_SIGN_KEY:-}" ]; then
  "$root/scripts/sign.sh" "$msi"
fi
mv "$msi" "$out"
echo "build_msi.sh: $out ($arch, $version, ${#ids[@]} files)"

#!/usr/bin/env bash
# The installer under Wine: silent install, the installed files, shortcuts and uninstall entry, velarin.exe from
# there starting to its missing-runtime message, the installed tracking service starting on its own; the GUI install telling when no WebView2 Runtime is registered
# (per machine or per user); install and uninstall closing a running Velarin first; then a silent uninstall that
# leaves nothing it installed and keeps the user's data. A plain start of the installed velarin.exe plays no demo.
# Prints the sizes and the times as figures.
# Usage: installer.sh <velarin-setup.exe> <message_box_reader.exe> <installer_pilot.exe> <stand-in loader DLL>
#        (in a fresh Wine prefix, on a display)
set -u
setup=$1 reader=$2 pilot=$3 fake_loader=$4
failed=0
check() {
    if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; failed=1; return 1; fi
}
windows_path() { winepath -u "$(wine cmd /c echo "$1" 2>/dev/null | tr -d '\r')" 2>/dev/null; }
milliseconds() { date +%s%3N; }

local_data=$(windows_path '%LOCALAPPDATA%')
start_menu=$(windows_path '%APPDATA%')/Microsoft/Windows/Start\ Menu/Programs
demo_shortcut="$start_menu/Velarin — démonstration.lnk"
folder="$local_data/Programs/Velarin"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velarin'
installed=(velarin.exe WebView2Loader.dll WebView2Loader.LICENSE.txt WebView2Loader.NOTICE.txt
           System.IO.Compression.Native.dll System.IO.Compression.Native.LICENSE.txt
           System.IO.Compression.Native.THIRD-PARTY-NOTICES.txt libsodium.dll libsodium.LICENSE.txt uninstall.exe
           desktop-service/velarin-hud-service.exe desktop-service/velarin-demo-tables.exe
           desktop-service/e_sqlite3.dll desktop-service/e_sqlite3.LICENSE.txt desktop-service/demo-scenario.json)

began=$(milliseconds)
timeout 120 wine "$setup" /S
check "the installer ends with 0" '[ $? = 0 ]'
install_time=$(( $(milliseconds) - began ))
for file in "${installed[@]}"; do check "installed: $file" '[ -f "$folder/$file" ]'; done
check "nothing else installed" '[ "$(find "$folder" -type f | wc -l)" = ${#installed[@]} ]'
check "Start-menu shortcut" '[ -f "$start_menu/Velarin.lnk" ]'
# The link's strings are UTF-16: its target and its arguments read once the zero bytes are dropped.
check "Start-menu shortcut of the demo: velarin.exe --demo" \
    '[ -f "$demo_shortcut" ] && tr -d "\0" <"$demo_shortcut" | grep -aq "velarin.exe" &&
     tr -d "\0" <"$demo_shortcut" | grep -aq -- "--demo" && ! tr -d "\0" <"$start_menu/Velarin.lnk" | grep -aq -- "--demo"'
check "uninstall entry for the current user" \
    'wine reg query "$key" /v UninstallString 2>/dev/null | grep -q "uninstall.exe"'
check "no entry for all users" '! wine reg query "${key/HKCU/HKLM}" >/dev/null 2>&1'
tree_bytes=$(du -sb "$folder" | cut -f1)

timeout 60 wine "$folder/velarin.exe" </dev/null >/dev/null 2>&1 &
program=$!
message=$(timeout 60 wine "$reader" </dev/null 2>/dev/null | tr -d '\r')
wait $program
code=$?
check "the installed velarin.exe says the WebView2 runtime is missing (exit $code)" \
    '[ $code = 3 ] && [[ "$message" == *"Microsoft Edge WebView2 Runtime"* ]]'

# The service alone, on a free port with data of its own: its SQLite and demo scenario load from where they were
# installed, and it ends with 0 when its input closes.
service_data=$(mktemp -d)
ready=$(VELARIN_SERVICE_PORT=0 VELARIN_SERVICE_DATA="$(winepath -w "$service_data")" \
        timeout 60 wine "$folder/desktop-service/velarin-hud-service.exe" </dev/null 2>/dev/null | tr -d '\r')
code=${PIPESTATUS[0]}
check "the installed service starts and ends when its input closes (exit $code)" \
    '[ $code = 0 ] && [ "$ready" = VELARIN_READY ] && [ -f "$service_data/hud-service.sqlite3" ]'
rm -rf "$service_data"

# The GUI install, clicked through: the message about the runtime comes only when none is registered.
gui_install() {
    timeout 120 wine "$setup" </dev/null >/dev/null 2>&1 &
    local installer=$!
    timeout 100 wine "$pilot" </dev/null 2>/dev/null | tr -d '\r'
    wait $installer
}
client='Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'
said=$(gui_install)
check "no WebView2 Runtime: the installer says what to install" \
    '[[ "$said" == *"il lui faut le runtime Microsoft Edge WebView2"*"Installez « Microsoft Edge WebView2 Runtime »"* ]]'
wine reg add "HKCU\Software\\$client" /v pv /d 130.0.2849.80 /f >/dev/null 2>&1
said=$(gui_install)
check "a runtime for this user: nothing to say" '[ -z "$said" ]' || echo "said: $said"
wine reg delete "HKCU\Software\\$client" /f >/dev/null 2>&1
wine reg add "HKLM\SOFTWARE\WOW6432Node\\$client" /v pv /d 130.0.2849.80 /f >/dev/null 2>&1
said=$(gui_install)
check "a runtime for the machine: nothing to say" '[ -z "$said" ]' || echo "said: $said"
wine reg delete "HKLM\SOFTWARE\WOW6432Node\\$client" /f >/dev/null 2>&1

# A running Velarin (with a stand-in engine that never draws) is closed before files are replaced or removed.
start_velarin() {
    cp "$fake_loader" "$folder/WebView2Loader.dll"
    VELARIN_FAKE_ENGINE=waiting timeout 120 wine "$folder/velarin.exe" </dev/null >/dev/null 2>&1 &
    velarin=$!
    timeout 40 wine "$pilot" --until-velarin </dev/null >/dev/null 2>&1
}
start_velarin
timeout 120 wine "$setup" /S
check "an install over a running Velarin ends with 0" '[ $? = 0 ]'
check "... after Velarin has ended" '! kill -0 $velarin 2>/dev/null'
wait $velarin
check "... which ended as asked, with 0" '[ $? = 0 ]'
check "... and its files replaced" 'cmp -s "$folder/WebView2Loader.dll" "$(dirname "$setup")/WebView2Loader.dll"'
# The demo would have made its folder before the main window opened.
check "a plain start of the installed velarin.exe plays no demo" '[ ! -e "$local_data/Velarin/demo" ]'

# What the application keeps for the user lives outside the installed folder.
mkdir -p "$local_data/Velarin/hud" "$local_data/com.velarin.quenvo/web"
echo "log" >"$local_data/Velarin/hud/desktop-backend.log"
echo "storage" >"$local_data/com.velarin.quenvo/web/localstorage"
echo "notes" >"$folder/mes-notes.txt"

start_velarin
began=$(milliseconds)
# Plain /S, as Windows runs it: the uninstaller copies itself to the temporary folder and returns at once.
timeout 60 wine "$folder/uninstall.exe" /S
for _ in $(seq 300); do [ -e "$folder/velarin.exe" ] || [ -e "$folder/uninstall.exe" ] || break; sleep 0.1; done
uninstall_time=$(( $(milliseconds) - began ))
check "the uninstaller closed the running Velarin" '! kill -0 $velarin 2>/dev/null'
wait $velarin
for file in "${installed[@]}"; do check "removed: $file" '[ ! -e "$folder/$file" ]'; done
check "the user's own file in the folder stays" '[ -f "$folder/mes-notes.txt" ]'
check "the service's folder removed" '[ ! -e "$folder/desktop-service" ]'
check "shortcut removed" '[ ! -e "$start_menu/Velarin.lnk" ]'
check "demo shortcut removed" '[ ! -e "$demo_shortcut" ]'
check "uninstall entry removed" '! wine reg query "$key" >/dev/null 2>&1'
check "the user's data stays" \
    '[ -f "$local_data/Velarin/hud/desktop-backend.log" ] && [ -f "$local_data/com.velarin.quenvo/web/localstorage" ]'

echo "figures: velarin.exe $(stat -c %s "$(dirname "$setup")/velarin.exe") bytes," \
     "velarin-hud-service.exe $(stat -c %s "$(dirname "$setup")/desktop-service/velarin-hud-service.exe") bytes," \
     "installer $(stat -c %s "$setup") bytes, installed tree $tree_bytes bytes"
echo "figures: install ${install_time} ms, uninstall ${uninstall_time} ms under Wine"
exit $failed

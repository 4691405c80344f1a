#!/usr/bin/env bash
# velarin.exe without a WebView2 runtime (none exists under Wine), then without its loader DLL, then with a stand-in
# loader whose runtime refuses the main window's view: each start ends with its French message in a message box
# and its own exit code, never a crash or a blank window. Also: `--processes` with and without an engine, and the
# application manifest as the system's loader reads it.
# Usage: startup-messages.sh <folder of velarin.exe> <message_box_reader.exe> <stand-in WebView2Loader.dll>
#        <manifest_reader.exe>
set -u
program_folder=$1 reader=$2 fake_loader=$3 manifest_reader=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

expect_start() {  # name, exe, expected exit code, expected text
    timeout 60 wine "$2" </dev/null >/dev/null 2>&1 &
    local pid=$!
    local text
    text=$(timeout 60 wine "$reader" </dev/null 2>/dev/null | tr -d '\r')
    wait $pid
    local code=$?
    if [ "$code" != "$3" ] || [ "$text" != "$4" ]; then
        echo "FAIL $1: exit $code, message: $text"
        failed=1
    else
        echo "ok   $1"
    fi
}

expect_start "no WebView2 runtime" "$program_folder/velarin.exe" 3 \
    "Velarin ne peut pas démarrer : le runtime Microsoft Edge WebView2 n'est pas installé sur cet ordinateur. Installez « Microsoft Edge WebView2 Runtime » (programme d'installation Evergreen de Microsoft), puis relancez Velarin."

check() {  # name, condition
    if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; failed=1; fi
}

errors=$(timeout 60 wine "$program_folder/velarin.exe" --processes 2>&1 >/dev/null </dev/null)
code=$?
check "--processes without a runtime says so on the standard error, no message box (exit $code)" \
    '[ $code = 3 ] && [[ "$errors" == *"n'"'"'est pas installé sur cet ordinateur"* ]]'

manifest=$(cd "$program_folder" && wine "$manifest_reader" velarin.exe 2>/dev/null | tr -d '\r')
check "manifest: per-monitor DPI awareness v2" '[[ "$manifest" == *">PerMonitorV2</dpiAwareness>"* ]]'
check "manifest: Windows 10 and 11" '[[ "$manifest" == *"<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"* ]]'
check "manifest: common controls 6" \
    '[[ "$manifest" == *"name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""* ]]'

cp "$program_folder/velarin.exe" "$program_folder/System.IO.Compression.Native.dll" "$work/"
expect_start "no WebView2Loader.dll" "$work/velarin.exe" 2 \
    "Velarin ne peut pas démarrer : le fichier WebView2Loader.dll manque dans le dossier de Velarin. Réinstallez Velarin pour le remettre en place."

cp "$fake_loader" "$work/WebView2Loader.dll"
listing=$(timeout 60 wine "$work/velarin.exe" --processes 2>/dev/null </dev/null)
code=$?
listing=${listing//$'\r'/}
check "--processes lists the engine's processes by kind (exit $code)" \
    '[ $code = 0 ] && [ "$listing" = "$(printf "navigateur : 1 (4100)\nrendu : 2 (4101, 4103)\nGPU : 1 (4102)")" ]'
[ "$listing" = "" ] || echo "$listing"

timeout 60 wine "$work/velarin.exe" </dev/null >/dev/null 2>&1 &
pid=$!
text=$(timeout 60 wine "$reader" </dev/null 2>/dev/null | tr -d '\r')
wait $pid
code=$?
check "a main window whose view is refused: its message and exit 4, not a silent 0 (exit $code)" \
    '[ $code = 4 ] && [[ "$text" == "Velarin doit s'"'"'arrêter : le runtime Microsoft Edge WebView2 n'"'"'a pas pu afficher la fenêtre principale ("*"). Réinstallez « Microsoft Edge WebView2 Runtime », puis relancez Velarin." ]]'
[ $code = 4 ] || echo "message: $text"
exit $failed

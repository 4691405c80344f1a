#!/usr/bin/env bash
# velarin.exe without a WebView2 runtime (none exists under Wine), then without its loader DLL: each start ends
# with its French message in a message box and its own exit code, never a crash or a blank window.
# Usage: startup-messages.sh <folder of velarin.exe> <message_box_reader.exe>
set -u
program_folder=$1 reader=$2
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

cp "$program_folder/velarin.exe" "$program_folder/System.IO.Compression.Native.dll" "$work/"
expect_start "no WebView2Loader.dll" "$work/velarin.exe" 2 \
    "Velarin ne peut pas démarrer : le fichier WebView2Loader.dll manque dans le dossier de Velarin. Réinstallez Velarin pour le remettre en place."
exit $failed

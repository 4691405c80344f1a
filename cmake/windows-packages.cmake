# Restores the NuGet packages of the Windows build into the build folder, once, and describes them as targets:
#   webview2_sdk     WebView2.h on the system include path (its MSVC pragmas stay quiet) and the generated
#                    __uuidof specialisations; WEBVIEW2_LOADER_DLL, WEBVIEW2_LICENSE and _NOTICE to ship
#   PkgConfig::BROTLI  Debian's Brotli headers over the decoder DLL of the .NET runtime for Windows (the name the
#                    Linux build's pkg-config gives it); BROTLI_DLL, BROTLI_LICENSE and _NOTICE to ship
#   nlohmann_json::nlohmann_json   Debian's header-only JSON library
#   PkgConfig::SODIUM  Debian's libsodium headers over the official libsodium.dll from NuGet, imported lazily (the
#                    DLL needs the Visual C++ runtime: where it cannot load, velarin.exe still starts and the update
#                    component says so); SODIUM_DLL and SODIUM_LICENSE to ship
#   PkgConfig::SVC_SQLITE  Debian's sqlite3.h over e_sqlite3.dll of NuGet's native SQLite package (the name the
#                    service's Linux build gives it); SQLITE_DLL and SQLITE_LICENSE to ship
#   utf8cpp, asio_headers  Debian's header-only UTF-8 and Asio libraries
set(nuget_folder "${CMAKE_BINARY_DIR}/nuget")
set(webview2_package "${nuget_folder}/microsoft.web.webview2/1.0.4314.35")
set(dotnet_runtime_package "${nuget_folder}/microsoft.netcore.app.runtime.win-x64/10.0.14")
set(sodium_package "${nuget_folder}/libsodium/1.0.22")
set(sqlite_package "${nuget_folder}/sqlite/3.53.4")

if(NOT EXISTS "${webview2_package}/build/native/include/WebView2.h" OR NOT EXISTS "${dotnet_runtime_package}"
   OR NOT EXISTS "${sodium_package}" OR NOT EXISTS "${sqlite_package}")
  find_program(DOTNET_PROGRAM dotnet)
  if(NOT DOTNET_PROGRAM)
    message(FATAL_ERROR "the dotnet CLI is needed to fetch the WebView2 SDK from NuGet (scripts/install-deps.sh)")
  endif()
  configure_file("${CMAKE_CURRENT_LIST_DIR}/windows-packages.csproj" "${nuget_folder}/restore/windows-packages.csproj"
                 COPYONLY)
  message(STATUS "Fetching the Windows packages from NuGet")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1
            "${DOTNET_PROGRAM}" restore "${nuget_folder}/restore/windows-packages.csproj" --packages "${nuget_folder}"
    RESULT_VARIABLE restore_failed OUTPUT_VARIABLE restore_output ERROR_VARIABLE restore_output)
  if(restore_failed)
    message(FATAL_ERROR "dotnet restore of the Windows packages failed:\n${restore_output}")
  endif()
endif()

set(webview2_include "${webview2_package}/build/native/include")
file(STRINGS "${webview2_include}/WebView2EnvironmentOptions.h" target_line
     REGEX "^#define CORE_WEBVIEW_TARGET_PRODUCT_VERSION L\"[0-9.]+\"")
string(REGEX MATCH "[0-9]+\\.[0-9.]+" WEBVIEW2_TARGET_VERSION "${target_line}")
set(WEBVIEW2_LOADER_DLL "${webview2_package}/build/native/x64/WebView2Loader.dll")
set(WEBVIEW2_LICENSE "${webview2_package}/LICENSE.txt")
set(WEBVIEW2_NOTICE "${webview2_package}/NOTICE.txt")

# One specialisation per IID the header defines, so a new SDK version brings its new interfaces along.
set(generated_sdk "${CMAKE_BINARY_DIR}/generated/webview2")
file(STRINGS "${webview2_include}/WebView2.h" iid_lines REGEX "^EXTERN_C __declspec\\(selectany\\) const IID IID_[A-Za-z0-9_]+")
set(uuidof_lines "// Generated from WebView2.h by cmake/windows-packages.cmake.\n")
foreach(line IN LISTS iid_lines)
  string(REGEX MATCH "IID_([A-Za-z0-9_]+)" _ "${line}")
  string(APPEND uuidof_lines "VELARIN_WEBVIEW2_UUIDOF(${CMAKE_MATCH_1})\n")
endforeach()
file(CONFIGURE OUTPUT "${generated_sdk}/webview2_uuidof.hpp" CONTENT "${uuidof_lines}")
# WebView2.h includes <EventToken.h>; mingw ships it in lower case.
file(CONFIGURE OUTPUT "${generated_sdk}/EventToken.h" CONTENT "#pragma once\n#include <eventtoken.h>\n")

add_library(webview2_sdk INTERFACE)
target_include_directories(webview2_sdk SYSTEM INTERFACE "${webview2_include}" "${generated_sdk}")
target_link_libraries(webview2_sdk INTERFACE ole32 shlwapi)

# Brotli's and nlohmann's headers are the same for every target: only they are taken from the host.
set(host_headers "${CMAKE_BINARY_DIR}/generated/host-headers")
file(MAKE_DIRECTORY "${host_headers}")
file(CREATE_LINK /usr/include/brotli "${host_headers}/brotli" SYMBOLIC)
file(CREATE_LINK /usr/include/nlohmann "${host_headers}/nlohmann" SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE "${host_headers}")
set(BROTLI_DLL "${dotnet_runtime_package}/runtimes/win-x64/native/System.IO.Compression.Native.dll")
set(BROTLI_LICENSE "${dotnet_runtime_package}/LICENSE.TXT")
set(BROTLI_NOTICE "${dotnet_runtime_package}/THIRD-PARTY-NOTICES.TXT")
add_library(PkgConfig::BROTLI INTERFACE IMPORTED)
target_include_directories(PkgConfig::BROTLI SYSTEM INTERFACE "${host_headers}")
target_link_libraries(PkgConfig::BROTLI INTERFACE "${BROTLI_DLL}")

set(SODIUM_DLL "${sodium_package}/runtimes/win-x64/native/libsodium.dll")
set(SODIUM_LICENSE "${sodium_package}/LICENSE")
file(CREATE_LINK /usr/include/sodium "${host_headers}/sodium" SYMBOLIC)
file(CREATE_LINK /usr/include/sodium.h "${host_headers}/sodium.h" SYMBOLIC)
find_program(GENDEF_PROGRAM gendef REQUIRED)
find_program(DLLTOOL_PROGRAM x86_64-w64-mingw32-dlltool REQUIRED)
set(sodium_delay_library "${CMAKE_BINARY_DIR}/generated/libsodium-delay.a")
if(NOT EXISTS "${sodium_delay_library}")
  execute_process(COMMAND "${GENDEF_PROGRAM}" - "${SODIUM_DLL}" OUTPUT_FILE "${CMAKE_BINARY_DIR}/generated/libsodium.def"
                  RESULT_VARIABLE def_failed ERROR_QUIET)
  execute_process(COMMAND "${DLLTOOL_PROGRAM}" -d "${CMAKE_BINARY_DIR}/generated/libsodium.def" -D libsodium.dll
                          -y "${sodium_delay_library}" RESULT_VARIABLE delay_failed)
  if(def_failed OR delay_failed)
    message(FATAL_ERROR "cannot make the delay-load import library of ${SODIUM_DLL}")
  endif()
endif()
add_library(PkgConfig::SODIUM INTERFACE IMPORTED)
target_include_directories(PkgConfig::SODIUM SYSTEM INTERFACE "${host_headers}")
target_link_libraries(PkgConfig::SODIUM INTERFACE "${sodium_delay_library}")

set(SQLITE_DLL "${sqlite_package}/runtimes/win-x64/native/e_sqlite3.dll")
set(SQLITE_LICENSE "${sqlite_package}/LICENSE.txt")
file(CREATE_LINK /usr/include/sqlite3.h "${host_headers}/sqlite3.h" SYMBOLIC)
add_library(PkgConfig::SVC_SQLITE INTERFACE IMPORTED)
target_include_directories(PkgConfig::SVC_SQLITE SYSTEM INTERFACE "${host_headers}")
target_link_libraries(PkgConfig::SVC_SQLITE INTERFACE "${SQLITE_DLL}")

file(CREATE_LINK /usr/include/utf8.h "${host_headers}/utf8.h" SYMBOLIC)
file(CREATE_LINK /usr/include/utf8 "${host_headers}/utf8" SYMBOLIC)
add_library(utf8cpp INTERFACE IMPORTED)
target_include_directories(utf8cpp SYSTEM INTERFACE "${host_headers}")
file(CREATE_LINK /usr/include/asio.hpp "${host_headers}/asio.hpp" SYMBOLIC)
file(CREATE_LINK /usr/include/asio "${host_headers}/asio" SYMBOLIC)
add_library(asio_headers INTERFACE IMPORTED)
target_include_directories(asio_headers SYSTEM INTERFACE "${host_headers}")
target_link_libraries(asio_headers INTERFACE ws2_32 mswsock)

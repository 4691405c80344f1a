# Writes a stub class for each interface named in WANTED (space-separated): every method of the interface and of
# its bases answers E_NOTIMPL, QueryInterface answers for the whole chain. Fakes override what a test needs.
# awk -v WANTED="ICoreWebView2 ..." -f webview2_stubs.awk WebView2.h > webview2_stubs.hpp
/MIDL_INTERFACE\("/ { expect_name = 1; next }
expect_name && NF > 0 {
    sub(/\r$/, "")
    expect_name = 0
    if ($2 == ":" && $3 == "public") { current = $1; base[current] = $4; count[current] = 0; inside = 1 }
    next
}
inside && /^[ \t]*};\r?$/ { inside = 0; current = ""; next }
inside && /^[ \t]*virtual / { collecting = 1; text = "" }
collecting {
    sub(/\r$/, "")
    text = text " " $0
    if ($0 ~ /;/) {
        collecting = 0
        gsub(/\/\*[^*]*\*\//, "", text)
        gsub(/[ \t]+/, " ", text)
        sub(/^ *virtual */, "", text)
        sub(/ *= *0 *; *$/, "", text)
        gsub(/\( /, "(", text)
        methods[current, count[current]++] = text
    }
}
END {
    print "// Generated from WebView2.h by tests/wine/webview2_stubs.awk; do not edit."
    print "#pragma once"
    print "#pragma GCC diagnostic push"
    print "#pragma GCC diagnostic ignored \"-Wunused-parameter\""
    print "namespace velarin::testing {"
    print "template <typename I> struct Stub;"
    n = split(WANTED, wanted, " ")
    for (w = 1; w <= n; w++) {
        name = wanted[w]
        if (!(name in base)) { print "#error " name " not found in WebView2.h"; continue }
        print "template <> struct Stub<" name "> : " name " {"
        print "    ULONG references = 1;"
        print "    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {"
        printf "        if (IsEqualIID(id, IID_IUnknown)"
        for (i = name; i != "IUnknown" && (i in base); i = base[i]) printf " || IsEqualIID(id, IID_%s)", i
        print ") {"
        print "            *out = static_cast<" name "*>(this);"
        print "            AddRef();"
        print "            return S_OK;"
        print "        }"
        print "        *out = nullptr;"
        print "        return E_NOINTERFACE;"
        print "    }"
        print "    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }"
        print "    ULONG STDMETHODCALLTYPE Release() override { return --references; }"
        for (i = name; i != "IUnknown" && (i in base); i = base[i])
            for (m = 0; m < count[i]; m++) print "    " methods[i, m] " override { return E_NOTIMPL; }"
        print "};"
    }
    print "}  // namespace velarin::testing"
    print "#pragma GCC diagnostic pop"
}

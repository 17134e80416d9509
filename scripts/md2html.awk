#!/usr/bin/awk -f
# md2html.awk: the Markdown of the docs as one HTML page, for readers without a Markdown viewer (the Windows
# release archive's gallery; Notepad shows Markdown as raw text). It knows what docs/parameters.md uses:
# headings, paragraphs, pictures on a line of their own, tables, **bold**, `code` and [links](target).
# Usage: awk -v title="Vexa Glass: parameters" -f md2html.awk parameters.md > parameters.html
function escape(text) {
    gsub(/&/, "\\&amp;", text)
    gsub(/</, "\\&lt;", text)
    gsub(/>/, "\\&gt;", text)
    return text
}
function inline(text,    out, parts, n, i, link, bits) {
    text = escape(text)
    # `code` first, so that ** inside code stays as it is.
    n = split(text, parts, "`")
    out = ""
    for (i = 1; i <= n; ++i) {
        if (i % 2 == 0) {
            out = out "<code>" parts[i] "</code>"
        } else {
            while (match(parts[i], /\*\*[^*]+\*\*/))
                parts[i] = substr(parts[i], 1, RSTART - 1) "<b>" substr(parts[i], RSTART + 2, RLENGTH - 4) "</b>" \
                    substr(parts[i], RSTART + RLENGTH)
            while (match(parts[i], /\[[^]]+\]\([^)]+\)/)) {
                link = substr(parts[i], RSTART, RLENGTH)
                split(link, bits, /\]\(/)
                parts[i] = substr(parts[i], 1, RSTART - 1) "<a href=\"" substr(bits[2], 1, length(bits[2]) - 1) "\">" \
                    substr(bits[1], 2) "</a>" substr(parts[i], RSTART + RLENGTH)
            }
            out = out parts[i]
        }
    }
    return out
}
function close_blocks() {
    if (in_paragraph) print "</p>"
    if (in_table) print "</table>"
    in_paragraph = in_table = 0
}
function cells(line, tag,    n, parts, i, row) {
    sub(/^ *\|/, "", line)
    sub(/\| *$/, "", line)
    n = split(line, parts, "|")
    row = "<tr>"
    for (i = 1; i <= n; ++i) {
        gsub(/^ +| +$/, "", parts[i])
        row = row "<" tag ">" inline(parts[i]) "</" tag ">"
    }
    return row "</tr>"
}
BEGIN {
    print "<!DOCTYPE html>"
    print "<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" escape(title) "</title>"
    print "<style>body{font-family:sans-serif;max-width:70em;margin:2em auto;padding:0 1em;line-height:1.45;" \
          "color:#222}img{max-width:100%}code{background:#eee;padding:0 .2em}table{border-collapse:collapse}" \
          "td,th{border:1px solid #bbb;padding:.3em .6em;text-align:left;vertical-align:top}</style>"
    print "</head><body>"
}
/^#+ / {
    close_blocks()
    level = index($0, " ") - 1
    print "<h" level ">" inline(substr($0, level + 2)) "</h" level ">"
    next
}
/^!\[[^]]*\]\([^)]+\)$/ {
    close_blocks()
    alt = substr($0, 3, index($0, "](") - 3)
    target = substr($0, index($0, "](") + 2)
    print "<p><img src=\"" substr(target, 1, length(target) - 1) "\" alt=\"" escape(alt) "\"></p>"
    next
}
/^\|/ {
    if (in_paragraph) print "</p>"
    in_paragraph = 0
    if (!in_table) {
        print "<table>"
        print cells($0, "th")
        in_table = 1
    } else if ($0 !~ /^\|[-| :]+\|$/) {
        print cells($0, "td")
    }
    next
}
/^[ \t]*$/ {
    close_blocks()
    next
}
{
    if (in_table) close_blocks()
    if (!in_paragraph) printf "<p>"
    else print ""
    printf "%s", inline($0)
    in_paragraph = 1
}
END {
    if (in_paragraph) print "</p>"
    if (in_table) print "</table>"
    print "</body></html>"
}

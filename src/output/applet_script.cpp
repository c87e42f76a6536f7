/*
 * Writes a page script that either emits the applet tag directly or loads an external script,
 * depending on the browser. The calls build one text in pieces and must come in order: header, the
 * caller's line that writes the applet tag, content, the caller's parameter lines, tailer. The
 * header leaves a JavaScript block open that content closes, and content leaves the function
 * writeParams open until the tailer ends it. No state is kept between calls, so a skipped or
 * repeated step gives broken script.
 */
#include "output/applet_script.h"

#include <string>

namespace {

// A null stream drops the text. The length is passed explicitly because a view need not end in a
// zero.
void put(std::FILE* s, std::string_view text) {
    if (s != nullptr) std::fwrite(text.data(), 1, text.size(), s);
}

}  // namespace

int set_javascript_chart_header(INPUT* pinput, std::FILE* stream, std::string_view script_name) {
    if (pinput->sign_applet == 0) return 0;
    const std::string& alias = pinput->vembsql_home;
    put(stream, "<SCRIPT LANGUAGE='JavaScript'>\n<!--\n");
    // The browser takes the page's own address apart, so the links follow whatever host served it.
    // urlProtocol keeps its colon, as in "http:", which is why only "//" is put back between it
    // and the server name.
    put(stream, "var urlProtocol = document.URL.substring(0, document.URL.indexOf(\"//\"));\n");
    put(stream, "var urlAfterProtocol = document.URL.substring(document.URL.indexOf(\"//\") + 2);\n");
    put(stream, "var urlServer = urlAfterProtocol.substring(0, urlAfterProtocol.indexOf(\"/\"));\n");
    put(stream, "var urlScript = urlProtocol + \"//\" + urlServer + \"/" + alias + "/" + std::string(script_name) + "\";\n");
    put(stream, "var urlBase = urlProtocol + \"//\" + urlServer + \"/" + alias + "/packages/\";\n");
    // True for browsers that are neither Netscape nor Microsoft, or whose version is below 4.
    // Those run the block opened here; the others take the else branch that content writes.
    put(stream, "if (((navigator.appName != \"Netscape\") && (navigator.appName.indexOf(\"Microsoft\") == -1)) || "
                "(parseInt(navigator.appVersion) < 4))\n");
    put(stream, "{\n");
    put(stream, " document.writeln('<BODY>\\n<CENTER>\\n');\n");
    put(stream, " // Modify next line to put in applet width and height\n");
    return 0;
}

int set_javascript_chart_content(INPUT* pinput, std::FILE* stream, std::string_view attributes) {
    if (pinput->sign_applet == 0) return 0;
    // writeParams is defined further down, after this call. That works because JavaScript hoists
    // function declarations within a script.
    put(stream, " writeParams(document);\n");
    put(stream, " document.writeln('</APPLET>\\n</CENTER>\\n</BODY>');\n");
    put(stream, "}\n");
    put(stream, "else\n");
    put(stream, " document.writeln('<SCRIPT LANGUAGE=\"JavaScript1.2\" src=\"' + urlScript + '\" "
                "type=\"text/javascript\"></script>');\n");
    put(stream, "document.close();\n\n");
    // setApplet writes a complete function, while setAppletParamsBegin opens one and leaves it
    // open. In the other order writeApplet would end up nested inside writeParams.
    setApplet(pinput, stream, attributes);
    setAppletParamsBegin(pinput, stream);
    return 0;
}

int set_javascript_chart_tailer(INPUT* pinput, std::FILE* stream) {
    if (pinput->sign_applet == 0) return 0;
    setAppletParamsEnd(pinput, stream);
    // The "//" hides the closing HTML comment mark from JavaScript; it pairs with the "<!--" that
    // the header wrote.
    put(stream, "// -->\n</SCRIPT>\n<BODY>\n<NOSCRIPT>\n<CENTER>\n<FORM>\n");
    put(stream, "<input type=text value=\"Error: web browser does not support JavaScript\" size=60>\n");
    put(stream, "</FORM>\n</CENTER>\n</NOSCRIPT>\n</BODY>\n");
    return 0;
}

int setApplet(INPUT* pinput, std::FILE* stream, std::string_view attributes) {
    if (pinput->sign_applet == 0) return 0;
    put(stream, "function writeApplet(doc)\n{\n");
    put(stream, " doc.writeln('<BR>\\n<BR>\\n<CENTER>\\n');\n");
    put(stream, " // Modify next line to put in applet width and height\n");
    // attributes lands inside a single-quoted JavaScript string, so it must hold no single quote
    // or line break.
    put(stream, " doc.writeln('<applet codebase=\"' + urlBase + '\" archive=\"' + urlJAR + '\" " +
                    std::string(attributes) + ">');\n");
    put(stream, " doc.writeln('<param name=useslibrary value=\"' + productName + '\">');\n");
    put(stream, " doc.writeln('<param name=useslibrarycodebase value=\"' + urlCAB + '\">');\n");
    put(stream, " doc.writeln('<param name=useslibraryversion value=\"' + verMajor + ',' + verMinor + ',' + verRevis "
                "+ ',' + verBuild + '\">');\n");
    // The parameters must fall between the opening and closing applet tags. Both ways of writing
    // the applet share writeParams, so the caller supplies them once.
    put(stream, " writeParams(doc);\n");
    put(stream, " doc.writeln('</applet>\\n</center>\\n');\n");
    put(stream, "}\n\n");
    return 0;
}

int setAppletParamsBegin(INPUT* pinput, std::FILE* stream) {
    if (pinput->sign_applet == 0) return 0;
    // Everything the caller writes from here to setAppletParamsEnd becomes the function's body, so
    // it must be JavaScript statements that write to doc.
    put(stream, "function writeParams(doc)\n{\n");
    return 0;
}

int setAppletParamsEnd(INPUT* pinput, std::FILE* stream) {
    if (pinput->sign_applet == 0) return 0;
    put(stream, "}\n");
    return 0;
}

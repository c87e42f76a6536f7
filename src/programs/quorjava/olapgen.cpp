// The OLAP generator class: from the OLAP home, the structure file and the built store it
// prints the cube applet's block on standard output: "<applet>", one parameter line each,
// "</applet>". A failure prints one line beginning "Error:" instead of the block.
//
// Arguments: the OLAP home, the coded user, the coded password. Properties: DBPARAM (the
// structure file "<dir>/<name>.str") and DBNAME (the cube's name).
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cubestore.h"
#include "launcher.h"

namespace {

std::string property(const Invocation& call, std::string_view name) {
    for (const auto& [key, value] : call.properties)
        if (key == name) return value;
    return std::string();
}

bool is_dir(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int refuse(const std::string& reason, std::string& error) {
    std::printf("Error: %s\n", reason.c_str());
    std::fflush(stdout);
    error = reason;
    return -1;
}

}  // namespace

int generate_olap_applet(const Invocation& call, std::string& error) {
    if (call.args.size() < 3) return refuse("usage: " + call.class_name + " olap-home user password", error);
    if (!is_dir(call.args[0])) return refuse("OLAP home " + call.args[0] + " is not a folder", error);
    const std::string structure = property(call, "DBPARAM");
    const std::string name = property(call, "DBNAME");
    if (structure.empty() || name.empty()) return refuse("DBPARAM and DBNAME must name the cube", error);
    const std::size_t slash = structure.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : structure.substr(0, slash);
    CubeStoreContents store;
    std::string reason;
    if (read_cube_store(dir + "/" + name + ".cst", store, reason) != 0) return refuse("no cube store: " + reason, error);
    struct stat st {};
    if (::stat(structure.c_str(), &st) != 0) return refuse("cannot read the structure file " + structure, error);

    std::string block = "<applet>\n";
    block += "<param name=lowerdimfirst value=no>\n";
    block += "<param name=dbtype value=\"dbengine\">\n";
    block += "<param name=database value=\"" + name + "\">\n";
    block += "<param name=strfile value=\"" + structure + "\">\n";
    const std::size_t n = store.dimensions.size();
    for (std::size_t i = 0; i < n; ++i)
        block += "<param name=dim" + std::to_string(i + 1) + " value=@" + store.dimensions[i] + ".hie>\n";
    block += "<param name=dim" + std::to_string(n + 1) + " value=@Measure.hie>\n";
    block += "<param name=sel" + std::to_string(n + 1) + " value=\"..\">\n";
    std::string order = "1";
    for (std::size_t i = 2; i <= n + 1; ++i) order += "," + std::to_string(i);
    block += "<param name=axisorder value=\"" + order + "\">\n";
    block += "</applet>\n";
    std::fputs(block.c_str(), stdout);
    std::fflush(stdout);
    return 0;
}

/*
 * Composes one-line audit records from the run context and prints them, and tests whether a
 * statement begins as a SELECT. audit_info_command derives an operation and an object name from a
 * command line and hands both to audit_info, the object by way of p->audit_object. audit_info
 * drops records above the configured level, and an operation that has no text at the given level
 * prints nothing.
 */
#include "core/audit.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <string>

#include "core/runclock.h"
#include "core/sqmsg.h"
#include "core/stdout_reply.h"

namespace {

std::string local_time_text() {
    std::time_t now = run_time_now();
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%d-%b-%Y %H:%M:%S", &tm);
    return buf;
}

std::string object_name2(const INPUT* p) {
    // CSV wins over the office97 setting, and a compound run is named .html even with office97 on.
    const char* ext = p->repstyle == STYLE_CSV ? ".csv" : (p->office97 == 1 && p->compound == 0 ? ".xls" : ".html");
    return p->repname + ext;
}

bool contains(std::string_view line, std::string_view what) { return line.find(what) != std::string_view::npos; }

}  // namespace

int audit_info(INPUT* p, int level, int op, int rows, long long start) {
    if (level > p->audit_level || p->batch_mode == 1) return 0;
    const std::string now = local_time_text();
    const std::string& user = p->user;
    const std::string& object = p->audit_object;
    std::string text;
    auto elapsed = [&] {
        char buf[64];
        // std::clock counts processor time, so start must come from the same clock. With a million
        // ticks per second, 1500000 to 2750000 gives "1.250".
        double secs = (static_cast<double>(std::clock()) - static_cast<double>(start)) / CLOCKS_PER_SEC;
        std::snprintf(buf, sizeof buf, "%.3f", secs);
        return std::string(buf);
    };
    if (level >= 1) {
        switch (op) {
        case 1: text = "OPID=1,OPNAME=LOGINUSER,USER=" + user + ",LOGINTIME=" + now; break;
        case 2: text = "OPID=2,OPNAME=LOGOUTUSER,USER=" + user + ",LOGOUTTIME=" + now; break;
        case 3: text = "OPID=3,OPNAME=LOGINDB,USER=" + user + ",LOGINTIME=" + now; break;
        case 4: text = "OPID=4,OPNAME=LOGOUTDB,USER=" + user + ",LOGOUTTIME=" + now; break;
        case 20: text = "OPID=20,OPNAME=REPORT_ERROR,USER=" + user + ",ERROR=" + p->errmsg; break;
        case 21: text = "OPID=21,OPNAME=LOGIN_ERROR,USER=" + user + ",ERROR=" + p->errmsg; break;
        case 8:
            if (level == 1)
                text = "OPID=8,OPNAME=REPORT,USER=" + user + ",OBJECTNAME=" + object + ",OBJECTNAME2=" +
                       object_name2(p) + ",DB_ROW_ACCESS=" + std::to_string(rows) + ",ELAPSETIME=" + elapsed();
            break;
        default: break;
        }
    }
    if (level >= 2) {
        switch (op) {
        case 5: text = "OPID=5,OPNAME=OPEN,USER=" + user + ",REPORT=" + object; break;
        case 6: text = "OPID=6,OPNAME=SAVE,USER=" + user + ",REPORT=" + object; break;
        case 7: text = "OPID=7,OPNAME=DELETE,USER=" + user + ",REPORT=" + object; break;
        // The op passed in and the OPID printed differ for two operations: op 9 prints OPID=10,
        // and op 12 below prints OPID=9.
        case 9: text = "OPID=10,OPNAME=CREATE,USER=" + user + ",REPORT=" + object; break;
        case 12: text = "OPID=9,OPNAME=SCHEDULE,USER=" + user + ",REPORT=" + object; break;
        case 8:
            // Operation 8 is composed once per level: level 1 leaves the parameters out, level 2
            // adds them.
            if (level == 2)
                text = "OPID=8,OPNAME=REPORT,USER=" + user + ",OBJECTNAME=" + object + ",PARAMETER=" + p->params +
                       ",OBJECTNAME2=" + object_name2(p) + ",DB_ROW_ACCESS=" + std::to_string(rows) +
                       ",ELAPSETIME=" + elapsed();
            break;
        default: break;
        }
    }
    if (!text.empty()) reply("\nAUORSQL>" + text + "\n");
    return 0;
}

int audit_info_command(INPUT* p, std::string_view line) {
    // Stays 0 when no keyword matches, and audit_info then prints nothing. The first match in the
    // chain decides.
    int op = 0;
    if (contains(line, "getpar=") || contains(line, "getrpt=") || contains(line, "getcmr=") ||
        contains(line, "getcmp="))
        op = 5;
    else if (contains(line, "del="))
        op = 7;
    else if (contains(line, "sche="))
        op = 12;
    else if (contains(line, "paradef=") || contains(line, "repdef=") || contains(line, "comdef=") ||
             contains(line, "chartdef=") || contains(line, "procdef="))
        op = 6;
    if (!p->audit_object.empty()) {
        audit_info(p, 2, op, 0, 0);
        return 0;
    }
    // The object is what follows the last '/', or the last '=' without a slash: "getrpt=sales/q1"
    // gives "q1".
    auto cut = line.rfind('/');
    if (cut == std::string_view::npos) cut = line.rfind('=');
    if (cut == std::string_view::npos) return 0;
    p->audit_object = std::string(line.substr(cut + 1));
    audit_info(p, 2, op, 0, 0);
    // Cleared again so that the next command line derives its own name instead of taking the
    // branch above.
    p->audit_object.clear();
    return 0;
}

int always_validate_select(std::string_view sql) {
    static constexpr std::string_view word = "select";
    if (sql.size() < word.size()) return -1;
    for (std::size_t i = 0; i < word.size(); ++i) {
        // Only the statement's side is folded, as word is lower case. A leading blank is refused.
        if (std::tolower(static_cast<unsigned char>(sql[i])) != word[i]) return -1;
    }
    return 0;
}

int validate_select(INPUT* p, std::string_view sql) {
    // Without a context the SELECT test applies as if only_select were on.
    if (p == nullptr || p->only_select) return always_validate_select(sql);
    return 0;
}

// Scheduled runs: the request pieces in-process, then the real engine on a small install home
// with sandboxed crontab, at and atq first on PATH (they keep their state in the test's
// folder), and, when QUOR_REAL_CRON=1 (CI as root, with cron and atd started), the machine's
// own cron and at.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "../e2e/small_home.h"
#include "core/cookie.h"
#include "core/safe_name.h"
#include "services/schedule.h"

namespace {

namespace fs = std::filesystem;
using small_home::Result;
using small_home::SmallHome;

// Tests scheduling from the inside out: first the functions that split a request and build its
// crontab line, then whole engine sessions in a ScheduleHome, and last the machine's own daemons.
// A session sends sche=, getsche or delsche= commands after a login, and the tests take ids and
// reply lines from its output. They then compare the tools' state files, the job scripts and the
// at records with the request. Ids tie these together, so most checks need the replies in request
// order.
std::string show(const std::vector<std::string>& words) {
    std::string s;
    for (const auto& w : words) s += "[" + w + "]";
    return s;
}

TEST(ScheduleRequest, SplitsItemsAndShellWords) {
    struct Case {
        std::string text;
        std::vector<std::string> items;
    };
    // Each bar splits, even inside a value: "Out=a|b" gives "Out=a" and a loose "b". Empty items
    // from doubled or outer bars are dropped.
    const Case split[] = {
        {"Hour=8|Min=30", {"Hour=8", "Min=30"}},
        {"Hour=8||Min=30|", {"Hour=8", "Min=30"}},
        {"|Out=a|b", {"Out=a", "b"}},
        {"", {}},
    };
    for (const auto& c : split) EXPECT_EQ(show(get_sche_list(c.text)), show(c.items)) << c.text;
    std::string many;
    // Twenty-five items go in and twenty come out. The first ones are kept, so the last is x19 and
    // the rest are dropped without an error.
    for (int i = 0; i < 25; ++i) many += "x" + std::to_string(i) + "|";
    const auto items = get_sche_list(many);
    ASSERT_EQ(items.size(), 20u);
    EXPECT_EQ(items.back(), "x19");

    struct Words {
        std::string line;
        int count;
        std::vector<std::string> words;  // the first three
    };
    // The return value counts all the words of the line, while the limit of 3 applies to the words
    // handed back: the first line has six words and gives three. Quoting follows the shell, so the
    // pieces 'it', \' and 's' join into the one word it's.
    const Words words[] = {
        {"  30 8 * * 1-5 /a/b.vmb \t\n", 6, {"30", "8", "*"}},
        {"'/h/bin/quorsql' '/doc root' 'AB'", 3, {"/h/bin/quorsql", "/doc root", "AB"}},
        {"'it'\\''s' \"q u\" x", 3, {"it's", "q u", "x"}},
        {"", 0, {}},
    };
    for (const auto& c : words) {
        std::vector<std::string> got;
        EXPECT_EQ(countargs(c.line, got, 3), c.count) << c.line;
        EXPECT_EQ(show(got), show(c.words)) << c.line;
    }
}

TEST(ScheduleRequest, CrontabEntriesAreCheckedStrictly) {
    struct Case {
        std::string freq, unit, hour, min;
        std::string entry;  // empty: refused
    };
    // An entry reads minute, hour, day of month, month, weekday, script. With Freq 2 the unit is a
    // weekday name, number, list or rising range and fills the fifth place. With 3 or 9 it is one
    // day from 1 to 31 and fills the third, so "1-5" is refused there. Leading zeros stay as
    // given: hour 08 and minute 05 become "05 08". Hours end at 23 and minutes at 59.
    const Case cases[] = {
        {"2", "Weekday", "8", "30", "30 8 * * 1-5 '/s/C1.vmb'"},
        {"2", " Everyday ", "0", "0", "0 0 * * 0-6 '/s/C1.vmb'"},
        {"2", "Weekend", "23", "59", "59 23 * * 0,6 '/s/C1.vmb'"},
        {"2", "Sat", "8", "30", "30 8 * * 6 '/s/C1.vmb'"},
        {"2", "Sun", "8", "30", "30 8 * * 0 '/s/C1.vmb'"},
        {"2", "Thu", "8", "30", "30 8 * * 4 '/s/C1.vmb'"},
        {"2", "1,3-5", "8", "30", "30 8 * * 1,3-5 '/s/C1.vmb'"},
        {"3", "15", "8", "30", "30 8 15 * * '/s/C1.vmb'"},
        {"9", "31", "08", "05", "05 08 31 * * '/s/C1.vmb'"},
        {"2", "Weekday", "8", "30 * * * * evil", ""},
        {"2", "Weekday", "24", "30", ""},
        {"2", "Weekday", "25", "30", ""},
        {"2", "Weekday", "-1", "30", ""},
        {"2", "Weekday", "8", "60", ""},
        {"2", "Weekday", "", "30", ""},
        {"2", "6-0", "8", "30", ""},
        {"2", "8", "8", "30", ""},
        {"2", "1-", "8", "30", ""},
        {"2", "1;id", "8", "30", ""},
        {"2", "", "8", "30", ""},
        {"3", "0", "8", "30", ""},
        {"3", "32", "8", "30", ""},
        {"3", "1-5", "8", "30", ""},
    };
    for (const auto& c : cases) {
        ScheduleRequest r;
        r.frequency = c.freq;
        r.unit = c.unit;
        r.hour = c.hour;
        r.minute = c.min;
        std::string entry;
        const bool ok = crontab_entry(r, "/s/C1.vmb", entry);
        const std::string what = "Freq=" + c.freq + " Unit=" + c.unit + " Hour=" + c.hour + " Min=" + c.min;
        EXPECT_EQ(ok, !c.entry.empty()) << what;
        // The text is compared for accepted requests; a refused one is judged by the return value
        // alone.
        if (ok) {
            EXPECT_EQ(entry, c.entry) << what;
        }
    }
    // cron reads "%" as a line end.
    ScheduleRequest r;
    r.frequency = "2", r.unit = "1", r.hour = "1", r.minute = "2";
    std::string entry;
    ASSERT_TRUE(crontab_entry(r, "/h%1/C.vmb", entry));
    // The backslash before "%" keeps the path in one piece when cron reads the line.
    EXPECT_EQ(entry, "2 1 * * 1 '/h\\%1/C.vmb'");
}

TEST(ScheduleRequest, TimeStampIsTheClockWithoutWeekdayOrSeparators) {
    // Month name, then a day of one or two digits with six digits of time, then the year: 03:04:05
    // on 2 January 2027 would give Jan20304052027. The one-digit day is why seven digits must pass
    // as well as eight.
    EXPECT_TRUE(std::regex_match(make_time_string(), std::regex("[A-Z][a-z]{2}[0-9]{7,8}[0-9]{4}")))
        << make_time_string();
}

// A small home whose engine finds the sandboxed crontab, at and atq first on PATH; DEMO and
// SMITH are two users of it.
class ScheduleHome {
public:
    // Used twice, for creating the account and for the login in as(), and the two have to agree.
    static constexpr const char* SMITH_PASSWORD = "smith-pw-2";

    // A constructor cannot use the ASSERT macros, so a failed step leaves ok() false and each test
    // asserts that before its first session. The account is created last, through the home's own
    // quordb.
    ScheduleHome() {
        if (!home.ok()) return;
        sandbox = home.base() / "sbin";
        fs::create_directories(sandbox);
        for (const char* tool : {"crontab", "at", "atq"})
            fs::create_symlink(fs::path(QUOR_SOURCE_DIR) / "tests/services/schedule_sandbox" / tool, sandbox / tool);
        const std::string quordb = SmallHome::q(home.path("bin/quordb").string()) + " --home " + SmallHome::q(home.home());
        // The password goes in on standard input; smith_ok is set when the command ends with
        // status 0.
        smith_ok = small_home::shell("printf '%s\\n' " + SmallHome::q(SMITH_PASSWORD) + " | " + quordb +
                                     " create-account default SMITH >/dev/null 2>&1") == 0;
    }
    bool ok() const { return home.ok() && smith_ok; }

    // The rest of PATH stays behind the sandbox folder, since the shell scripts and tools still
    // need the system's commands. A fixed pair of folders stands in when PATH is unset.
    std::string path_env() const {
        const char* path = std::getenv("PATH");
        return sandbox.string() + ":" + (path ? path : "/usr/bin:/bin");
    }
    // One call is one engine session: user, login, then the commands, which have to end in a
    // newline. Any user but "demo" logs in as SMITH. env is a copy, and a PATH given in it is
    // overwritten, so that a test cannot reach the machine's own crontab or at by mistake.
    Result as(const std::string& user, const std::string& commands,
              std::map<std::string, std::string> env = {}) const {
        env["PATH"] = path_env();
        const std::string login = user == "demo" ? home.login() : std::string("SMITH/") + SMITH_PASSWORD;
        return home.run({"QUORHOME=" + home.home()}, "setuser=" + user + "\nconnect=" + login + "\n" + commands, env);
    }
    std::string crontab() const { return small_home::read_file(sandbox / "state/crontab"); }
    // Files under here belong to the sandboxed tools. Tests read them to see what was installed,
    // and create marker files such as "refuse" and "slow" to change how crontab behaves.
    fs::path state(const std::string& rel) const { return sandbox / "state" / rel; }
    fs::path schedule(const std::string& user) const { return home.path("drovenix/user/" + user + "/schedule"); }

    SmallHome home;
    fs::path sandbox;
    bool smith_ok = false;
};

// The id of the "Id=" reply, or empty.
std::string reply_id(const std::string& out) {
    std::smatch m;
    // The first id in the text is taken. For a later one the caller passes the rest of the output,
    // or one reply line.
    return std::regex_search(out, m, std::regex("Id=([^\n]*)\n")) ? m[1].str() : std::string();
}

// The reply line of each command after the login, in order.
std::vector<std::string> replies(const std::string& out) {
    std::vector<std::string> found;
    // Starting at "Connected" passes over the prompts of setuser and connect, so found[0] belongs
    // to the first command. Without a login the result is empty.
    std::size_t at = out.find("Connected");
    while (at != std::string::npos && (at = out.find("QUORSQL> ", at)) != std::string::npos) {
        // The prompt with its space is nine characters long.
        at += 9;
        const auto end = out.find('\n', at);
        // The last prompt has no finished line after it and counts as no reply.
        if (end == std::string::npos) break;
        // The line keeps its newline, so the expected replies have to end in one too. Further
        // lines of a longer reply are passed over.
        found.push_back(out.substr(at, end + 1 - at));
    }
    return found;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(ScheduleRun, RequestFormsBecomeCrontabEntriesAndAtJobs) {
    ScheduleHome s;
    ASSERT_TRUE(s.ok());
    struct Case {
        std::string request;
        std::string entry;   // crontab entry before the script word; empty for at jobs
        std::string when;    // at's time words
        std::string tail;    // end of the job's command line
        std::string def = "demo/rpt/sales.rpt";
    };
    // The request's document name comes back with the user's folder in front: sales.rpt as
    // demo/rpt/sales.rpt, and img=sales.cht as img=demo/rpt/sales.cht. $DATE$ in an output name
    // has to reach the job unchanged, as it stands for the time of the run.
    const Case cases[] = {
        {"Hour=8|Min=30|Freq=2|Unit=Weekday|Def=sales.rpt|Out=daily", "30 8 * * 1-5", "", " 'daily' 1"},
        {"Hour=6|Min=5|Freq=2|Unit=Weekend|Def=sales.rpt|Out=wkend", "5 6 * * 0,6", "", " 'wkend' 1"},
        {"Hour=7|Min=0|Freq=2|Unit=Tue|Def=sales.rpt|Out=tue", "0 7 * * 2", "", " 'tue' 1"},
        {"Hour=8|Min=30|Freq=3|Unit=15|Def=sales.rpt|Out=monthly|User=a@x.org,b@x.org", "30 8 15 * *", "",
         " 'monthly' 1 'a@x.org,b@x.org'"},
        {"Freq=0|Def=sales.rpt|Out=now_$DATE$", "", "now", " 'now_$DATE$' 1"},
        {"Freq=0|Def=sales.rpt|Out=nowmail|User=ops@x.org", "", "now", " 'nowmail' 1 'ops@x.org'"},
        {"Hour=08|Min=30|Freq=1|Day=25|Month=Dec|Year=2026|Def=img=sales.cht|Out=once", "", "08:30 Dec 25, 2026",
         " 'once' 1", "img=demo/rpt/sales.cht"},
        // A presentation's run values are merged against its file, row by row.
        {"Freq=0|Def=p.cmr;a.par &A=1;b.par &B=2;c.par &C=3;|Out=pres", "", "now", " 'pres' 1",
         "demo/rpt/p.cmr;a.par &A=1; b.par &B=2 | c.par &C=3"},
    };
    // The first row holds two documents and the second one, which decides the expected text: a.par
    // and b.par are joined by ";", and " | " opens the row of c.par.
    s.home.write("drovenix/user/demo/rpt/p.cmr", "cmr-start\nhorizontal=a.par &A;b.par &B\nhorizontal=c.par &C\ncmr-end\n");
    // The key belongs to this home and is needed further down to decode the login word of each
    // command.
    int key = 0;
    ASSERT_EQ(cookie_init(&key, s.home.home()), 0);
    // Each job's command starts with the engine, the home and the coded login; the document,
    // output name, a 1 and any mail addresses follow.
    const std::string coded_prefix = SmallHome::q(s.home.home() + "/bin/quorsql") + " " + SmallHome::q(s.home.home()) +
                                     " ";
    // One session schedules them all; the replies come in order.
    std::string commands;
    for (const auto& c : cases) commands += "sche=" + c.request + "\n";
    // Jobs start with the engine's whole environment, a value over several lines kept whole.
    const std::string value = "two\nlines, 'quoted' $(touch pwned)";
    const Result r = s.as("demo", commands, {{"QUOR_TEST_VALUE", value}, {"LOGNAME", "someone"}});
    std::vector<std::string> ids;
    const std::regex id_line("Id=([^\n]*)\n");
    for (std::sregex_iterator m(r.out.begin(), r.out.end(), id_line), end; m != end; ++m) ids.push_back((*m)[1].str());
    // The counts must agree before ids[k] can be taken as the id of cases[k]; one refused request
    // would shift all ids after it.
    ASSERT_EQ(ids.size(), std::size(cases)) << r.out << r.err;
    std::vector<std::string> crontab = lines_of(s.crontab());
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        const std::string& id = ids[k];
        std::string command;
        if (!c.entry.empty()) {
            EXPECT_EQ(id.front(), 'C') << c.request;
            const std::string script = s.schedule("demo").string() + "/" + id + ".vmb";
            ASSERT_FALSE(crontab.empty()) << c.request;
            EXPECT_EQ(crontab.front(), c.entry + " " + SmallHome::q(script)) << c.request;
            // The crontab holds entries in request order, so the checked line is taken off and the
            // next crontab case finds its own in front.
            crontab.erase(crontab.begin());
            const std::string text = small_home::read_file(script);
            const auto lines = lines_of(text);
            // The checks below read the two first and the two last lines.
            ASSERT_GE(lines.size(), 4u) << c.request;
            EXPECT_EQ(lines[0], "#!/bin/sh");
            EXPECT_EQ(lines[1], "# QUORVEMB CRONTAB JOB");
            // A leading newline in the search keeps other names that end in LOGNAME from matching.
            EXPECT_EQ(text.find("\nLOGNAME="), std::string::npos) << c.request;
            EXPECT_EQ(lines[lines.size() - 2], "charset='UTF-8'; export charset") << c.request;
            command = lines.back();
            // The head, run by the shell, gives the value back as it was.
            const std::string head = s.home.base().string() + "/head.sh";
            // Keeps the script up to its last line, the engine command, and prints the test value
            // instead. The search starts two characters from the end so that the closing newline
            // is not the one found.
            std::ofstream(head) << text.substr(0, text.rfind('\n', text.size() - 2) + 1)
                                << "printf %s \"$QUOR_TEST_VALUE\" > " << SmallHome::q(s.home.base().string() + "/value") << "\n";
            // Runs in the home's base folder, so a touch that got executed would leave "pwned"
            // where the check below looks.
            EXPECT_EQ(small_home::shell("cd " + SmallHome::q(s.home.base().string()) + " && sh head.sh"), 0);
            EXPECT_EQ(small_home::read_file(s.home.base() / "value"), value) << c.request;
            EXPECT_FALSE(fs::exists(s.home.base() / "pwned"));
            struct stat st{};
            ASSERT_EQ(stat(s.schedule("demo").c_str(), &st), 0);
            // Scripts in this folder carry the user's environment and coded login, so others on
            // the machine get no access.
            EXPECT_EQ(st.st_mode & 0777, 0700u) << "schedule folder";
        } else {
            EXPECT_EQ(small_home::read_file(s.state("when/" + id)), c.when + "\n") << c.request;
            const std::string job = small_home::read_file(s.state("jobs/" + id));
            // The redirection at the end of the at job is cut off, which leaves the same words as
            // in a crontab script and lets both kinds share the checks below.
            command = job.substr(0, job.find(" >"));
            // The engine's own record of an at job repeats the command without the redirection.
            EXPECT_EQ(small_home::read_file(s.home.path("drovenix/schedule/atjobs/" + id)),
                      "# at job " + id + "\n" + command + "\n")
                << c.request;
            const std::string env = small_home::read_file(s.state("env/" + id));
            EXPECT_NE(env.find("QUOR_TEST_VALUE=" + value + "\n"), std::string::npos) << c.request << env;
            EXPECT_EQ(env.find("LOGNAME="), std::string::npos) << c.request << env;
            EXPECT_NE(env.find("charset=UTF-8\n"), std::string::npos) << c.request << env;
        }
        ASSERT_TRUE(command.starts_with(coded_prefix)) << c.request << "\n" << command;
        EXPECT_TRUE(command.ends_with(c.tail)) << c.request << "\n" << command;
        std::vector<std::string> words;
        // At least six words are needed, from the engine path to the 1; a mail address makes
        // seven. The words are numbered from 0, so the login is words[2] and the document
        // words[3].
        ASSERT_GE(countargs(command, words, 8), 6) << command;
        // The login must not stand in the command as plain text, so it is compared after decoding.
        EXPECT_EQ(decode(key, words[2]), s.home.login()) << c.request;
        EXPECT_EQ(words[3], c.def) << c.request;
    }
}

TEST(ScheduleRun, RefusesBadRequestsWithoutSchedulingAnything) {
    ScheduleHome s;
    ASSERT_TRUE(s.ok());
    struct Case {
        std::string request;
        std::string reply;
    };
    // The replies tell which check refused a request. The long Min names its field, while the
    // shorter "3 * * * *" gets the general refusal, as do hours out of range and a falling day
    // range. A document of 1024 characters passes the length limit once the rest of the command is
    // added.
    const Case cases[] = {
        {"Hour=8|Min=30 * * * * evil|Freq=2|Unit=1|Def=sales.rpt|Out=x",
         "Error: QUOR-0571: Invalid schedule field Min, Can't schedule report\n"},
        {"Hour=8|Min=3 * * * *|Freq=2|Unit=1|Def=sales.rpt|Out=x", "Error: Cannot schedule report\n"},
        {"Hour=24|Min=30|Freq=2|Unit=1|Def=sales.rpt|Out=x", "Error: Cannot schedule report\n"},
        {"Hour=25|Min=30|Freq=2|Unit=1|Def=sales.rpt|Out=x", "Error: Cannot schedule report\n"},
        {"Hour=8|Min=30|Freq=2|Unit=6-0|Def=sales.rpt|Out=x", "Error: Cannot schedule report\n"},
        {"Hour=8|Min=30|Freq=3|Unit=$(id)|Def=sales.rpt|Out=x", "Error: Cannot schedule report\n"},
        {"Hour=8|Min=30|Freq=2|Unit=1|Def=" + std::string(1024, 'd') + "|Out=x",
         "Error: QUOR-0569: Schedule report command too long > 1024\n"},
        {"Hour=8|Min=30|Freq=2|Unit=1|Def=sales.rpt|Out=a.b", "Can't schedule report.\n"},
        {"Hour=8|Min=30|Freq=2|Unit=1|Def=sales.rpt|Out=", "Can't schedule report.\n"},
        {"Hour=8|Min=30|Freq=2|Unit=1|Def=../../x.rpt|Out=x", "Error: invalid document path\n"},
        {"Freq=0|Def=/etc/passwd|Out=x", "Error: invalid document path\n"},
        {"Freq=0|Def=p.cmr;a.par;b.par &B=1|Out=x", "Error: QUOR-0297: Invalid parameter list\n"},
    };
    // One session; each request's reply follows its prompt, in order.
    std::string commands;
    for (const auto& c : cases) commands += "sche=" + c.request + "\n";
    // Written before the session starts. The file has one document in its row and the request
    // names two, which makes the parameter list invalid.
    s.home.write("drovenix/user/demo/rpt/p.cmr", "cmr-start\nhorizontal=a.par &A\ncmr-end\n");
    const Result r = s.as("demo", commands);
    const auto got = replies(r.out);
    ASSERT_GE(got.size(), std::size(cases)) << r.out;
    for (std::size_t k = 0; k < std::size(cases); ++k)
        EXPECT_TRUE(got[k].ends_with(cases[k].reply)) << cases[k].request.substr(0, 80) << "\n" << got[k];
    EXPECT_EQ(reply_id(r.out), "");
    EXPECT_FALSE(fs::exists(s.state("crontab")));
    EXPECT_FALSE(fs::exists(s.state("jobs")));
    // The user's folder may have been made by then, but it has to be empty.
    EXPECT_FALSE(fs::exists(s.schedule("demo")) && !fs::is_empty(s.schedule("demo")));
    // A crontab that crontab refuses is no scheduled job.
    fs::create_directories(s.state(""));
    // Nothing was scheduled so far, so the state folder had to be made first. The marker file
    // makes the sandboxed crontab turn down what it is given.
    std::ofstream(s.state("refuse")) << "";
    const Result refused = s.as("demo", "sche=Hour=8|Min=30|Freq=2|Unit=1|Def=sales.rpt|Out=x\n");
    EXPECT_NE(refused.out.find("Error: Schedule unsuccesful, please try again\n"), std::string::npos) << refused.out;
    EXPECT_EQ(reply_id(refused.out), "");

    // Under an outside global scheduler the run is printed for it, not installed here.
    s.home.append_config("USE_GSCHE=YES");
    const Result global = s.as("demo", "sche=Hour=8|Min=30|Freq=2|Unit=1|Def=sales.rpt|Out=g_$DATE$|User=a@x.org\n");
    // Words are joined by "@~". The home and document folders stay as %QUORHOME% and %QUORDOC%,
    // and $DATE$ is left for the run; the login is coded here too.
    EXPECT_NE(global.out.find("> cmd=%QUORHOME%/bin@~quorsql@~%QUORDOC%@~" + s.home.coded_login() +
                              "@~\"demo/rpt/sales.rpt\"@~g_$DATE$@~1@~\"a@x.org\"@~\n"),
              std::string::npos)
        << global.out;
    EXPECT_FALSE(fs::exists(s.state("crontab")));
}

TEST(ScheduleRun, OneTimeFieldsAreCheckedBeforeAnythingIsMade) {
    ScheduleHome s;
    ASSERT_TRUE(s.ok());
    // A later item of the same key replaces the earlier one.
    const std::string base = "sche=Freq=1|Def=sales.rpt|Out=once|Hour=23|Min=10|Day=31|Month=12|Year=2026";
    const auto refused = [](const std::string& field) {
        return "Error: QUOR-0571: Invalid schedule field " + field + ", Can't schedule report\n";
    };
    struct Case {
        std::string items;
        std::string reply;  // empty: accepted
    };
    // With a bad Month and a bad Year together the reply names Month, so the check stops at the
    // first bad field. The length counts as well as the value: 0000000023 is refused although it
    // equals 23.
    const Case cases[] = {
        {"|Hour=-f/tmp/x", refused("Hour")},
        {"|Month=-qZ|Year=-m", refused("Month")},
        {"|Min=-m", refused("Min")},
        {"|Year=-m", refused("Year")},
        {"|Hour=8 -f/tmp/x", refused("Hour")},
        {"|Day=1 2", refused("Day")},
        {"|Hour=24", refused("Hour")},
        {"|Hour=25", refused("Hour")},
        {"|Min=60", refused("Min")},
        {"|Month=Foo", refused("Month")},
        {"|Hour=0000000023", refused("Hour")},
        {"|Year=2026000000", refused("Year")},
        {"|Out=" + std::string(256, 'o'), refused("Out")},
        {"", ""},
        {"|Month=Dec", ""},
    };
    std::string commands;
    for (const auto& c : cases) commands += base + c.items + "\n";
    const Result r = s.as("demo", commands);
    const auto got = replies(r.out);
    ASSERT_GE(got.size(), std::size(cases)) << r.out << r.err;
    std::vector<std::string> ids;
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].items.substr(0, 40));
        if (!cases[k].reply.empty()) {
            // A refused request is compared as a whole line, which also shows that no id was given
            // out.
            EXPECT_EQ(got[k], cases[k].reply);
            continue;
        }
        const std::string id = reply_id(got[k]);
        ASSERT_FALSE(id.empty()) << got[k];
        // Both accepted cases, month 12 and month Dec, must come out as the same time words.
        EXPECT_EQ(small_home::read_file(s.state("when/" + id)), "23:10 Dec 31, 2026\n");
        ids.push_back(id);
    }
    // Only the accepted requests made jobs; no refused one left a script or a job file.
    std::size_t jobs = 0;
    // Adds 1 for each regular file, so jobs is the number of at jobs that exist: two here, one per
    // accepted request.
    for (const auto& e : fs::directory_iterator(s.state("jobs"))) jobs += e.is_regular_file();
    EXPECT_EQ(jobs, ids.size());
    for (const auto& e : fs::directory_iterator(s.schedule("demo")))
        EXPECT_FALSE(e.path().extension() == ".vmb") << e.path();

    // The at helper itself refuses a time word that at would read as an option.
    const std::string log = (s.home.base() / "atlist.log").string();
    // Calls the helper directly, past the request checks. The quoted '-f /tmp/x' stands where the
    // time words go.
    const std::string atlist = "env PATH=" + SmallHome::q(s.path_env()) + " " +
                               SmallHome::q(s.home.path("bin/atlist").string()) + " " +
                               SmallHome::q(s.home.home() + "/bin/") + " quorsql " + SmallHome::q(s.home.home()) +
                               " AB demo/rpt/sales.rpt x '-f /tmp/x' " + SmallHome::q(log) + " 2>/dev/null";
    EXPECT_NE(small_home::shell(atlist), 0);
    // Counted afresh: a failing status alone would not show that no job was made.
    jobs = 0;
    for (const auto& e : fs::directory_iterator(s.state("jobs"))) jobs += e.is_regular_file();
    EXPECT_EQ(jobs, ids.size());
}

TEST(ScheduleRun, UsersListAndDeleteOnlyTheirOwnJobs) {
    ScheduleHome s;
    ASSERT_TRUE(s.ok());
    // A job script whose environment holds a value over several lines is still recognised.
    const std::string demo_out =
        s.as("demo", "sche=Hour=8|Min=30|Freq=2|Unit=Weekday|Def=sales.rpt|Out=daily\nsche=Freq=0|Def=sales.rpt|Out=adhoc\n",
             {{"QUOR_TEST_VALUE", "a\n/x y z 1 2 3 4\nb"}})
            .out;
    const std::string demo_cron = reply_id(demo_out);
    // Both requests went through one session, so the second id is looked for behind the first
    // "Id=".
    const std::string demo_at = reply_id(demo_out.substr(demo_out.find("Id=") + 3));
    const std::string smith_cron =
        reply_id(s.as("smith", "sche=Hour=9|Min=0|Freq=3|Unit=1|Def=emp.rpt|Out=first\n").out);
    ASSERT_FALSE(demo_cron.empty() || demo_at.empty() || smith_cron.empty());
    ASSERT_NE(demo_cron, smith_cron);

    struct Step {
        std::string user, command, reply;
    };
    // An entry is id, day, time, owner and output name, closed by ";". The crontab job comes
    // before the at job, all on one line. A weekday job shows "*" for the day.
    const std::string demo_list = demo_cron + "|*|8:30|DEMO|daily.rpt;" + demo_at + "|17|08:30|DEMO|adhoc.rpt;\n";
    // The order matters. Smith's attempts come first, and demo's list must be unchanged after
    // them. An id one character short or long is refused, so ids match as a whole, though spaces
    // around one are ignored. Deleting twice fails the second time. An empty list is a lone ";".
    const Step steps[] = {
        {"demo", "getsche", demo_list},
        {"smith", "getsche", smith_cron + "|1|9:0|SMITH|first.rpt;\n"},
        {"smith", "delsche=" + demo_cron, "Error: no such job!\n"},
        {"smith", "delsche=" + demo_at, "Error: couldn't find the specified job!\n"},
        {"demo", "getsche", demo_list},
        {"demo", "delsche=" + demo_cron.substr(0, demo_cron.size() - 1), "Error: no such job!\n"},
        {"demo", "delsche=C" + demo_cron, "Error: no such job!\n"},
        {"demo", "delsche=999", "Error: couldn't find the specified job!\n"},
        {"demo", "delsche= " + demo_cron + " ", "Deleted!\n"},
        {"demo", "delsche=" + demo_cron, "Error: no such job!\n"},
        {"demo", "delsche=" + demo_at, "Deleted!\n"},
        {"demo", "getsche", ";\n"},
        {"smith", "getsche", smith_cron + "|1|9:0|SMITH|first.rpt;\n"},
    };
    // Consecutive steps of one user share a session; its replies come in order.
    for (std::size_t first = 0; first < std::size(steps);) {
        std::size_t last = first;
        std::string commands;
        while (last < std::size(steps) && steps[last].user == steps[first].user) commands += steps[last++].command + "\n";
        const Result r = s.as(steps[first].user, commands);
        const auto got = replies(r.out);
        // Fewer replies than commands would make got[k - first] read past the end.
        ASSERT_GE(got.size(), last - first) << r.out;
        for (std::size_t k = first; k < last; ++k)
            EXPECT_EQ(got[k - first], steps[k].reply) << steps[k].user << ": " << steps[k].command << "\n" << r.out;
        first = last;
    }
    // Only demo's line left the crontab; the job script stays.
    const std::string crontab = s.crontab();
    EXPECT_EQ(crontab.find(demo_cron), std::string::npos) << crontab;
    EXPECT_NE(crontab.find(smith_cron + ".vmb"), std::string::npos) << crontab;
    EXPECT_TRUE(fs::exists(s.schedule("demo") / (demo_cron + ".vmb")));
    EXPECT_FALSE(fs::exists(s.state("jobs/" + demo_at)));
    // Deleting an at job removes the queued job and the engine's record of it, unlike a crontab
    // job, whose script stays.
    EXPECT_FALSE(fs::exists(s.home.path("drovenix/schedule/atjobs/" + demo_at)));
}

TEST(ScheduleRun, ConcurrentRequestsKeepEveryEntry) {
    ScheduleHome s;
    ASSERT_TRUE(s.ok());
    // An existing crontab, so every request reads it (slowly) before writing it back.
    fs::create_directories(s.state(""));
    std::ofstream(s.state("crontab")) << "# kept\n";
    // This marker makes the sandboxed crontab slow, which widens the time between reading and
    // writing back. Without a lock around both, the requests would overwrite each other's entries.
    std::ofstream(s.state("slow")) << "";
    constexpr int requests = 3;
    std::string cmd;
    for (int i = 0; i < requests; ++i) {
        const fs::path in = s.home.base() / ("in" + std::to_string(i));
        // Each request has an input file of its own and a minute equal to its number, so its line
        // can be told from the others.
        std::ofstream(in) << "setuser=demo\nconnect=" << s.home.login() << "\nsche=Hour=1|Min=" << i
                          << "|Freq=2|Unit=1|Def=sales.rpt|Out=c" << i << "\n";
        // The closing "&" starts each session in the background, so all three overlap.
        cmd += "env PATH=" + SmallHome::q(s.path_env()) + " " + SmallHome::q(s.home.home() + "/bin/quorsql") + " " +
               SmallHome::q("QUORHOME=" + s.home.home()) + " <" + SmallHome::q(in.string()) + " >" +
               SmallHome::q(in.string() + ".out") + " 2>&1 & ";
    }
    // A plain wait returns 0 whatever the sessions returned, so their success is judged from their
    // output files below.
    ASSERT_EQ(small_home::shell(cmd + "wait"), 0);
    const std::string crontab = s.crontab();
    // The line that was there before must survive all three rewrites.
    EXPECT_TRUE(crontab.starts_with("# kept\n")) << crontab;
    for (int i = 0; i < requests; ++i) {
        const std::string out = small_home::read_file(s.home.base() / ("in" + std::to_string(i) + ".out"));
        const std::string id = reply_id(out);
        ASSERT_FALSE(id.empty()) << out;
        // Request 2, for example, must be there as "2 1 * * 1" and its own script, so the check
        // covers both that the line exists and that it carries the right id.
        EXPECT_NE(crontab.find(std::to_string(i) + " 1 * * 1 " + SmallHome::q(s.schedule("demo").string() + "/" + id + ".vmb")),
                  std::string::npos)
            << "request " << i << "\n" << crontab;
    }
}

// The machine's own cron and at: opt-in, since it needs both daemons running and changes the
// account's crontab (only its own lines).
TEST(ScheduleRealCron, AtJobRunsTheReportAndCrontabEntryComesAndGoes) {
    const char* opt_in = std::getenv("QUOR_REAL_CRON");
    // Any value but "1" skips the test, so an ordinary run leaves the machine's crontab and at
    // queue alone.
    if (opt_in == nullptr || std::string(opt_in) != "1") GTEST_SKIP() << "set QUOR_REAL_CRON=1 with cron and atd running";
    SmallHome h;
    ASSERT_TRUE(h.ok());
    h.write("drovenix/user/demo/rpt/emp.rpt",
            "report-start\nreptitle=Employees\nstartqry=select ename, sal from emp order by ename\n"
            "startcol=Name;Salary\nout_type=1\nreport-end\n");
    Result r = h.interactive("sche=Freq=0|Def=emp.rpt|Out=atnow\n");
    const std::string at_id = reply_id(r.out);
    ASSERT_FALSE(at_id.empty()) << r.out << r.err;
    const fs::path out_file = h.path("drovenix/user/demo/schedule/atnow.out");
    const fs::path page = h.path("drovenix/user/demo/html/atnow.html");
    // Waits up to 600 times 100 ms, one minute, for the job's closing message. Running out of time
    // is no failure here; the checks that follow report it and show the output so far.
    for (int i = 0; i < 600 && small_home::read_file(out_file).find("Schedule job ran") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string job_out = small_home::read_file(out_file);
    EXPECT_NE(job_out.find("htmlfile=quorvmb/drovenix/user/demo/html/atnow.html"), std::string::npos) << job_out;
    EXPECT_NE(job_out.find("Schedule job ran successfully"), std::string::npos) << job_out;
    // A name from the emp table proves that the page holds query results and not just a heading.
    EXPECT_NE(small_home::read_file(page).find("KING"), std::string::npos);

    // A numeric month, which at takes only as a name, and the job removed again.
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    // tm_year counts from 1900. The last day of next year is ahead on whatever day the test runs,
    // so the job is still queued when it is deleted.
    const std::string next_year = std::to_string(today.tm_year + 1900 + 1);
    r = h.interactive("sche=Hour=23|Min=10|Freq=1|Day=31|Month=12|Year=" + next_year +
                      "|Def=emp.rpt|Out=later\nsche=Hour=-f/tmp/x|Min=10|Freq=1|Day=31|Month=12|Year=" + next_year +
                      "|Def=emp.rpt|Out=later\n");
    // The second request of this session is refused and prints no id, so the one found belongs to
    // the first.
    const std::string later = reply_id(r.out);
    ASSERT_FALSE(later.empty()) << r.out << r.err;
    EXPECT_NE(r.out.find("Error: QUOR-0571: Invalid schedule field Hour, Can't schedule report\n"), std::string::npos)
        << r.out;
    const std::string queue = (h.base() / "at.list").string();
    const std::string atlisting = SmallHome::q(h.path("bin/batlist").string()) + " at " + SmallHome::q(queue);
    ASSERT_EQ(small_home::shell(atlisting), 0);
    // The newline put in front lets the first line match too. With the newline before and the
    // space after, the id must be a whole first word: 12 does not match 120.
    EXPECT_NE(("\n" + small_home::read_file(queue)).find("\n" + later + " "), std::string::npos)
        << small_home::read_file(queue);
    r = h.interactive("delsche=" + later + "\n");
    EXPECT_NE(r.out.find("> Deleted!\n"), std::string::npos) << r.out;
    // The queue file is an old copy by now, so it is written again before looking for the deleted
    // job.
    ASSERT_EQ(small_home::shell(atlisting), 0);
    EXPECT_EQ(("\n" + small_home::read_file(queue)).find("\n" + later + " "), std::string::npos)
        << small_home::read_file(queue);

    r = h.interactive("sche=Hour=8|Min=30|Freq=2|Unit=Weekday|Def=emp.rpt|Out=daily\n");
    const std::string id = reply_id(r.out);
    ASSERT_FALSE(id.empty()) << r.out << r.err;
    const std::string script = h.path("drovenix/user/demo/schedule/" + id + ".vmb").string();
    const std::string listing = (h.base() / "crontab.list").string();
    const std::string batlist = SmallHome::q(h.path("bin/batlist").string()) + " crontab " + SmallHome::q(listing);
    ASSERT_EQ(small_home::shell(batlist), 0);
    // The newline at the end of the searched text makes sure that nothing follows the script on
    // the line.
    EXPECT_NE(small_home::read_file(listing).find("30 8 * * 1-5 " + SmallHome::q(script) + "\n"), std::string::npos)
        << small_home::read_file(listing);
    r = h.interactive("getsche\n");
    EXPECT_NE(r.out.find(id + "|*|8:30|DEMO|daily.rpt;"), std::string::npos) << r.out;
    r = h.interactive("delsche=" + id + "\n");
    EXPECT_NE(r.out.find("> Deleted!\n"), std::string::npos) << r.out;
    ASSERT_EQ(small_home::shell(batlist), 0);
    // Ends with the entry gone, so a passing run leaves nothing of this job in the account's
    // crontab.
    EXPECT_EQ(small_home::read_file(listing).find(id), std::string::npos) << small_home::read_file(listing);
}

}  // namespace

// The repository of a fresh home: the administrator made by make-home creates a user, a
// report run registers its output, and a grant lets the new user see it.
#include <gtest/gtest.h>

#include "small_home.h"

namespace {

using small_home::SmallHome;

// The administrator's password in the codec's form, read from the home's admin-login.
std::string coded_admin(const SmallHome& h, std::string& name) {
    std::string login = h.read("server/admin-login");
    while (!login.empty() && login.back() == '\n') login.pop_back();
    const std::size_t slash = login.find('/');
    name = login.substr(0, slash);
    int key = 0;
    cookie_init(&key, h.home());
    std::string coded;
    encrypt2(login.substr(slash + 1), coded);
    return coded;
}

TEST(Repository, FreshHomeAdministratorGrantsARegisteredReport) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    for (const char* secret : {"server/quorpw", "server/admin-login"})
        EXPECT_EQ(std::filesystem::status(h.path(secret)).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
            << secret;
    std::string admin;
    const std::string password = coded_admin(h, admin);
    int key = 0;
    cookie_init(&key, h.home());
    std::string bob_password;
    encrypt2("bob-secret", bob_password);
    h.write("drovenix/user/demo/rpt/emp.rpt", "report-start\nstartqry=select ename from emp\nreport-end\n");

    const auto run = h.interactive("UMconn\nUMver1=" + admin + "/" + password + "\nUMcu=100;demo;;;\nUMcu=101;bob;" +
                                   bob_password + ";;\nrepfile=emp\n@emp.rpt\n" +
                                   "UMgrf=demo/Report/Static/emp.html|1|0|bob\nUMluf=bob;1;srpt\nUMuaf1=" +
                                   "demo/Report/Static/emp.html;bob\n");
    // Verified, the users created silently, the report run and registered, the grant made, the
    // report listed among bob's objects and bob's right read back.
    EXPECT_NE(run.out.find("QUORSQL> Connected\n\nQUORSQL> 1\n\nQUORSQL> \nQUORSQL> \nQUORSQL> \nQUORSQL>\n"
                           "htmlfile=quorvmb/drovenix/user/demo/html/emp.html\n\nQUORSQL> 1\n\n"
                           "QUORSQL> demo/Report/Static/emp.html|2024/03/05 10:05;\n\nQUORSQL> 1\n"),
              std::string::npos)
        << run.out << run.err;
    EXPECT_EQ(run.out.find("not available yet"), std::string::npos) << run.out;
    // Without the administrator's verification the same grant is refused.
    const auto refused = h.interactive("UMconn\nUMgrf=demo/Report/Static/emp.html|4|0|bob\nUMuaf1=" +
                                       std::string("demo/Report/Static/emp.html;bob\n"));
    EXPECT_NE(refused.out.find("QUORSQL> Error: UM change refused: verify an administrator (or the owner) with UMver= "
                               "first\n\nQUORSQL> 1\n"),
              std::string::npos)
        << refused.out;
}

}  // namespace

// The write-ahead log files beside the databases are kept: a session that only reads neither
// makes nor removes one (every request logs in, so this is work at every start), and a log that
// a writing session filled is emptied when the last session closes.
#include <dirent.h>
#include <sys/stat.h>

#include <map>

#include "oci_fixture.h"

namespace ocitest {
namespace {

// The log and journal files of a database folder, by name, with their inode numbers: a file
// removed and made again by a session shows as a change.
std::map<std::string, ino_t> log_files(const std::string& dir) {
    std::map<std::string, ino_t> files;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return files;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        for (const char* suffix : {"-wal", "-shm", "-journal"}) {
            const std::string s = suffix;
            if (name.size() > s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0) {
                struct stat st {};
                if (::stat((dir + "/" + name).c_str(), &st) == 0) files[name] = st.st_ino;
            }
        }
    }
    ::closedir(d);
    return files;
}

std::vector<std::string> names(const std::map<std::string, ino_t>& files) {
    std::vector<std::string> out;
    for (const auto& [name, ino] : files) out.push_back(name);
    return out;
}

class LogFilesTest : public OciTest {
protected:
    std::string dir;
    void SetUp() override {
        OciTest::SetUp();
        dir = root.path + "/default";
        account("adams", "Adams7");
        account("scott", "Tiger7", "ADAMS");
        script("adams", "CREATE TABLE A (K NUMBER);\nINSERT INTO A VALUES (1);\n");
        script("scott", "CREATE TABLE T (K NUMBER);\nINSERT INTO T VALUES (1);\nINSERT INTO T VALUES (2);\n");
    }
    // One reading session: a query on the own schema and one on the foreign one, then log-off.
    void read_once() {
        Conn c;
        ASSERT_EQ(0, c.login("scott/Tiger7"));
        int rc = 0;
        EXPECT_EQ(2u, fetch_rows(&c.cda, "SELECT K FROM T", rc).size());
        EXPECT_EQ(1u, fetch_rows(&c.cda, "SELECT K FROM ADAMS.A", rc).size());
    }
};

TEST_F(LogFilesTest, ReadingSessionsMakeAndRemoveNoLogFile) {
    const std::vector<std::string> kept = {"ADAMS.db-shm", "ADAMS.db-wal", "SCOTT.db-shm",
                                           "SCOTT.db-wal", "accounts.db-shm", "accounts.db-wal"};
    struct Case {
        const char* name;
        bool without_logs;  // the files were not kept before (a folder from an older release)
    };
    for (const Case& c : {Case{"kept since the database was made", false},
                          Case{"a folder without log files: the first session makes them", true}}) {
        SCOPED_TRACE(c.name);
        if (c.without_logs) {
            for (const auto& name : names(log_files(dir))) std::remove((dir + "/" + name).c_str());
            ASSERT_TRUE(log_files(dir).empty());
            read_once();
        }
        const auto before = log_files(dir);
        EXPECT_EQ(kept, names(before));
        read_once();
        read_once();
        EXPECT_EQ(before, log_files(dir));
    }
}

TEST_F(LogFilesTest, AFilledLogIsEmptiedAtTheLastClose) {
    {
        Conn writer;
        ASSERT_EQ(0, writer.login("scott/Tiger7"));
        ASSERT_EQ(0, writer.run("INSERT INTO T SELECT K + 10 FROM T"));
        ASSERT_EQ(0, writer.run("CREATE TABLE BIG (K NUMBER, V VARCHAR2(200))"));
        for (int i = 0; i < 200; ++i)
            ASSERT_EQ(0, writer.run("INSERT INTO BIG VALUES (" + std::to_string(i) + ", '" + std::string(150, 'v') + "')"));
        ASSERT_EQ(0, ocom(&writer.lda));
        struct stat st {};
        ASSERT_EQ(0, ::stat((dir + "/SCOTT.db-wal").c_str(), &st));
        EXPECT_GT(st.st_size, 0) << "the writes went to the log";
    }
    struct stat st {};
    ASSERT_EQ(0, ::stat((dir + "/SCOTT.db-wal").c_str(), &st));
    EXPECT_EQ(0, st.st_size);
    ASSERT_EQ(0, ::stat((dir + "/SCOTT.db-shm").c_str(), &st));
    // What was written is in the database file itself.
    Conn reader;
    ASSERT_EQ(0, reader.login("scott/Tiger7"));
    int rc = 0;
    auto rows = fetch_rows(&reader.cda, "SELECT COUNT(*) FROM BIG", rc);
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ("200", rows[0][0]);
    EXPECT_EQ(4u, fetch_rows(&reader.cda, "SELECT K FROM T", rc).size());
}

}  // namespace
}  // namespace ocitest

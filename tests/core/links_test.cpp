// The file primitives that keep writes, reads and deletions inside the document tree: paths
// compared by whole components, outputs that replace a symbolic link, confined reads.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/file.h"
#include "core/filepath.h"
#include "core/files.h"
#include "home_fixture.h"
#include "support/files.h"

namespace fs = std::filesystem;

namespace {

using test_support::slurp;

// Links and ".." are resolved before comparing. user/u1/away leads to users, so away/u1 lies
// outside user, while users/back/x is really user/u1/x and lies inside. "user2" shares the letters
// of "user" but not the component, and a folder isn't inside itself. The last component needn't
// exist.
TEST(Confinement, PathsCompareByWholeComponents) {
    TempHome h;
    const std::string d = h.path();
    fs::create_directories(h.dir / "user/u1");
    fs::create_directories(h.dir / "users/u1");
    fs::create_directory_symlink(h.dir / "users", h.dir / "user/u1/away");
    fs::create_directory_symlink(h.dir / "user/u1", h.dir / "users/back");
    struct Case {
        std::string path, folder;
        bool inside;
    };
    const Case cases[] = {
        {d + "/user/u1/x", d + "/user", true},
        {d + "/user/u1", d + "/user/u1", false},
        {d + "/users/u1/x", d + "/user", false},
        {d + "/user2", d + "/user", false},
        {d + "/use", d + "/user", false},
        {d + "/user/../users/x", d + "/user", false},
        {d + "/user/u1/away/u1", d + "/user", false},
        {d + "/users/back/x", d + "/user", true},
    };
    for (const Case& c : cases) EXPECT_EQ(path_inside(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
}

TEST(Confinement, OutputsReplaceLinksAndReadsStayInside) {
    TempHome h;
    const fs::path tree = h.dir / "tree", outside = h.dir / "outside";
    fs::create_directories(tree);
    fs::create_directories(outside);
    std::ofstream(outside / "target") << "outside\n";
    std::ofstream(tree / "kept") << "old text, longer than the new\n";
    std::ofstream(tree / "inside") << "inside\n";
    fs::create_symlink(outside / "target", tree / "out.html");
    fs::create_symlink(outside / "nothing", tree / "dangling.html");
    fs::create_symlink(tree / "inside", tree / "near");

    // The four starting points of an output: a link to an existing file, a link to nothing, a
    // longer regular file and no file. All must end as a regular file holding just the new text.
    for (const char* name : {"out.html", "dangling.html", "kept", "fresh"}) {
        File f;
        ASSERT_EQ(open_output(f, (tree / name).string()), 0) << name;
        std::fputs("new\n", f.get());
        ASSERT_EQ(f.close(), 0);
        // symlink_status looks at the name itself; a plain status would follow a surviving link
        // and accept its target.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(tree / name))) << name;
        EXPECT_EQ(slurp(tree / name), "new\n") << name;
    }
    // Neither link was written through: the existing target keeps its text, and the missing one
    // wasn't created.
    EXPECT_EQ(slurp(outside / "target"), "outside\n");
    EXPECT_FALSE(fs::exists(outside / "nothing"));

    fs::create_symlink(outside / "target", tree / "secret");
    struct Read {
        std::string name;
        int rc;
        int err;
        std::string text;
    };
    // A link is judged by where it leads: "near" stays in the tree and is read, "secret" leaves it
    // and is refused. The refusal gives EACCES and a missing file ENOENT, so callers can tell them
    // apart.
    const Read reads[] = {
        {"inside", 0, 0, "inside\n"},
        {"near", 0, 0, "inside\n"},
        {"secret", -1, EACCES, ""},
        {"missing", -1, ENOENT, ""},
    };
    for (const Read& r : reads) {
        File f;
        // Cleared so that the value compared below can't be left over from an earlier call.
        errno = 0;
        EXPECT_EQ(open_inside(f, (tree / r.name).string(), tree.string()), r.rc) << r.name;
        if (r.rc != 0) {
            EXPECT_EQ(errno, r.err) << r.name;
            continue;
        }
        std::string text;
        ASSERT_TRUE(read_rest(f, text));
        EXPECT_EQ(text, r.text) << r.name;
    }
}

}  // namespace

/*
 * Checks what happens to an update's files between unpacking and their place in the kit.
 * listStaged turns a staging folder into a list of entries, or refuses it. placeStaged takes that
 * list together with the same staging folder and renames the files into the kit, taking its
 * renames back when one fails. StagingFolder owns a folder inside the kit for as long as it lives,
 * and removeAbandonedStaging deletes those that no owner holds locked.
 */
#include "net/UpdateStaging.h"

#include "ChildProcess.h"
#include "TempDir.h"
#include "UpdateFixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Kind = Brenn::UpdateStep::Kind;
using TestSupport::TempDir;

TEST(UpdateStaging, WhatWasWrittenIsListedOnlyWhenItIsFilesAndFoldersBelowProfiles) {
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> make;
        std::string problem; // empty: listed
    };
    const Case cases[] = {
        {"a link",
         [](const TempDir& d) { fs::create_symlink("/etc", d.file("profiles/l")); },
         "the entry 'profiles/l' would be a symbolic link"},
        {"a named pipe",
         [](const TempDir& d) { mkfifo(d.file("profiles/p").c_str(), 0644); },
         "the entry 'profiles/p' is neither a file nor a folder"},
        {"beside the profiles",
         [](const TempDir& d) { d.write("other.txt", ""); },
         "the entry 'other.txt' lies outside the folder profiles/"},
        {"the profiles folder a link",
         [](const TempDir& d) {
             // The link leads to a real folder with the usual files in it, so a check that
             // followed links would find nothing wrong. The folder 'real' now lies outside
             // profiles/ as well, but the problem expected is the one about the link.
             fs::rename(d.file("profiles"), d.file("real"));
             fs::create_symlink("real", d.file("profiles"));
         },
         "the entry 'profiles' would be a symbolic link"},
        {"nothing odd", [](const TempDir&) {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir staging;
        // Written in the reverse of the order expected below, so the list cannot match merely by
        // following the order of creation.
        staging.write("profiles/sub/b.txt", "b");
        staging.write("profiles/a.txt", "a");
        c.make(staging);
        std::vector<Brenn::StagedEntry> entries;
        Brenn::UpdateStep step = Brenn::listStaged(staging.path(), entries);
        if (!c.problem.empty()) {
            EXPECT_EQ(step.kind, Kind::Refused);
            EXPECT_EQ(step.problem, c.problem);
            continue;
        }
        ASSERT_TRUE(step.ok()) << step.problem;
        // The slash marks folders, so one comparison checks path, type and order together. A
        // folder comes before what it holds.
        std::vector<std::string> listed;
        for (const Brenn::StagedEntry& entry : entries)
            listed.push_back(entry.path + (entry.folder ? "/" : ""));
        EXPECT_EQ(listed,
                  (std::vector<std::string>{
                      "profiles/", "profiles/a.txt", "profiles/sub/", "profiles/sub/b.txt"}));
    }
}

// A rename that fails half-way (into a read-only part of the kit, a mount of its own) undoes
// the ones before it: the kit is as it was, the replaced file back in its place.
TEST(UpdateStaging, AFailedRenameUndoesTheOnesBefore) {
    TempDir root;
    const std::string kit = root.file("kit");
    root.write("kit/profiles/a/old.txt", "old\n");
    // Entries are listed in path order, so the renames below a/, one new file and one replacement,
    // come before b/x.txt, the one that has to fail.
    root.write("kit/profiles/b/keep.txt", "keep\n");
    root.write("staging/profiles/a/new.txt", "new\n");
    root.write("staging/profiles/a/old.txt", "replacement\n");
    root.write("staging/profiles/b/x.txt", "x\n");
    const std::string readOnly = kit + "/profiles/b";
    // The mounts are made in a child because its mount namespace ends with it: the parent sees the
    // kit without the read-only mount.
    TestSupport::ChildResult child = TestSupport::runInChild(
        [&] {
            // The order matters. The namespace comes first, then private propagation, so that no
            // mount reaches the rest of the machine. The folder is bound onto itself to become a
            // mount, and a second call makes it read-only, since the first bind ignores that flag.
            const char* where = readOnly.c_str();
            if (unshare(CLONE_NEWNS) != 0 ||
                mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount(where, where, nullptr, MS_BIND, nullptr) != 0 ||
                mount(nullptr, where, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
                // The chain stops at the first call that fails, so errno is that call's. The
                // parent turns exit code 77 into a skip.
                std::printf("no read-only mount here: %s\n", std::strerror(errno));
                std::exit(77);
            }
            const auto before = NetTest::snapshot(kit);
            std::vector<Brenn::StagedEntry> entries;
            Brenn::UpdateStep listed = Brenn::listStaged(root.file("staging"), entries);
            Brenn::UpdateStep step = Brenn::placeStaged(root.file("staging"), entries, kit);
            std::printf("listed %d kind %d problem %s\n",
                        listed.ok(),
                        static_cast<int>(step.kind),
                        step.problem.c_str());
            // The exit code tells only whether the kit is unchanged. How listing and placing ended
            // travels in the printed line, which the parent checks.
            std::exit(NetTest::snapshot(kit) == before ? 0 : 1);
        },
        10);
    if (child.exitCode == 77)
        GTEST_SKIP() << child.output;
    EXPECT_EQ(child.exitCode, 0) << "the kit changed: " << child.output;
    EXPECT_NE(child.output.find("listed 1 kind " + std::to_string(static_cast<int>(Kind::Failed)) +
                                " problem " + readOnly + "/x.txt ("),
              std::string::npos)
        << child.output;
    EXPECT_EQ(TestSupport::readFile(kit + "/profiles/a/old.txt"), "old\n");
}

TEST(UpdateStaging, AStagingFolderIsGoneWithItsOwnerAndAStaleOneWithTheNextUpdate) {
    TempDir kit;
    kit.write(".profile-update-stale/profiles/a", "left by a stopped program");
    kit.write(".profile-update-held/profiles/a", "another program's, still at work");
    kit.write("profiles/version.dat", "5\n");
    // A flock lock belongs to the open file description, so this descriptor can play another
    // program although it is in the same process.
    int held = open(kit.file(".profile-update-held").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    Brenn::removeAbandonedStaging(kit.path());
    EXPECT_EQ(NetTest::stagingFolders(kit.path()),
              std::vector<std::string>{".profile-update-held"});
    // Closing the only descriptor drops the lock, and the next call takes the folder for
    // abandoned.
    close(held);
    Brenn::removeAbandonedStaging(kit.path());
    EXPECT_TRUE(NetTest::stagingFolders(kit.path()).empty());

    std::string made;
    {
        Brenn::StagingFolder staging(kit.path());
        made = staging.path();
        ASSERT_FALSE(made.empty());
        // TempDir's write is given a path relative to the kit, so the kit's path and the slash
        // after it are cut off.
        kit.write(made.substr(kit.path().size() + 1) + "/profiles/x", "x");
        Brenn::removeAbandonedStaging(kit.path());
        EXPECT_TRUE(fs::exists(made + "/profiles/x")) << "a living owner's folder stays";
    }
    EXPECT_FALSE(fs::exists(made));
    EXPECT_EQ(TestSupport::readFile(kit.file("profiles/version.dat")), "5\n");

    // The constructor reports failure through an empty path and the errno value, so an owner has
    // to look at path() before using the folder.
    Brenn::StagingFolder nowhere(kit.file("missing"));
    EXPECT_TRUE(nowhere.path().empty());
    EXPECT_EQ(nowhere.error(), ENOENT);
}

} // namespace

/*
 * Unpacks zip archives made on the spot and checks each result twice: in the step returned and in
 * what lies on disk. The archive is passed as bytes in memory, with a target folder, a limit on
 * the bytes written and, in one test, a limit on the files and folders made. A refusal may come
 * after some entries are already written, so the limits are checked against the disk in refused
 * cases too. Other tests cover entry names, modes and times, and input that is no archive.
 */
#include "net/UpdateUnpack.h"

#include "RunningExecutor.h"
#include "TempDir.h"
#include "UpdateFixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Kind = Brenn::UpdateStep::Kind;
using TestSupport::TempDir;

// Leaves the limit on files and folders at its default. The size is narrowed to 32 bits, so an
// archive passed here has to stay below 2 GiB.
Brenn::UpdateStep unpack(const std::string& archive, const std::string& into, int64_t limit) {
    return Brenn::unpackUpdateArchive(
        archive.data(), static_cast<int32_t>(archive.size()), into, limit);
}

// Every byte inflated counts, across entries, whatever the entries declare.
TEST(UpdateUnpack, TheBytesWrittenInAllStopAtTheLimit) {
    TempDir root;
    const std::string archive = NetTest::makeSizedArchive(
        root.file("a.zip"),
        {"profiles/a=zeros:1048576", "profiles/b=zeros:1048576", "profiles/c=zeros:1048576"});
    struct Case {
        int64_t limit;
        std::string problem; // empty: unpacked
    };
    // The three entries hold 1048576 bytes each, 3 << 20 = 3145728 in all. A limit of exactly that
    // passes; one byte less is crossed only in the third entry, and a limit of 1 already in the
    // first.
    const Case cases[] = {
        {3 << 20, ""},
        {(3 << 20) - 1,
         "its entries unpack to more than the limit of 3145727 bytes (the entry 'profiles/c' "
         "went past it)"},
        {1,
         "its entries unpack to more than the limit of 1 bytes (the entry 'profiles/a' went "
         "past it)"},
    };
    for (const Case& c : cases) {
        TempDir staging;
        Brenn::UpdateStep step = unpack(archive, staging.path(), c.limit);
        EXPECT_EQ(step.problem, c.problem) << c.limit;
        EXPECT_EQ(step.kind, c.problem.empty() ? Kind::Done : Kind::Refused) << c.limit;
        // Counted after refusals as well, since files from before the stop may remain. The
        // iterator throws if profiles is missing, so even the limit of 1 needs that folder to have
        // been made.
        uintmax_t written = 0;
        for (const fs::directory_entry& file : fs::directory_iterator(staging.file("profiles")))
            written += file.file_size();
        EXPECT_LE(static_cast<int64_t>(written), c.limit) << "stopped at the limit";
        if (c.problem.empty()) {
            EXPECT_EQ(written, 3u << 20);
        }
    }
}

// Each folder and file made counts, however few bytes they hold: within the depth limit an
// archive can name millions of empty folders. Folders already made are not counted again.
TEST(UpdateUnpack, TheFilesAndFoldersMadeStopAtTheirLimit) {
    TempDir root;
    // profiles, then a, a/b, a/b/c with a file each, then x with a file: 9 made in all.
    const std::string archive = NetTest::makeSizedArchive(
        root.file("a.zip"),
        {"profiles/a/1=zeros:1", "profiles/a/b/2=zeros:1", "profiles/a/b/c/3=zeros:1",
         "profiles/x/4=zeros:1"});
    struct Case {
        int64_t mostMade;
        std::string problem; // empty: unpacked
    };
    // Counting in archive order: profiles, a and a/1 make 3, b and b/2 make 5, c and c/3 make 7, x
    // and x/4 make 9. With a limit of 8 the file x/4 is one too many; with 3 it is the folder b,
    // reported under the entry that needed it, a/b/2.
    const Case cases[] = {
        {9, ""},
        {8,
         "it would make more than 8 files and folders (the entry 'profiles/x/4' went past "
         "that)"},
        {3,
         "it would make more than 3 files and folders (the entry 'profiles/a/b/2' went past "
         "that)"},
    };
    for (const Case& c : cases) {
        TempDir staging;
        // The four entries hold 4 bytes together, far below the byte limit of 1 << 20, so only the
        // count can cause a refusal.
        Brenn::UpdateStep step = Brenn::unpackUpdateArchive(archive.data(),
                                                            static_cast<int32_t>(archive.size()),
                                                            staging.path(),
                                                            1 << 20,
                                                            c.mostMade);
        EXPECT_EQ(step.problem, c.problem) << c.mostMade;
        EXPECT_EQ(step.kind, c.problem.empty() ? Kind::Done : Kind::Refused) << c.mostMade;
        int64_t made = 0;
        for (auto it = fs::recursive_directory_iterator(staging.path());
             it != fs::recursive_directory_iterator();
             ++it)
            ++made;
        EXPECT_LE(made, c.mostMade) << "stopped at the limit";
    }
}

TEST(UpdateUnpack, NamesAreTakenApartIntoPieces) {
    struct Case {
        std::string entry;
        std::string made; // empty: refused
        bool folder;
    };
    // Backslashes separate pieces just as slashes do. A slash at the end makes the entry a folder,
    // while an empty piece in the middle is refused.
    const Case cases[] = {
        {"profiles\\sub\\a=zeros:3", "profiles/sub/a", false},
        {"profiles/d/=zeros:0", "profiles/d", true},
        {"profiles//a=zeros:3", "", false},
        {"profiles/a/.=zeros:3", "", false},
        {"profiles/a/..=zeros:3", "", false},
    };
    for (const Case& c : cases) {
        TempDir root;
        const std::string archive = NetTest::makeSizedArchive(root.file("a.zip"), {c.entry});
        fs::create_directory(root.file("staging"));
        Brenn::UpdateStep step = unpack(archive, root.file("staging"), 1 << 20);
        if (c.made.empty()) {
            EXPECT_EQ(step.kind, Kind::Refused) << c.entry;
            EXPECT_NE(step.problem.find("has an empty, '.' or '..' piece in its name"),
                      std::string::npos)
                << c.entry << ": " << step.problem;
            continue;
        }
        ASSERT_TRUE(step.ok()) << c.entry << ": " << step.problem;
        // symlink_status does not follow links, so a link made in place of the file or folder
        // would fail both checks.
        const fs::file_status status = fs::symlink_status(root.file("staging/" + c.made));
        EXPECT_EQ(fs::is_directory(status), c.folder) << c.entry;
        EXPECT_EQ(fs::is_regular_file(status), !c.folder) << c.entry;
    }
}

TEST(UpdateUnpack, ModesAndTimesComeFromTheArchive) {
    TempDir root;
    const std::string script = root.write("source/profiles/tool.sh", "#!/bin/sh\n");
    root.write("source/profiles/data.txt", "data\n");
    ASSERT_EQ(chmod(script.c_str(), 0750), 0);
    // Two days back, so a file that simply got the time of unpacking would miss the 2 second
    // tolerance below.
    fs::last_write_time(script, fs::file_time_type::clock::now() - std::chrono::hours(48));
    std::string output;
    // zip runs inside source so that the stored names begin with profiles/.
    ASSERT_EQ(NetTest::runProgram(
                  {"zip", "-q", root.file("a.zip"), "profiles/tool.sh", "profiles/data.txt"},
                  output,
                  root.file("source")),
              0)
        << output;
    fs::create_directory(root.file("staging"));
    Brenn::UpdateStep step =
        unpack(TestSupport::readFile(root.file("a.zip")), root.file("staging"), 1 << 20);
    ASSERT_TRUE(step.ok()) << step.problem;
    // umask can only be read by setting it, so the old value is put back at once.
    const mode_t mask = umask(022);
    umask(mask);
    struct stat made {};
    struct stat source {};
    ASSERT_EQ(stat(root.file("staging/profiles/tool.sh").c_str(), &made), 0);
    ASSERT_EQ(stat(script.c_str(), &source), 0);
    // The umask still applies to the archive's mode: 0750 stays 0750 under 022 but becomes 0700
    // under 077.
    EXPECT_EQ(made.st_mode & 07777, 0750 & ~mask);
    EXPECT_LE(std::abs(made.st_mtime - source.st_mtime), 2) << "zip keeps times to 2 s";
    ASSERT_EQ(stat(root.file("staging/profiles/data.txt").c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, 0644 & ~mask);
}

// The text starts with PK, as zip data does, so those two letters alone must not be enough.
// Nothing may be written before the refusal.
TEST(UpdateUnpack, WhatIsNoArchiveIsRefused) {
    TempDir staging;
    Brenn::UpdateStep step = unpack("PK but no archive", staging.path(), 1 << 20);
    EXPECT_EQ(step.kind, Kind::Refused);
    EXPECT_EQ(step.problem, "it cannot be read as a zip archive (Not a zip archive)");
    EXPECT_TRUE(fs::is_empty(staging.path()));
}

} // namespace
